#pragma once

#include "backend/backend.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

namespace velnora {

// Signs students in and out and registers them. Students only know a user
// name; the account's e-mail address is made from it and the organisation's
// mail domain. Whether someone is signed in is told by the backend's sign-in
// stream, never by this service.
class AuthService : public QObject {
    Q_OBJECT
public:
    AuthService(Backend *backend, QString mailDomain, QObject *parent = nullptr);

    // Fails with the service failure "Giriş başarısız: Kullanıcı adı veya
    // şifre yanlış." whatever went wrong.
    QFuture<void> signIn(const QString &username, const QString &password);
    // Creates the account and writes its fresh profile to users/{uid}. Fails
    // with the service failure "Kayıt oluşturulamadı: " followed by the text
    // form of what went wrong. When only the profile write fails, the new
    // account stays created and signed in.
    QFuture<void> signUp(const QString &username, const QString &password);
    // A failure is passed on unchanged.
    QFuture<void> signOut();

    const QString &mailDomain() const { return m_mailDomain; }

private:
    // The user name exactly as typed (no trimming, no case change, no check),
    // an at sign and the mail domain. Malformed results are left to the
    // account service to refuse.
    QString _usernameToEmail(const QString &username) const;

    QPointer<Backend> m_backend;
    QString m_mailDomain;
};

}  // namespace velnora
