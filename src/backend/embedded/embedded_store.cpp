/*
 * Serves documents, accounts and live queries from a local database by posting jobs to a worker
 * thread and taking their outcomes back on the thread that owns the store. A one-shot call goes
 * through submit(), which registers a promise in m_pending before it posts the job; calls on a
 * document pass refusal() first. A live query is an entry in m_watches, and the worker knows only
 * its id and query, so an event whose id is gone is dropped. Both checks and listeners use
 * m_account, which changes only in setAccount() on the owning thread.
 */
#include "backend/embedded/embedded_store.h"

#include "backend/document_path.h"
#include "backend/embedded/access_rules.h"
#include "backend/embedded/account_store.h"
#include "backend/embedded/document_database.h"
#include "backend/embedded/secrets.h"
#include "backend/embedded/session_store.h"
#include "backend/embedded/store_thread.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

namespace velnora {

namespace {

Failure invalidPath(const QString &what, const QString &path)
{
    return Failure::backend(errc::InvalidArgument, QStringLiteral("Invalid %1 path: \"%2\"").arg(what, path));
}

}  // namespace

// Held by shared_ptr: a callback may cancel its own watch, and the copy taken by the delivering
// function then keeps these functions alive until the call returns.
struct EmbeddedStore::Watch {
    WatchQuery query;
    std::function<void(const WatchResult &)> onResult;
    std::function<void(const Failure &)> onError;
};

struct EmbeddedStore::AuthListener {
    Sink<OptionalAccount> sink;
    // Set once the sink has had a value, so that the queued first report does not repeat what
    // setAccount() already sent.
    bool reported = false;
};

EmbeddedStore::EmbeddedStore(QObject *parent) : EmbeddedStore(DocumentDatabase::defaultDirectory(), parent) {}

EmbeddedStore::EmbeddedStore(const QString &directory, QObject *parent) : Backend(parent), m_directory(directory)
{
    secrets::ensureSodium();
    // The worker calls these on its thread while this object is alive: the
    // destructor stops the thread before anything else is torn down.
    StoreWorker::Listeners listeners{
        [this](quint64 id, const WatchResult &result) {
            // Runs on the worker thread, so it only queues the call; the result is captured by
            // value because the reference ends with this call.
            QMetaObject::invokeMethod(
                this, [this, id, result] { deliverWatchResult(id, result); }, Qt::QueuedConnection);
        },
        [this](quint64 id, const Failure &failure) {
            QMetaObject::invokeMethod(
                this, [this, id, failure] { deliverWatchFailure(id, failure); }, Qt::QueuedConnection);
        },
    };
    m_thread = std::make_unique<StoreThread>(directory, std::move(listeners));
    m_thread->startWorker();
}

EmbeddedStore::~EmbeddedStore()
{
    // Jobs still queued on the worker are dropped; the one running finishes.
    m_thread->stop();
    // The worker is stopped by now, so isOpen() is false and a continuation that starts another
    // call here gets its failure at once. This covers transactions too, since their promises are
    // registered in m_pending.
    m_pending.failAll(storeClosed());
    m_transactions.clear();
    // Watches and sign-in listeners are dropped without calling them, which leaves their streams
    // silent.
    m_watches.clear();
    m_authListeners.clear();
}

// --- Calls on the worker ------------------------------------------------------

bool EmbeddedStore::isOpen() const
{
    return m_thread->worker() != nullptr;
}

template <class T>
QFuture<T> EmbeddedStore::failed(const Failure &failure)
{
    // While the store is being destroyed there is no later turn to wait for, so the future has to
    // be failed already when it is returned.
    if (!isOpen())
        return failedFuture<T>(failure);
    return m_pending.failLater<T>(failure);
}

// R is what the job returns on the worker, T what the caller's future holds; for
// createUserWithEmailAndPassword() these are Account and OptionalAccount, and finish converts
// between them.
template <class T, class Job, class Finish>
QFuture<T> EmbeddedStore::submit(Job job, Finish finish)
{
    using R = std::invoke_result_t<Job &, StoreWorker &>;
    if (!isOpen())
        return failed<T>(storeClosed());
    quint64 id = 0;
    auto promise = m_pending.add<T>(&id);
    // The job runs on the worker and must use only its own copies and the worker. finish runs
    // later on the owning thread, which is why it may change m_account without a lock.
    m_thread->post([this, id, promise, job = std::move(job), finish = std::move(finish)](StoreWorker &worker) mutable {
        m_pending.deliver(runJob<R>(job, worker), [this, id, promise, finish](Outcome<R> &outcome) mutable {
            m_pending.settle(id, *promise, outcome, finish);
        });
    });
    return promise->future();
}

template <class T, class Job>
QFuture<T> EmbeddedStore::submit(Job job)
{
    using R = std::invoke_result_t<Job &, StoreWorker &>;
    // A job without a value needs a finish without a parameter; otherwise the value passes through
    // unchanged.
    if constexpr (std::is_void_v<R>)
        return submit<T>(std::move(job), [] {});
    else
        return submit<T>(std::move(job), [](R value) { return value; });
}

// --- The access guard ---------------------------------------------------------

std::optional<Failure> EmbeddedStore::refusal(WatchQuery::Kind kind, const QString &path, Access use) const
{
    const bool isDocument = kind == WatchQuery::Kind::Document;
    // The path is checked before the rules, so a malformed one ends with InvalidArgument whoever
    // is signed in, and the rules see only well-formed paths.
    if (isDocument ? !docpath::isValidDocument(path) : !docpath::isValidCollection(path))
        return invalidPath(isDocument ? QStringLiteral("document") : QStringLiteral("collection"), path);
    const bool allowed = use == Access::Read ? access::canRead(path, m_account) : access::canWrite(path, m_account);
    if (!allowed)
        return access::denied();
    return std::nullopt;
}

template <class T, class Body>
QFuture<T> EmbeddedStore::guarded(const QString &path, Access use, Body body)
{
    if (const std::optional<Failure> refused = refusal(WatchQuery::Kind::Document, path, use))
        return failed<T>(*refused);
    // Runs before guarded() returns, so a body may capture its caller's arguments by reference.
    // The job it posts outlives them and must hold copies.
    return body();
}

// --- Accounts ---------------------------------------------------------------

QString EmbeddedStore::databaseFile() const
{
    return QDir(m_directory).filePath(DocumentDatabase::fileName());
}

QString EmbeddedStore::describe() const
{
    return QStringLiteral("embedded store, database %1")
        .arg(QDir::toNativeSeparators(QDir(m_directory).filePath(DocumentDatabase::fileName())));
}

QFuture<void> EmbeddedStore::initialize()
{
    return submit<void>([](StoreWorker &worker) { return worker.sessions().restore(); },
                        [this](const OptionalAccount &account) {
                            // Listeners hear nothing when the restored account equals the current
                            // one, for example when no session was stored and nobody is signed in.
                            if (account != m_account)
                                setAccount(account);
                        });
}

QFuture<void> EmbeddedStore::signInWithEmailAndPassword(const QString &email, const QString &password)
{
    return submit<void>(
        [email, password](StoreWorker &worker) {
            const Account account = worker.accounts().verify(email, password);
            // Reached only when verify() has returned an account. Both steps share one job, so no
            // other job of this store runs between them.
            worker.sessions().begin(account);
            return account;
        },
        [this](const Account &account) { setAccount(account); });
}

QFuture<OptionalAccount> EmbeddedStore::createUserWithEmailAndPassword(const QString &email,
                                                                      const QString &password)
{
    return submit<OptionalAccount>(
        [email, password](StoreWorker &worker) {
            const Account account = worker.accounts().create(email, password);
            worker.sessions().begin(account);
            return account;
        },
        [this](const Account &account) {
            // Comes before the future gets its value, so a caller that waits for it already finds
            // the new account in currentAccount().
            setAccount(account);
            return OptionalAccount(account);
        });
}

QFuture<void> EmbeddedStore::signOut()
{
    // The stored session ends first; until the outcome is back, checks still go by the old
    // account.
    return submit<void>([](StoreWorker &worker) { worker.sessions().end(); },
                        [this] { setAccount(std::nullopt); });
}

OptionalAccount EmbeddedStore::currentAccount() const
{
    return m_account;
}

Stream<OptionalAccount> EmbeddedStore::authStateChanges()
{
    QPointer<EmbeddedStore> self(this);
    return Stream<OptionalAccount>([self](const Sink<OptionalAccount> &sink) {
        if (!self)
            return Subscription();
        const quint64 id = ++self->m_nextId;
        // Registered at once, so a sign-in that completes before the queued first report still
        // reaches this listener.
        self->m_authListeners.insert(id, std::make_shared<AuthListener>(AuthListener{sink, false}));
        QMetaObject::invokeMethod(
            self.data(),
            [self, id] {
                const std::shared_ptr<AuthListener> listener = self->m_authListeners.value(id);
                // If the listener subscribes while signed out and a sign-in completes before this
                // turn, setAccount() has already sent the account and set reported, so nothing is
                // sent twice. A cancelled listener is no longer found.
                if (listener && !listener->reported) {
                    listener->reported = true;
                    listener->sink.value(self->m_account);
                }
            },
            Qt::QueuedConnection);
        return Subscription([self, id] {
            if (self)
                self->m_authListeners.remove(id);
        });
    });
}

void EmbeddedStore::setAccount(const OptionalAccount &account)
{
    // Assigned before the listeners run, so one that calls currentAccount() or starts an operation
    // gets the new state.
    m_account = account;
    // A copy, because a listener may subscribe or cancel during the loop and so change
    // m_authListeners.
    const auto listeners = m_authListeners.values();
    for (const std::shared_ptr<AuthListener> &listener : listeners) {
        listener->reported = true;
        listener->sink.value(m_account);
    }
    endUnauthorisedWatches();
}

// --- Documents --------------------------------------------------------------

QFuture<DocumentSnapshot> EmbeddedStore::getDocument(const QString &path)
{
    return guarded<DocumentSnapshot>(path, Access::Read, [this, &path] {
        return submit<DocumentSnapshot>([path](StoreWorker &worker) { return worker.readDocument(path); });
    });
}

QFuture<void> EmbeddedStore::setDocument(const QString &path, const ValueMap &data)
{
    return guarded<void>(path, Access::Write, [this, &path, &data] {
        // The op has no expectedVersion, so it applies whatever the document held before: of two
        // such writes, the later one stands.
        return submit<void>([op = WriteOp::set(path, data)](StoreWorker &worker) { worker.commit({op}); });
    });
}

QFuture<void> EmbeddedStore::updateDocument(const QString &path, const ValueMap &fields)
{
    return guarded<void>(path, Access::Write, [this, &path, &fields] {
        return submit<void>([op = WriteOp::update(path, fields)](StoreWorker &worker) { worker.commit({op}); });
    });
}

QFuture<void> EmbeddedStore::runTransaction(const QString &path, TransactionUpdate update, QDeadlineTimer retryUntil,
                                            TransactionMode mode)
{
    return guarded<void>(path, Access::Write, [this, &path, &update, retryUntil, mode] {
        if (!isOpen())
            return failed<void>(storeClosed());
        // Moves from runTransaction()'s own parameter through the reference, which works because
        // the body runs at most once.
        return startTransaction(path, std::move(update), retryUntil, mode);
    });
}

// --- Live queries -------------------------------------------------------------

Stream<DocumentSnapshot> EmbeddedStore::watchDocument(const QString &path)
{
    QPointer<EmbeddedStore> self(this);
    return Stream<DocumentSnapshot>([self, path](const Sink<DocumentSnapshot> &sink) {
        const auto onError = [sink](const Failure &failure) { sink.error(failure); };
        if (!self) {
            // With the store gone there is no object of its own to queue on, so the application
            // object carries the error to a later turn.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [onError] { onError(storeClosed()); }, Qt::QueuedConnection);
            return Subscription();
        }
        return self->startWatch(
            WatchQuery{WatchQuery::Kind::Document, path, std::nullopt},
            [sink](const WatchResult &result) { sink.value(std::get<DocumentSnapshot>(result)); }, onError);
    });
}

Stream<QuerySnapshot> EmbeddedStore::watchCollection(const QString &path, std::optional<OrderBy> orderBy)
{
    QPointer<EmbeddedStore> self(this);
    return Stream<QuerySnapshot>([self, path, orderBy](const Sink<QuerySnapshot> &sink) {
        const auto onError = [sink](const Failure &failure) { sink.error(failure); };
        if (!self) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [onError] { onError(storeClosed()); }, Qt::QueuedConnection);
            return Subscription();
        }
        return self->startWatch(
            WatchQuery{WatchQuery::Kind::Collection, path, orderBy},
            [sink](const WatchResult &result) { sink.value(std::get<QuerySnapshot>(result)); }, onError);
    });
}

