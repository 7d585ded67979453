#include "backend/embedded/embedded_store.h"

#include <QDir>

#include "backend/embedded/access_rules.h"
#include "backend/embedded/account_store.h"
#include "backend/embedded/document_database.h"
#include "backend/embedded/secrets.h"
#include "backend/document_path.h"
#include "backend/embedded/session_store.h"
#include "backend/embedded/store_worker.h"

#include <QPointer>
#include <QPromise>
#include <QSemaphore>
#include <QThread>

namespace velnora {

namespace {

// The result of a job run on the worker: its value or its failure.
template <class R>
struct Outcome {
    using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    std::optional<Stored> value;
    std::optional<Failure> failure;
};

template <class R, class Job>
Outcome<R> runJob(Job &job, StoreWorker &worker)
{
    Outcome<R> out;
    try {
        if constexpr (std::is_void_v<R>) {
            job(worker);
            out.value.emplace();
        } else {
            out.value.emplace(job(worker));
        }
    } catch (...) {
        out.failure = failureFrom(std::current_exception());
    }
    return out;
}

Failure invalidPath(const QString &what, const QString &path)
{
    return Failure::backend(errc::InvalidArgument, QStringLiteral("Invalid %1 path: \"%2\"").arg(what, path));
}

Failure storeClosed()
{
    return Failure::backend(errc::Unavailable, QStringLiteral("The local store has been closed."));
}

Failure databaseFault(const QString &error)
{
    return Failure::backend(errc::Internal, error);
}

// Commits ops and brings live queries up to date. Returns Committed or
// Conflict; every other outcome throws.
DocumentDatabase::WriteStatus commit(StoreWorker &worker, const QList<WriteOp> &ops)
{
    QString error;
    const DocumentDatabase::WriteStatus status = worker.database().write(ops, &error);
    worker.refreshWatches();
    switch (status) {
    case DocumentDatabase::WriteStatus::Committed:
    case DocumentDatabase::WriteStatus::Conflict:
        return status;
    case DocumentDatabase::WriteStatus::NotFound:
        throw Failure::backend(errc::NotFound, error);
    case DocumentDatabase::WriteStatus::Failed:
        break;
    }
    throw databaseFault(error);
}

template <class T>
void settleFailure(QPromise<T> &promise, const Failure &failure)
{
    promise.setException(failure);
    promise.finish();
}

}  // namespace

// Runs the worker for the lifetime of the thread: it is made and destroyed
// on the thread itself, together with its database connection and timers.
class EmbeddedStore::WorkerThread : public QThread {
public:
    WorkerThread(QString directory, StoreWorker::Listeners listeners)
        : m_directory(std::move(directory)), m_listeners(std::move(listeners))
    {
        setObjectName(QStringLiteral("velnora-store"));
    }

    StoreWorker *startWorker()
    {
        start();
        m_ready.acquire();
        return m_worker;
    }

protected:
    void run() override
    {
        StoreWorker worker(m_directory, m_listeners);
        m_worker = &worker;
        m_ready.release();
        exec();
    }

private:
    QString m_directory;
    StoreWorker::Listeners m_listeners;
    QSemaphore m_ready;
    StoreWorker *m_worker = nullptr;
};

struct EmbeddedStore::Watch {
    WatchQuery query;
    std::function<void(const WatchResult &)> onResult;
    std::function<void(const Failure &)> onError;
};

struct EmbeddedStore::AuthListener {
    Sink<OptionalAccount> sink;
    bool reported = false;
};

struct EmbeddedStore::Transaction {
    QString path;
    TransactionUpdate update;
    std::shared_ptr<QPromise<void>> promise;
    quint64 id = 0;
    int attempts = 0;
};

EmbeddedStore::EmbeddedStore(QObject *parent) : EmbeddedStore(DocumentDatabase::defaultDirectory(), parent) {}

EmbeddedStore::EmbeddedStore(const QString &directory, QObject *parent) : Backend(parent), m_directory(directory)
{
    secrets::ensureSodium();
    // The worker calls these on its thread while this object is alive: the
    // destructor stops the thread before anything else is torn down.
    StoreWorker::Listeners listeners{
        [this](quint64 id, const WatchResult &result) {
            QMetaObject::invokeMethod(
                this, [this, id, result] { deliverWatchResult(id, result); }, Qt::QueuedConnection);
        },
        [this](quint64 id, const Failure &failure) {
            QMetaObject::invokeMethod(
                this, [this, id, failure] { deliverWatchFailure(id, failure); }, Qt::QueuedConnection);
        },
    };
    m_thread = std::make_unique<WorkerThread>(directory, std::move(listeners));
    m_worker = m_thread->startWorker();
}

EmbeddedStore::~EmbeddedStore()
{
    // Jobs still queued on the worker are dropped; the one running finishes.
    m_thread->quit();
    m_thread->wait();
    m_worker = nullptr;
    const auto pending = std::exchange(m_pending, {});
    for (const auto &fail : pending)
        fail(storeClosed());
    m_transactions.clear();
    m_watches.clear();
    m_authListeners.clear();
}

// --- Plumbing ---------------------------------------------------------------

template <class T>
std::shared_ptr<QPromise<T>> EmbeddedStore::addPending(quint64 *id)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    *id = ++m_nextId;
    m_pending.insert(*id, [promise](const Failure &failure) { settleFailure(*promise, failure); });
    return promise;
}

