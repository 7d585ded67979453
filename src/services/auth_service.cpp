#include "services/auth_service.h"

#include "backend/document_path.h"

#include <QLoggingCategory>

namespace velnora {

Q_LOGGING_CATEGORY(lcAuth, "velnora.auth")

namespace {
const QString kSignInFailed = QStringLiteral("Giriş başarısız: Kullanıcı adı veya şifre yanlış.");
const QString kSignUpFailedPrefix = QStringLiteral("Kayıt oluşturulamadı: ");
}  // namespace

AuthService::AuthService(Backend *backend, QString mailDomain, QObject *parent)
    : QObject(parent), m_backend(backend), m_mailDomain(std::move(mailDomain))
{
}

QString AuthService::_usernameToEmail(const QString &username) const
{
    return username + u'@' + m_mailDomain;
}

QFuture<void> AuthService::signIn(const QString &username, const QString &password)
{
    QFuture<void> attempt = m_backend
        ? m_backend->signInWithEmailAndPassword(_usernameToEmail(username), password)
        : QtFuture::makeExceptionalFuture(backendGone());
    // Every cause (wrong password, unknown user, malformed address, network)
    // gives the one message; the cause is dropped on purpose.
    return attempt.onFailed(this, [] { throw Failure::service(kSignInFailed); })
        .then(this, [this, username] { createMissingProfile(username); });
}

UserModel AuthService::freshProfile(const QString &uid, const QString &username)
{
    UserModel profile;
    profile.uid = uid;
    profile.username = username;
    return profile;
}

void AuthService::createMissingProfile(const QString &username)
{
    // An account whose registration stopped between its two steps (the
    // profile write failed, or the program was killed) has no profile, and
    // without one no lesson it finishes is ever recorded. The sign-in does
    // not wait for this, and a failure here is only logged.
    const OptionalAccount account = m_backend ? m_backend->currentAccount() : std::nullopt;
    if (!account)
        return;
    const QString path = docpath::userProfile(account->uid);
    if (!docpath::isValidDocument(path))
        return;
    QPointer<Backend> backend = m_backend;
    const ValueMap fresh = freshProfile(account->uid, username).toMap();
    // A plain read first: nearly every account has its profile, and the
    // hosted backend answers this one from its cache while offline.
    m_backend->getDocument(path)
        .then(this,
              [backend, path, fresh](const DocumentSnapshot &snapshot) -> QFuture<void> {
                  if (snapshot.exists || !backend)
                      return QtFuture::makeReadyFuture();
                  // Another window of the account may create the profile, and
                  // record a lesson in it, at any moment: the creation is
                  // made only if the profile is still missing at the commit.
                  return backend->runTransaction(
                      path,
                      [fresh](const DocumentSnapshot &profile) -> std::optional<ValueMap> {
                          if (profile.exists)
                              return std::nullopt;
                          return fresh;
                      },
                      QDeadlineTimer(kConflictBudgetMs), TransactionMode::CreateIfMissing);
              })
        .unwrap()
        .onFailed(this, [] {
            qCWarning(lcAuth).noquote() << QStringLiteral("Hata: profil oluşturulamadı: ")
                                               + failureFrom(std::current_exception()).toString();
        });
}

QString AuthService::usernameFromEmail(const QString &email) const
{
    const QString suffix = u'@' + m_mailDomain;
    if (email.size() > suffix.size() && email.endsWith(suffix, Qt::CaseInsensitive))
        return email.left(email.size() - suffix.size());
    const qsizetype at = email.lastIndexOf(u'@');
    return at > 0 ? email.left(at) : QString();
}

void AuthService::restoreMissingProfile()
{
    const OptionalAccount account = m_backend ? m_backend->currentAccount() : std::nullopt;
    if (!account)
        return;
    const QString username = usernameFromEmail(account->email);
    if (username.isEmpty())
        return;
    createMissingProfile(username);
}

QFuture<void> AuthService::signUp(const QString &username, const QString &password)
{
    if (!m_backend)
        return QtFuture::makeExceptionalFuture(Failure::service(kSignUpFailedPrefix + backendGone().toString()));

    QPointer<Backend> backend = m_backend;
    return m_backend->createUserWithEmailAndPassword(_usernameToEmail(username), password)
        .then(this,
              [backend, username](const OptionalAccount &account) -> QFuture<void> {
                  if (!account)
                      return QtFuture::makeReadyFuture();
                  if (!backend)
                      return QtFuture::makeExceptionalFuture(backendGone());
                  const QString path = docpath::userProfile(account->uid);
                  if (!docpath::isValidDocument(path))
                      return QtFuture::makeExceptionalFuture(invalidUserId());
                  return backend->setDocument(path, freshProfile(account->uid, username).toMap());
              })
        .unwrap()
        .onFailed(this, [] {
            // The service's refusals are shown as they come; a failure to
            // reach it reads as a plain sentence, its own text goes to the log.
            const Failure failure = failureFrom(std::current_exception());
            if (isConnectionFailure(failure))
                qCWarning(lcAuth).noquote() << QStringLiteral("Hata: kayıt: ") + failure.toString();
            throw Failure::service(kSignUpFailedPrefix + screenText(failure));
        });
}

QFuture<void> AuthService::signOut()
{
    if (!m_backend)
        return QtFuture::makeExceptionalFuture(backendGone());
    return m_backend->signOut();
}

Stream<OptionalAccount> AuthService::authStateChanges()
{
    if (!m_backend)
        return Stream<OptionalAccount>::failing(backendGone());
    return m_backend->authStateChanges();
}

Stream<std::optional<UserModel>> AuthService::profileChanges(const OptionalAccount &account)
{
    using Profile = std::optional<UserModel>;
    if (!account)
        return Stream<Profile>::single(std::nullopt);
    const QString path = docpath::userProfile(account->uid);
    if (!docpath::isValidDocument(path))
        return Stream<Profile>::failing(invalidUserId());
    if (!m_backend)
        return Stream<Profile>::failing(backendGone());
    return m_backend->watchDocument(path).map([](const DocumentSnapshot &snapshot) -> Profile {
        if (!snapshot.exists)
            return std::nullopt;
        return UserModel::fromMap(snapshot.data);
    });
}

}  // namespace velnora
