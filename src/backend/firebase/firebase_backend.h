#pragma once

#include "backend/firebase/firebase_endpoints.h"
#include "backend/backend.h"

#include <memory>

namespace velnora::firebase {

class DocumentCache;
class FirebaseAuth;
class FirestoreClient;
class RefreshTokenStore;

// The hosted backend: accounts in Firebase Authentication (FirebaseAuth),
// documents in Cloud Firestore over its gRPC API (FirestoreClient). Nothing
// reaches the network before the first operation except the refresh of a
// kept session in initialize().
//
// The documents the signed-in account reads are also kept on this machine
// (DocumentCache, one file per project and account under cacheDirectory),
// so that the one-time read still answers while the store cannot be
// reached; signing out deletes them.
class FirebaseBackend : public Backend {
    Q_OBJECT
public:
    // Endpoints from the options and the process environment (the emulator
    // host variables); documents cached under defaultCacheDirectory().
    explicit FirebaseBackend(const FirebaseOptions &options, QObject *parent = nullptr);
    explicit FirebaseBackend(const FirebaseEndpoints &endpoints, QObject *parent = nullptr);
    // The account's refresh token kept in tokenStore instead of the system
    // keychain, documents cached under cacheDirectory.
    FirebaseBackend(const FirebaseEndpoints &endpoints, std::unique_ptr<RefreshTokenStore> tokenStore,
                    const QString &cacheDirectory, QObject *parent = nullptr);
    ~FirebaseBackend() override;

    // "<AppDataLocation>/document-cache"
    static QString defaultCacheDirectory();

    const FirebaseEndpoints &endpoints() const { return m_endpoints; }

    // Restores the kept session (a session that cannot be restored leaves
    // the user signed out) and makes the channel to the document store.
    QFuture<void> initialize() override;
    QString describe() const override;

    QFuture<void> signInWithEmailAndPassword(const QString &email, const QString &password) override;
    QFuture<OptionalAccount> createUserWithEmailAndPassword(const QString &email, const QString &password) override;
    QFuture<void> signOut() override;
    OptionalAccount currentAccount() const override;
    Stream<OptionalAccount> authStateChanges() override;

    QFuture<DocumentSnapshot> getDocument(const QString &path) override;
    QFuture<void> setDocument(const QString &path, const ValueMap &data) override;
    QFuture<void> updateDocument(const QString &path, const ValueMap &fields) override;
    QFuture<void> runTransaction(const QString &path, TransactionUpdate update,
                                 QDeadlineTimer retryUntil = QDeadlineTimer(QDeadlineTimer::Forever),
                                 TransactionMode mode = TransactionMode::UpdateOnly) override;

    Stream<DocumentSnapshot> watchDocument(const QString &path) override;
    Stream<QuerySnapshot> watchCollection(const QString &path, std::optional<OrderBy> orderBy = std::nullopt) override;

    // False from a broken watch or a call that found no service until the
    // next answer.
    bool isReachable() const override;

private:
    FirebaseBackend(const FirebaseEndpoints &endpoints, std::unique_ptr<FirebaseAuth> auth,
                    const QString &cacheDirectory, QObject *parent);
    FirestoreClient &client();
    void accountChanged();

    FirebaseEndpoints m_endpoints;
    // Declared in the order they depend on each other: the client uses the
    // cache and the account's tokens, so it goes first.
    std::unique_ptr<FirebaseAuth> m_auth;
    std::unique_ptr<DocumentCache> m_cache;
    std::unique_ptr<FirestoreClient> m_client;
    QString m_uid;
};

}  // namespace velnora::firebase