template <class T>
QFuture<T> EmbeddedStore::failed(const Failure &failure)
{
    if (!m_worker) {
        QPromise<T> promise;
        promise.start();
        settleFailure(promise, failure);
        return promise.future();
    }
    quint64 id = 0;
    auto promise = addPending<T>(&id);
    QMetaObject::invokeMethod(
        this,
        [this, id, promise, failure] {
            if (m_pending.remove(id))
                settleFailure(*promise, failure);
        },
        Qt::QueuedConnection);
    return promise->future();
}

template <class Job>
void EmbeddedStore::post(Job job)
{
    StoreWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, job = std::move(job)]() mutable { job(*worker); }, Qt::QueuedConnection);
}

template <class T, class Job, class Finish>
QFuture<T> EmbeddedStore::submit(Job job, Finish finish)
{
    using R = std::invoke_result_t<Job &, StoreWorker &>;
    if (!m_worker)
        return failed<T>(storeClosed());
    quint64 id = 0;
    auto promise = addPending<T>(&id);
    post([this, id, promise, job = std::move(job), finish = std::move(finish)](StoreWorker &worker) mutable {
        Outcome<R> outcome = runJob<R>(job, worker);
        QMetaObject::invokeMethod(
            this,
            [this, id, promise, finish, outcome = std::move(outcome)]() mutable {
                if (!m_pending.remove(id))
                    return;
                if (outcome.failure) {
                    settleFailure(*promise, *outcome.failure);
                    return;
                }
                try {
                    if constexpr (std::is_void_v<T>) {
                        if constexpr (std::is_void_v<R>)
                            finish();
                        else
                            finish(std::move(*outcome.value));
                    } else {
                        if constexpr (std::is_void_v<R>)
                            promise->addResult(finish());
                        else
                            promise->addResult(finish(std::move(*outcome.value)));
                    }
                    promise->finish();
                } catch (...) {
                    settleFailure(*promise, failureFrom(std::current_exception()));
                }
            },
            Qt::QueuedConnection);
    });
    return promise->future();
}

template <class T, class Job>
QFuture<T> EmbeddedStore::submit(Job job)
{
    using R = std::invoke_result_t<Job &, StoreWorker &>;
    if constexpr (std::is_void_v<R>)
        return submit<T>(std::move(job), [] {});
    else
        return submit<T>(std::move(job), [](R value) { return value; });
}

// --- Accounts ---------------------------------------------------------------

QString EmbeddedStore::describe() const
{
    return QStringLiteral("embedded store, database %1")
        .arg(QDir::toNativeSeparators(QDir(m_directory).filePath(DocumentDatabase::fileName())));
}

QFuture<void> EmbeddedStore::initialize()
{
    return submit<void>([](StoreWorker &worker) { return worker.sessions().restore(); },
                        [this](const OptionalAccount &account) {
                            if (account != m_account)
                                setAccount(account);
                        });
}

QFuture<void> EmbeddedStore::signInWithEmailAndPassword(const QString &email, const QString &password)
{
    return submit<void>(
        [email, password](StoreWorker &worker) {
            const Account account = worker.accounts().verify(email, password);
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
            setAccount(account);
            return OptionalAccount(account);
        });
}

