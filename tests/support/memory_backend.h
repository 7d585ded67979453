#pragma once

#include "backend/backend.h"
#include "support/fault_injector.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPromise>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace velnora::testing {

// A complete backend kept in memory, for tests. Like a real one it answers
// later: every completion and stream event is queued onto the thread that
// owns the object (the UI thread). On top it can fail, stall and hold back
// events on demand (see FaultInjector), counts what it was asked to do, and
// can slip another client's write into a running transaction.
//
// Accounts refuse as the hosted account service does (Failure::backend with
// these codes): INVALID_EMAIL for a malformed address, MISSING_PASSWORD for
// an empty password, EMAIL_EXISTS for an address already taken (addresses
// compare without regard to case), WEAK_PASSWORD for fewer than 6
// characters at registration, INVALID_LOGIN_CREDENTIALS for an unknown
// address or a wrong password at sign-in.
class MemoryBackend : public Backend {
    Q_OBJECT
public:
    using Op = BackendOp;

    // A transaction meeting a conflict reads again on a later turn, until
    // its retryUntil has passed; one given no deadline gives up with ABORTED
    // after this many conflicting attempts instead.
    static constexpr int kMaxTransactionAttempts = 5;

    explicit MemoryBackend(QObject *parent = nullptr);
    ~MemoryBackend() override;

    // Backend.
    QFuture<void> initialize() override;
    QFuture<void> signInWithEmailAndPassword(const QString &email, const QString &password) override;
    QFuture<OptionalAccount> createUserWithEmailAndPassword(const QString &email, const QString &password) override;
    QFuture<void> signOut() override;
    OptionalAccount currentAccount() const override { return m_current; }
    Stream<OptionalAccount> authStateChanges() override;
    QFuture<DocumentSnapshot> getDocument(const QString &path) override;
    QFuture<void> setDocument(const QString &path, const ValueMap &data) override;
    QFuture<void> updateDocument(const QString &path, const ValueMap &fields) override;
    QFuture<void> runTransaction(const QString &path, TransactionUpdate update,
                                 QDeadlineTimer retryUntil = QDeadlineTimer(QDeadlineTimer::Forever),
                                 TransactionMode mode = TransactionMode::UpdateOnly) override;
    Stream<DocumentSnapshot> watchDocument(const QString &path) override;
    Stream<QuerySnapshot> watchCollection(const QString &path, std::optional<OrderBy> orderBy = std::nullopt) override;

    // --- Faults -----------------------------------------------------------
    // The next `times` calls of op fail with failure. A watch so refused
    // reports the failure as its first event and ends.
    void failNext(Op op, const Failure &failure, int times = 1) { m_faults.failNext(op, failure, times); }
    // Every call of op fails with failure until cleared with none.
    void failAlways(Op op, std::optional<Failure> failure) { m_faults.failAlways(op, std::move(failure)); }
    // Reports failure to every running watch of path (a document path, or a
    // collection path for its collection watches) and ends those watches.
    void failWatches(const QString &path, const Failure &failure);
    // Documents in these collections (and below) are refused with
    // PERMISSION_DENIED while nobody is signed in; at sign-out their running
    // watches report that failure and end, as the hosted store does.
    void requireSignIn(const QString &collection);

    // --- Timing -----------------------------------------------------------
    // Calls of op are accepted but not carried out until release(op).
    void stall(Op op) { m_faults.stall(op); }
    // Carries out the held calls of op in order (each on a later turn of
    // the event loop) and stops stalling op.
    void release(Op op);
    int stalledCount(Op op) const { return m_faults.stalledCount(op); }
    // While holding, stream events (documents, collections and the sign-in
    // stream) are kept back until flush() sends them, in order.
    void setHoldWatchEvents(bool hold) { m_faults.setHoldEvents(hold); }
    void flush();
    int heldEventCount() const { return m_faults.heldEventCount(); }
    // Runs write once, the next time a transaction on path has computed its
    // fields and is about to commit: another client's write that lands
    // between the transaction's read and its commit.
    void interfereWithNextTransaction(const QString &path, std::function<void()> write);