Subscription EmbeddedStore::startWatch(const WatchQuery &query, std::function<void(const WatchResult &)> onResult,
                                       std::function<void(const Failure &)> onError)
{
    std::optional<Failure> refused = refusal(query.kind, query.path, Access::Read);
    if (!refused && !isOpen())
        refused = storeClosed();
    if (refused) {
        // Reported on a later turn, as every stream event is; the listener's
        // own cancellation still stops it.
        QMetaObject::invokeMethod(
            this, [onError, failure = *refused] { onError(failure); }, Qt::QueuedConnection);
        return Subscription();
    }

    const quint64 id = ++m_nextId;
    // The entry must exist before any result for this id is delivered, or deliverWatchResult()
    // would drop it.
    m_watches.insert(id, std::make_shared<Watch>(Watch{query, std::move(onResult), std::move(onError)}));
    m_thread->post([id, query](StoreWorker &worker) { worker.addWatch(id, query); });
    QPointer<EmbeddedStore> self(this);
    return Subscription([self, id] {
        if (self)
            self->stopWatch(id);
    });
}

void EmbeddedStore::stopWatch(quint64 id)
{
    // remove() is true only for an entry that was still there, so cancelling twice posts a single
    // removeWatch().
    if (m_watches.remove(id) && isOpen())
        m_thread->post([id](StoreWorker &worker) { worker.removeWatch(id); });
}

