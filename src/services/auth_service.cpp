#include "services/auth_service.h"

#include "backend/document_path.h"

namespace velnora {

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
    return attempt.onFailed(this, [] { throw Failure::service(kSignInFailed); });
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
                  UserModel profile;
                  profile.uid = account->uid;
                  profile.username = username;
                  return backend->setDocument(path, profile.toMap());
              })
        .unwrap()
        .onFailed(this, [] {
            throw Failure::service(kSignUpFailedPrefix + failureFrom(std::current_exception()).toString());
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