    // Whether the (pretended) service can be reached, as a hosted backend
    // reports it; true unless set.
    bool isReachable() const override { return m_reachable; }
    void setReachable(bool reachable)
    {
        if (reachable == m_reachable)
            return;
        m_reachable = reachable;
        emit reachableChanged();
    }

    // --- Counters ---------------------------------------------------------
    int calls(Op op) const { return m_calls.value(op); }
    // Writes carried out through the interface (set, update, committed
    // transactions).
    int writeCount() const { return m_writes; }
    // Document reads through the interface (get, and every transaction
    // attempt's read).
    int readCount() const { return m_reads; }
    int transactionAttempts() const { return m_transactionAttempts; }
    int activeWatchCount() const { return int(m_watchers.size()); }
    // The map of the last write through the interface as it was passed (a
    // set's whole document, an update's or a transaction's fields, in their
    // order) and its path.
    const ValueMap &lastWrite() const { return m_lastWrite; }
    const QString &lastWritePath() const { return m_lastWritePath; }
    void resetCounters();

    // --- Direct access, as another client (at once; watches are told) -----
    void putDocument(const QString &path, const ValueMap &data);
    void removeDocument(const QString &path);
    std::optional<ValueMap> document(const QString &path) const;
    // Adds an account without signing it in; returns its user id.
    QString addAccount(const QString &email, const QString &password);
    bool hasAccount(const QString &email) const;

private:
    bool m_reachable = true;
    struct AccountRecord {
        QString uid;
        QString email;
        QString password;
    };
    struct Watcher {
        QString path;
        bool collection = false;
        // Sends the current snapshot if it differs from the last one sent
        // (always when force).
        std::function<void(bool force)> refresh;
        std::function<void(const Failure &)> fail;
    };

    template <class T>
    static std::shared_ptr<QPromise<T>> startPromise();
    template <class T>
    static void failPromise(const std::shared_ptr<QPromise<T>> &promise, const Failure &failure);

    void post(std::function<void()> work);
    void dispatch(Op op, std::function<void()> perform);
    // Every one-shot operation goes through here: counts the call of op,
    // takes the failure injected for it, and on a later turn (once released,
    // while op stalls) fails the future with that failure, or with the
    // refusal of the document at path when one is given, or else runs
    // perform(promise), which finishes the promise.
    template <class T, class Perform>
    QFuture<T> guarded(Op op, std::optional<QString> path, Perform perform);
    std::optional<Failure> refusal(const QString &path, bool collection) const;
    static std::optional<Failure> addressFault(const QString &email);

    DocumentSnapshot snapshotOf(const QString &path) const;
    QuerySnapshot querySnapshotOf(const QString &collection, const std::optional<OrderBy> &orderBy) const;
    void writeDocument(const QString &path, const std::optional<ValueMap> &data);
    void documentChanged(const QString &path);
    void deliver(std::function<void()> event);
    void setCurrent(const OptionalAccount &account);
    void attemptTransaction(const QString &path, const TransactionUpdate &update,
                            const std::shared_ptr<QPromise<void>> &promise, int attempt, QDeadlineTimer retryUntil,
                            TransactionMode mode);

    template <class Snap>
    Subscription startWatch(Op op, const QString &path, bool collection, std::optional<OrderBy> orderBy,
                            const Sink<Snap> &sink);

    QMap<QString, ValueMap> m_docs;
    QHash<QString, quint64> m_versions;
    QHash<QString, AccountRecord> m_accounts;  // by lower-case e-mail
    OptionalAccount m_current;
    int m_nextUid = 1;

    QMap<quint64, Watcher> m_watchers;
    QMap<quint64, Sink<OptionalAccount>> m_authSinks;
    quint64 m_nextWatchId = 1;

    FaultInjector m_faults;
    QSet<QString> m_protected;
    QHash<QString, std::function<void()>> m_interference;

    QMap<Op, int> m_calls;
    int m_writes = 0;
    int m_reads = 0;
    int m_transactionAttempts = 0;
    ValueMap m_lastWrite;
    QString m_lastWritePath;
};

}  // namespace velnora::testing