void EmbeddedStore::deliverWatchResult(quint64 id, const WatchResult &result)
{
    const std::shared_ptr<Watch> watch = m_watches.value(id);
    // The watch was cancelled after the worker had queued this result.
    if (!watch)
        return;
    // Checked again at each delivery, since the result may have been queued under an earlier
    // account.
    if (const std::optional<Failure> refused = refusal(watch->query.kind, watch->query.path, Access::Read)) {
        // Stopped before the error is reported, so the error is the last event the listener gets.
        stopWatch(id);
        watch->onError(*refused);
        return;
    }
    watch->onResult(result);
}

void EmbeddedStore::deliverWatchFailure(quint64 id, const Failure &failure)
{
    // take() removes the entry, so the failure ends the watch and a later cancellation finds
    // nothing to stop.
    const std::shared_ptr<Watch> watch = m_watches.take(id);
    if (watch)
        watch->onError(failure);
}

void EmbeddedStore::endUnauthorisedWatches()
{
    // Ids are collected first because stopWatch() and the error callbacks change m_watches, which
    // would invalidate the iterator.
    QList<quint64> ended;
    for (auto it = m_watches.cbegin(); it != m_watches.cend(); ++it) {
        if (refusal(it.value()->query.kind, it.value()->query.path, Access::Read))
            ended << it.key();
    }
    for (quint64 id : ended) {
        const std::shared_ptr<Watch> watch = m_watches.value(id);
        if (!watch)
            continue;  // cancelled by an earlier listener meanwhile
        stopWatch(id);
        // startWatch() has already accepted the path, so what is refused here is access.
        watch->onError(access::denied());
    }
}

}  // namespace velnora