QFuture<void> EmbeddedStore::signOut()
{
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
        self->m_authListeners.insert(id, std::make_shared<AuthListener>(AuthListener{sink, false}));
        QMetaObject::invokeMethod(
            self.data(),
            [self, id] {
                const std::shared_ptr<AuthListener> listener = self->m_authListeners.value(id);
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
    m_account = account;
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
    if (!docpath::isValidDocument(path))
        return failed<DocumentSnapshot>(invalidPath(QStringLiteral("document"), path));
    if (!access::canRead(path, m_account))
        return failed<DocumentSnapshot>(access::denied());
    return submit<DocumentSnapshot>([path](StoreWorker &worker) {
        QString error;
        std::optional<DocumentSnapshot> snap = worker.database().readDocument(path, &error);
        if (!snap)
            throw databaseFault(error);
        return *snap;
    });
}

QFuture<void> EmbeddedStore::setDocument(const QString &path, const ValueMap &data)
{
    if (!docpath::isValidDocument(path))
        return failed<void>(invalidPath(QStringLiteral("document"), path));
    if (!access::canWrite(path, m_account))
        return failed<void>(access::denied());
    return submit<void>([op = WriteOp::set(path, data)](StoreWorker &worker) { commit(worker, {op}); });
}

QFuture<void> EmbeddedStore::updateDocument(const QString &path, const ValueMap &fields)
{
    if (!docpath::isValidDocument(path))
        return failed<void>(invalidPath(QStringLiteral("document"), path));
    if (!access::canWrite(path, m_account))
        return failed<void>(access::denied());
    return submit<void>([op = WriteOp::update(path, fields)](StoreWorker &worker) { commit(worker, {op}); });
}

QFuture<void> EmbeddedStore::runTransaction(const QString &path, TransactionUpdate update)
{
    if (!docpath::isValidDocument(path))
        return failed<void>(invalidPath(QStringLiteral("document"), path));
    if (!access::canWrite(path, m_account))
        return failed<void>(access::denied());
    if (!m_worker)
        return failed<void>(storeClosed());
    auto tx = std::make_shared<Transaction>();
    tx->path = path;
    tx->update = std::move(update);
    tx->promise = addPending<void>(&tx->id);
    m_transactions.insert(tx->id, tx);
    attemptTransaction(tx->id);
    return tx->promise->future();
}

void EmbeddedStore::finishTransaction(quint64 id, const std::optional<Failure> &failure)
{
    const std::shared_ptr<Transaction> tx = m_transactions.take(id);
    if (!tx || !m_pending.remove(id))
        return;
    if (failure)
        settleFailure(*tx->promise, *failure);
    else
        tx->promise->finish();
}

// One attempt: read the document with its version on the worker, compute
// the change here, then commit on the worker only if the version is still
// the same. Only the transaction's id travels to the worker; the update
// function and the promise stay on this thread.
void EmbeddedStore::attemptTransaction(quint64 id)
{
    const std::shared_ptr<Transaction> tx = m_transactions.value(id);
    if (!tx)
        return;
    ++tx->attempts;

    auto onCommitted = [this, id](const Outcome<DocumentDatabase::WriteStatus> &outcome) {
        const std::shared_ptr<Transaction> tx = m_transactions.value(id);
        if (!tx)
            return;
        if (outcome.failure)
            return finishTransaction(id, outcome.failure);
        if (*outcome.value == DocumentDatabase::WriteStatus::Committed)
            return finishTransaction(id, std::nullopt);
        if (tx->attempts >= kMaxTransactionAttempts)
            return finishTransaction(
                id, Failure::backend(errc::Aborted, QStringLiteral("Transaction failed after %1 attempts: %2 kept changing.")
                                                        .arg(kMaxTransactionAttempts)
                                                        .arg(tx->path)));
        attemptTransaction(id);
    };

    auto onRead = [this, id, onCommitted](const Outcome<std::pair<DocumentSnapshot, qint64>> &read) {
        const std::shared_ptr<Transaction> tx = m_transactions.value(id);
        if (!tx)
            return;
        if (read.failure)
            return finishTransaction(id, read.failure);
        // The account may have changed while the read was under way.
        if (!access::canWrite(tx->path, m_account))
            return finishTransaction(id, access::denied());
        std::optional<ValueMap> fields;
        try {
            fields = tx->update(read.value->first);
        } catch (...) {
            return finishTransaction(id, failureFrom(std::current_exception()));
        }
        if (!fields)
            return finishTransaction(id, std::nullopt);
        // The update function itself may have changed the sign-in state.
        if (!m_worker || !access::canWrite(tx->path, m_account))
            return finishTransaction(id, m_worker ? access::denied() : storeClosed());
        WriteOp op = WriteOp::update(tx->path, *fields);
        op.expectedVersion = read.value->second;
        post([this, op, onCommitted](StoreWorker &worker) {
            auto job = [&op](StoreWorker &w) { return commit(w, {op}); };
            Outcome<DocumentDatabase::WriteStatus> outcome = runJob<DocumentDatabase::WriteStatus>(job, worker);
            QMetaObject::invokeMethod(
                this, [onCommitted, outcome] { onCommitted(outcome); }, Qt::QueuedConnection);
        });
    };

    post([this, path = tx->path, onRead](StoreWorker &worker) {
        auto job = [&path](StoreWorker &w) {
            qint64 version = 0;
            QString error;
            std::optional<DocumentSnapshot> snap = w.database().readVersioned(path, &version, &error);
            if (!snap)
                throw databaseFault(error);
            return std::make_pair(*snap, version);
        };
        auto outcome = runJob<std::pair<DocumentSnapshot, qint64>>(job, worker);
        QMetaObject::invokeMethod(
            this, [onRead, outcome] { onRead(outcome); }, Qt::QueuedConnection);
    });
}

// --- Live queries -------------------------------------------------------------

Stream<DocumentSnapshot> EmbeddedStore::watchDocument(const QString &path)
{
    QPointer<EmbeddedStore> self(this);
    return Stream<DocumentSnapshot>([self, path](const Sink<DocumentSnapshot> &sink) {
        const auto onError = [sink](const Failure &failure) { sink.error(failure); };
        if (!self) {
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
    const bool isDocument = query.kind == WatchQuery::Kind::Document;
    std::optional<Failure> refusal;
    if (isDocument ? !docpath::isValidDocument(query.path) : !docpath::isValidCollection(query.path))
        refusal = invalidPath(isDocument ? QStringLiteral("document") : QStringLiteral("collection"), query.path);
    else if (!access::canRead(query.path, m_account))
        refusal = access::denied();
    else if (!m_worker)
        refusal = storeClosed();
    if (refusal) {
        // Reported on a later turn, as every stream event is; the listener's
        // own cancellation still stops it.
        QMetaObject::invokeMethod(
            this, [onError, failure = *refusal] { onError(failure); }, Qt::QueuedConnection);
        return Subscription();
    }

    const quint64 id = ++m_nextId;
    m_watches.insert(id, std::make_shared<Watch>(Watch{query, std::move(onResult), std::move(onError)}));
    post([id, query](StoreWorker &worker) { worker.addWatch(id, query); });
    QPointer<EmbeddedStore> self(this);
    return Subscription([self, id] {
        if (self)
            self->stopWatch(id);
    });
}

void EmbeddedStore::stopWatch(quint64 id)
{
    if (m_watches.remove(id) && m_worker)
        post([id](StoreWorker &worker) { worker.removeWatch(id); });
}

void EmbeddedStore::deliverWatchResult(quint64 id, const WatchResult &result)
{
    const std::shared_ptr<Watch> watch = m_watches.value(id);
    if (!watch)
        return;
    if (!access::canRead(watch->query.path, m_account)) {
        stopWatch(id);
        watch->onError(access::denied());
        return;
    }
    watch->onResult(result);
}

void EmbeddedStore::deliverWatchFailure(quint64 id, const Failure &failure)
{
    const std::shared_ptr<Watch> watch = m_watches.take(id);
    if (watch)
        watch->onError(failure);
}

void EmbeddedStore::endUnauthorisedWatches()
{
    QList<quint64> ended;
    for (auto it = m_watches.cbegin(); it != m_watches.cend(); ++it) {
        if (!access::canRead(it.value()->query.path, m_account))
            ended << it.key();
    }
    for (quint64 id : ended) {
        const std::shared_ptr<Watch> watch = m_watches.value(id);
        if (!watch)
            continue;  // cancelled by an earlier listener meanwhile
        stopWatch(id);
        watch->onError(access::denied());
    }
}

}  // namespace velnora
