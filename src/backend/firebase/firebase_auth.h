#pragma once

#include "backend/firebase/firebase_endpoints.h"
#include "backend/backend.h"

#include <QDeadlineTimer>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

namespace velnora::firebase {

class IdentityToolkitClient;
class RefreshTokenStore;
struct GrantResult;
struct TokenGrant;

// The e-mail/password accounts of the hosted project, over the Identity
// Toolkit and secure-token REST services. Holds the signed-in account, its
// short-lived ID token (handed to the document store's calls) and its
// refresh token, which is kept in the system keychain so that the next run
// can restore the sign-in.
//
// Failures are Failure::backend with the service's code (EMAIL_EXISTS,
// WEAK_PASSWORD, INVALID_LOGIN_CREDENTIALS, INVALID_PASSWORD,
// EMAIL_NOT_FOUND, USER_DISABLED, INVALID_EMAIL, MISSING_PASSWORD, ...) and
// its message; faults on the way have the code NETWORK_ERROR. Every
// completion and stream event arrives on the thread that owns the object.
class FirebaseAuth : public QObject {
    Q_OBJECT
public:
    // Keeps the refresh token in the system keychain, with the sign-out
    // marker (see setSignOutMarkerFile) in the user's data folder.
    explicit FirebaseAuth(FirebaseEndpoints endpoints, QObject *parent = nullptr);
    // Keeps it in the given store instead, with no sign-out marker unless
    // one is set.
    FirebaseAuth(FirebaseEndpoints endpoints, std::unique_ptr<RefreshTokenStore> store,
                 QObject *parent = nullptr);
    ~FirebaseAuth() override;

    // Signs in again with the kept session, if there is one. The account
    // kept with the refresh token is signed in at once, without the network;
    // its ID token is fetched in the background (on the first call, and by
    // the renewal timer), and only the service refusing the refresh token
    // signs it out again (the token is then forgotten). A token kept without
    // its account (by an older version) is refreshed first. Completes once
    // the account is known, or after startupWait at the latest (a keychain
    // or a service that is slow to answer then signs the account in later).
    // A sign-in or sign-out made meanwhile wins. While the sign-out marker is
    // there, the kept session is not used: the store is asked again to forget
    // the token, and the account stays signed out.
    QFuture<void> restoreSession();
    // The longest restoreSession() waits; 3 s unless set.
    void setStartupWait(std::chrono::milliseconds wait) { m_startupWait = wait; }
    QFuture<void> signIn(const QString &email, const QString &password);
    // The new account, which is then the signed-in one.
    QFuture<OptionalAccount> createUser(const QString &email, const QString &password);
    // Signs out and forgets the kept token; completes once the store has
    // answered. The sign-out marker is written first and removed once the
    // store has forgotten the token, so a store that refuses (a locked
    // keychain, a cancelled prompt, a time-out) cannot bring this session
    // back at the next start.
    QFuture<void> signOut();
    OptionalAccount currentAccount() const;
    // The current account (or none) on a later turn of the event loop after
    // listening starts, then again whenever it changes.
    Stream<OptionalAccount> authStateChanges();

    // An ID token for a call: the held one while more than five minutes of it
    // are left, otherwise a new one from the secure-token service (a timer
    // renews it that long before it expires, so calls seldom wait); with
    // forceRefresh always a new one (after the service answered 401 /
    // UNAUTHENTICATED). Calls made while a refresh runs share it. Empty text
    // when signed out. Fails with the refresh's failure; when the service
    // refuses the refresh token (TOKEN_EXPIRED, USER_DISABLED,
    // USER_NOT_FOUND, INVALID_REFRESH_TOKEN) the account is signed out too.
    QFuture<QString> idToken(bool forceRefresh = false);

    // Longest wait for one answer of the account service; 30 s unless set.
    void setRequestTimeout(std::chrono::milliseconds timeout);

    // The keychain entry of a project's refresh token.
    static QString keychainKey(const FirebaseEndpoints &endpoints);

    // The file whose presence says "signed out, but the store may still
    // hold the token": set at sign-out, removed when the store has forgotten
    // the token or kept a newer one from a sign-in. Empty: none.
    void setSignOutMarkerFile(const QString &path) { m_signOutMarker = path; }
    QString signOutMarkerFile() const { return m_signOutMarker; }
    // The default marker of a project: in the user's data folder, named
    // after its keychain entry.
    static QString defaultSignOutMarkerFile(const FirebaseEndpoints &endpoints);

signals:
    void accountChanged();

private:
    struct Session {
        Account account;
        QString idToken;
        QString refreshToken;
        QDeadlineTimer idTokenExpiry;
    };
    struct Listener {
        quint64 id = 0;
        Sink<OptionalAccount> sink;
        bool primed = false;  // has had its first report
    };
    using TokenPromise = std::shared_ptr<QPromise<QString>>;

    void startRefresh();
    // Signs in the account kept from an earlier run; its ID token is to be
    // fetched.
    void beginKeptSession(const Account &account, const QString &refreshToken);
    void keepSession(std::function<void(bool kept)> done = {});
    void scheduleRenewal();
    void finishRefresh(quint64 generation, const GrantResult &result);
    // Makes grant's account the signed-in one and keeps its refresh token.
    void beginSession(const TokenGrant &grant);
    // Signs out; the kept token is forgotten separately.
    void endSession();
    // Answers the calls waiting for a refresh with token (or fails them).
    void settleWaiters(const QString &token, const Failure *failure = nullptr);
    void reportAccount(const OptionalAccount &before);
    static bool refusesRefreshToken(const Failure &failure);
    bool signOutPending() const;
    void setSignOutPending(bool pending);
    // Asks the store to forget the token; clears the marker once it has,
    // unless a sign-in came since.
    void forgetKeptToken(std::function<void()> done = {});

    FirebaseEndpoints m_endpoints;
    IdentityToolkitClient *m_client;
    std::unique_ptr<RefreshTokenStore> m_store;
    QString m_signOutMarker;
    std::optional<Session> m_session;
    // Counts sign-ins and sign-outs; an answer that arrives after one of them
    // belongs to a session that is gone.
    quint64 m_generation = 0;
    bool m_refreshing = false;
    std::vector<TokenPromise> m_waiters;
    std::vector<Listener> m_listeners;
    quint64 m_nextListenerId = 1;
    std::chrono::milliseconds m_startupWait{3000};
    QTimer *m_renewTimer;
};

}  // namespace velnora::firebase
