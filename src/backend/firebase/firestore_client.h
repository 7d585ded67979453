#pragma once

#include "backend/firebase/firestore_connection.h"
#include "backend/backend.h"
#include "backend/transaction_backoff.h"
#include "backend/pending_calls.h"

#include <QHash>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <chrono>
#include <memory>
#include <functional>
#include <optional>

namespace google::firestore::v1 {
class Write;
}

namespace velnora::firebase {

class CallRegistry;
class CallScope;
class DocumentCache;
class FirestoreWatch;

// The document operations of the backend over the document store's gRPC
// API. The blocking calls run on a small pool of worker threads; results,
// failures and stream events arrive on the thread that owns the client (the
// UI thread), which never waits for the network.
//
// Every call carries the signed-in account's ID token, fetched on the owning
// thread just before the call; a call refused with UNAUTHENTICATED is made
// once more with a refreshed token. Failures are backend failures named
// after the service's status codes (PERMISSION_DENIED, NOT_FOUND, ABORTED,
// UNAVAILABLE, …).
//
// Destroying the client cancels the calls under way (their futures fail
// with UNAVAILABLE) and ends every watch without a further event.
class FirestoreClient : public QObject {
    Q_OBJECT
public:
    // The longest a single call may take.
    static constexpr std::chrono::milliseconds kCallDeadline{15000};
    // The wait before a transaction that the store aborted (another writer
    // got in) begins again; it is retried until it commits or its
    // retryUntil has passed.
    static constexpr TransactionBackoff kTransactionBackoff{10, 1000};
    static constexpr int kMaxConcurrentCalls = 4;

    // cache (not owned, may be null) receives what is read and answers the
    // one-time read while the store cannot be reached; it must outlive the
    // client.
    FirestoreClient(const FirebaseEndpoints &endpoints, IdTokenSource tokens, DocumentCache *cache,
                    QObject *parent = nullptr);
    ~FirestoreClient() override;

    // Read from the store; from the cache when the store cannot be reached
    // (UNAVAILABLE, DEADLINE_EXCEEDED), failing as usual when it keeps
    // nothing for path.
    QFuture<DocumentSnapshot> getDocument(const QString &path);
    QFuture<void> setDocument(const QString &path, const ValueMap &data);
    QFuture<void> updateDocument(const QString &path, const ValueMap &fields);
    QFuture<void> runTransaction(const QString &path, TransactionUpdate update,
                                 QDeadlineTimer retryUntil = QDeadlineTimer(QDeadlineTimer::Forever),
                                 TransactionMode mode = TransactionMode::UpdateOnly);

    Stream<DocumentSnapshot> watchDocument(const QString &path);
    Stream<QuerySnapshot> watchCollection(const QString &path, std::optional<OrderBy> orderBy);

    // The signed-in account changed: live watches reconnect with the new
    // account's credentials, and the service decides afresh what they see.
    void credentialsChanged();

    // False while a watch's stream is broken (from the break until its next
    // answer) or the last call failed for want of the service (UNAVAILABLE,
    // DEADLINE_EXCEEDED).
    bool isReachable() const { return m_reachable; }
    // Watches waiting to retry try again now. Done by itself when the
    // platform says the network is back, and when a call or a watch gets
    // through after a failure for want of the service.
    void retryNow();

signals:
    void reachableChanged(bool reachable);

private:
    struct Transaction;

    template <class R>
    using Job = std::function<R(CallScope &)>;
    template <class R>
    using Done = std::function<void(const Outcome<R> &)>;

    // Runs job on the pool with the current ID token; done gets its outcome
    // on this thread.
    template <class R>
    void call(Job<R> job, Done<R> done, bool refreshedToken = false);
    template <class R>
    void runOnPool(const QString &token, Job<R> job, Done<R> done);

    void attemptTransaction(const std::shared_ptr<Transaction> &tx);
    void finishTransaction(const std::shared_ptr<Transaction> &tx, const std::optional<Failure> &failure);
    void rollback(const std::string &transaction);
    // Commits one write; once it has landed, remember records it in the
    // local cache (only called when there is one).
    QFuture<void> commitWrite(const google::firestore::v1::Write &write,
                              std::function<void(const QString &uid)> remember);

    Subscription addWatch(FirestoreWatch *watch);
    void updateReachable();
    void watchNetwork();

    std::shared_ptr<const FirestoreConnection> m_connection;
    IdTokenSource m_tokens;
    DocumentCache *m_cache;
    std::unique_ptr<CallRegistry> m_calls;
    QThreadPool m_pool;
    PendingCalls m_pending{this};
    quint64 m_nextWatchId = 0;
    QHash<quint64, FirestoreWatch *> m_watches;
    bool m_reachable = true;
    // The last call failed for want of the service.
    bool m_callsCutOff = false;
};

}  // namespace velnora::firebase
