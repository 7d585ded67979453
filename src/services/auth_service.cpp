#include "services/auth_service.h"

#include "models/user_model.h"
#include "backend/document_path.h"

namespace velnora {

namespace {
const QString kSignInFailed = QStringLiteral("Giriş başarısız: Kullanıcı adı veya şifre yanlış.");
const QString kSignUpFailedPrefix = QStringLiteral("Kayıt oluşturulamadı: ");
const QString kUsers = QStringLiteral("users");

Failure backendGone()
{
    return Failure::backend(errc::Unavailable, QStringLiteral("the backend is no longer available"));
}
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
                  const QString path = docpath::join(kUsers, account->uid);
                  if (!docpath::isValidDocument(path))
                      return QtFuture::makeExceptionalFuture(
                          Failure::backend(errc::InvalidArgument, QStringLiteral("invalid user id")));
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

}  // namespace velnora
