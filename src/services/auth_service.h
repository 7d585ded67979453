#pragma once

#include "models/user_model.h"
#include "backend/backend.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace velnora {

// Signs students in and out and registers them. Students only know a user
// name; the account's e-mail address is made from it and the organisation's
// mail domain. The service keeps no sign-in state of its own: it passes on
// the backend's sign-in stream.
//
// The service owns the profile documents users/{uid}: it creates a profile
// whole at registration and is the one place that watches it, because a
// profile belongs to an account and lives as long as it. CourseService only
// updates the progress maps inside an existing profile.
class AuthService : public QObject {
    Q_OBJECT
public:
    // How long the creation of a missing profile goes on meeting conflicts
    // (the profile changed between its read and its commit) before it gives
    // up. One conflict settles it: the next read finds the profile and
    // nothing is written.
    static constexpr int kConflictBudgetMs = 15000;

    AuthService(Backend *backend, QString mailDomain, QObject *parent = nullptr);

    // Fails with the service failure "Giriş başarısız: Kullanıcı adı veya
    // şifre yanlış." whatever went wrong. Once signed in, an account without
    // a profile gets the fresh profile that registration writes (user name
    // as typed here), created only if the profile is still missing when it
    // is committed: one that another window of the account wrote meanwhile
    // is kept as it is. The sign-in does not wait for that, and its failure
    // is logged as a "Hata: " line.
    QFuture<void> signIn(const QString &username, const QString &password);
    // Creates the account and writes its fresh profile to users/{uid}. Fails
    // with the service failure "Kayıt oluşturulamadı: " followed by the text
    // form of what went wrong (for a service out of reach, the plain sentence
    // of screenText, its own text logged). When only the profile write fails, the new
    // account stays created and signed in.
    QFuture<void> signUp(const QString &username, const QString &password);
    // A failure is passed on unchanged.
    QFuture<void> signOut();

    // The session the backend kept from an earlier run and signed in again
    // at start, without signIn: when its account has no profile (the run
    // that registered it was killed between its two steps), it gets the one
    // registration writes, with the user name its e-mail address holds
    // (created as signIn creates it). The hosted account service keeps
    // addresses in lower case, so there a user name registered with capitals
    // comes back lower-cased; the embedded store keeps the address as it was
    // registered. Nothing happens without a signed-in account. Not waited
    // for; a failure is logged as a "Hata: " line.
    void restoreMissingProfile();

    // The signed-in account (or none) soon after listening starts, then again
    // at every sign-in and sign-out. Fails when the backend is gone.
    Stream<OptionalAccount> authStateChanges();
    // The profile of account, users/{uid}, live: a single none for no
    // account; otherwise none while the document does not exist and the
    // decoded profile after every change of it. A document that does not
    // decode gives a type failure event and the stream goes on. A user id
    // that cannot name a document fails with INVALID_ARGUMENT.
    Stream<std::optional<UserModel>> profileChanges(const OptionalAccount &account);

    const QString &mailDomain() const { return m_mailDomain; }

private:
    // The profile registration writes: the user id and name, everything
    // else empty.
    static UserModel freshProfile(const QString &uid, const QString &username);
    void createMissingProfile(const QString &username);
    // The user name an account's e-mail address was made from: the address
    // without the at sign and the mail domain (the hosted service keeps
    // addresses in lower case, so the domain is matched in any case).
    QString usernameFromEmail(const QString &email) const;

    // The user name exactly as typed (no trimming, no case change, no check),
    // an at sign and the mail domain. Malformed results are left to the
    // account service to refuse.
    QString _usernameToEmail(const QString &username) const;

    QPointer<Backend> m_backend;
    QString m_mailDomain;
};

}  // namespace velnora
