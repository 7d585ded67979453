#pragma once

#include "backend/embedded/watch_query.h"
#include "backend/pending_calls.h"
#include "backend/transaction_backoff.h"

#include <QHash>

#include <memory>

namespace velnora {

class StoreThread;

// The default backend: documents and accounts in a SQLite database on this
// machine, so the app runs without any hosted project. All database work
// (and password hashing) runs on one worker thread; completions and stream
// events are delivered on the thread that owns the store. The store enforces
// the same access rules as the hosted project (see access_rules.h) and picks
// up changes made by other processes on the same database, such as
// velnora-admin adding a course, within a fraction of a second.
//
// Destroying the store stops its thread; operations still pending then fail
// with UNAVAILABLE and live streams fall silent.
class EmbeddedStore : public Backend {
    Q_OBJECT
public:
    // Keeps its data in DocumentDatabase::defaultDirectory().
    explicit EmbeddedStore(QObject *parent = nullptr);
    // Keeps its data in directory.
    explicit EmbeddedStore(const QString &directory, QObject *parent = nullptr);
    ~EmbeddedStore() override;

    // The wait before a transaction whose commit met a conflict reads
    // again; it is retried until it commits or its retryUntil has passed.
    static constexpr TransactionBackoff kTransactionBackoff{1, 200};

    QFuture<void> initialize() override;
    QString describe() const override;
    // The database file the store keeps its data in.
    QString databaseFile() const;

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

private:
    struct Watch;
    struct AuthListener;
    struct Transaction;

    // Runs job(StoreWorker &) on the worker; its value, passed through
    // finish on this thread, settles the future.
    template <class T, class Job, class Finish>
    QFuture<T> submit(Job job, Finish finish);
    template <class T, class Job>
    QFuture<T> submit(Job job);
    // Fails on a later turn; at once while the store is closing.
    template <class T>
    QFuture<T> failed(const Failure &failure);
    // False once the destructor has stopped the worker.
    bool isOpen() const;

    // What an operation does with the document or collection it names.
    enum class Access { Read, Write };
    // The one check of a path before any operation on it, and again
    // whenever the signed-in account may have changed since: the failure
    // the operation ends with when path names no document (no collection,
    // for kind Collection) or the access rules refuse the signed-in account
    // that use of it; none when it may go ahead.
    std::optional<Failure> refusal(WatchQuery::Kind kind, const QString &path, Access use) const;
    // Every operation on one document goes through here: body() (which
    // starts the operation and returns its future) runs only when refusal
    // has nothing to say; otherwise the future fails with the refusal.
    template <class T, class Body>
    QFuture<T> guarded(const QString &path, Access use, Body body);

    void setAccount(const OptionalAccount &account);
    void endUnauthorisedWatches();
    Subscription startWatch(const WatchQuery &query, std::function<void(const WatchResult &)> onResult,
                            std::function<void(const Failure &)> onError);
    void stopWatch(quint64 id);
    void deliverWatchResult(quint64 id, const WatchResult &result);
    void deliverWatchFailure(quint64 id, const Failure &failure);
    // Transactions (embedded_store_transactions.cpp).
    QFuture<void> startTransaction(const QString &path, TransactionUpdate update, QDeadlineTimer retryUntil,
                                   TransactionMode mode);
    void attemptTransaction(quint64 id);
    void finishTransaction(quint64 id, const std::optional<Failure> &failure);

    QString m_directory;
    std::unique_ptr<StoreThread> m_thread;
    OptionalAccount m_account;
    // Ids of watches and sign-in listeners.
    quint64 m_nextId = 0;
    PendingCalls m_pending{this};
    QHash<quint64, std::shared_ptr<Watch>> m_watches;
    QHash<quint64, std::shared_ptr<AuthListener>> m_authListeners;
    QHash<quint64, std::shared_ptr<Transaction>> m_transactions;
};

}  // namespace velnora
