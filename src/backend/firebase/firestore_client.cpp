#include "backend/firebase/firestore_client.h"

#include "backend/firebase/document_cache.h"
#include "backend/firebase/firestore_call_scope.h"
#include "backend/firebase/firestore_calls.h"
#include "backend/firebase/firestore_status.h"
#include "backend/firebase/firestore_watch.h"
#include "backend/document_path.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QPointer>
#include <QTimer>

namespace velnora::firebase {

namespace {

Failure invalidPath(const QString &what, const QString &path)
{
    return Failure::backend(errc::InvalidArgument, QStringLiteral("Invalid %1 path: \"%2\"").arg(what, path));
}

}  // namespace

struct FirestoreClient::Transaction {
    QString path;
    TransactionUpdate update;
    std::shared_ptr<QPromise<void>> promise;
    quint64 id = 0;
    int attempts = 0;
    // Once this has passed, an abort ends the transaction.
    QDeadlineTimer retryUntil;
    TransactionMode mode = TransactionMode::UpdateOnly;
    // The current attempt commits the creation of a missing document.
    bool creating = false;
    // The transaction an abort ended, named when the next one begins.
    std::string previous;
    QString uid;
};

FirestoreClient::FirestoreClient(const FirebaseEndpoints &endpoints, IdTokenSource tokens, DocumentCache *cache,
                                 QObject *parent)
    : QObject(parent), m_connection(std::make_shared<FirestoreConnection>(endpoints)),
      m_tokens(std::move(tokens)), m_cache(cache), m_calls(std::make_unique<CallRegistry>())
{
    if (!m_tokens)
        m_tokens = [](bool) { return QtFuture::makeReadyFuture(QString()); };
    m_pool.setObjectName(QStringLiteral("velnora-firestore"));
    m_pool.setMaxThreadCount(kMaxConcurrentCalls);
    watchNetwork();
}

// Where the platform tells when the network comes back, watches waiting to
// retry go at once instead of at the end of their wait.
void FirestoreClient::watchNetwork()
{
    if (!QNetworkInformation::instance()
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation *network = QNetworkInformation::instance();
    connect(network, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                if (reachability == QNetworkInformation::Reachability::Online)
                    retryNow();
            });
}

void FirestoreClient::retryNow()
{
    for (FirestoreWatch *watch : std::as_const(m_watches))
        watch->retryNow();
}

// Reachable once the last call and every watch got through.
void FirestoreClient::updateReachable()
{
    bool reachable = !m_callsCutOff;
    for (FirestoreWatch *watch : std::as_const(m_watches))
        reachable = reachable && !watch->isCutOff();
    if (reachable == m_reachable)
        return;
    m_reachable = reachable;
    emit reachableChanged(reachable);
}

FirestoreClient::~FirestoreClient()
{
    // Stopped here, before the calls are cancelled; deleted with their parent.
    for (FirestoreWatch *watch : std::as_const(m_watches))
        watch->stop();
    m_watches.clear();
    m_calls->close();
    m_pool.waitForDone();
    m_pending.failAll(clientClosed());
}

// --- Calls on the pool ------------------------------------------------------

template <class R>
void FirestoreClient::call(Job<R> job, Done<R> done, bool refreshedToken)
{
    auto retryOrDone = [this, job, done, refreshedToken](const Outcome<R> &result) {
        if (result.failure && result.failure->code() == errc::Unauthenticated && !refreshedToken) {
            call<R>(job, done, true);
            return;
        }
        const bool cutOff = result.failure && isUnreachable(*result.failure);
        const bool through = m_callsCutOff && !cutOff;
        m_callsCutOff = cutOff;
        updateReachable();
        // The service answers again: watches waiting to retry need not wait.
        if (through)
            retryNow();
        done(result);
    };
    m_tokens(refreshedToken)
        .then(this,
              [this, job, done, retryOrDone](QFuture<QString> token) {
                  QString idToken;
                  try {
                      idToken = token.result();
                  } catch (...) {
                      done(Outcome<R>{std::nullopt, failureFrom(std::current_exception())});
                      return;
                  }
                  runOnPool<R>(idToken, job, retryOrDone);
              })
        .onCanceled(this, [done] {
            done(Outcome<R>{std::nullopt,
                            Failure::backend(errc::Unavailable, QStringLiteral("No ID token for the call."))});
        });
}

template <class R>
void FirestoreClient::runOnPool(const QString &token, Job<R> job, Done<R> done)
{
    // The client cancels the calls and waits for the pool before it goes,
    // so it is alive while a job runs.
    m_pool.start([this, connection = m_connection, registry = m_calls.get(), token, job, done]() mutable {
        Outcome<R> result;
        {
            CallScope scope(*connection, token, *registry, kCallDeadline);
            result = runJob<R>(job, scope);
        }
        m_pending.deliver(std::move(result), done);
    });
}

// --- One-time operations ------------------------------------------------------

QFuture<DocumentSnapshot> FirestoreClient::getDocument(const QString &path)
{
    if (!docpath::isValidDocument(path))
        return m_pending.failLater<DocumentSnapshot>(invalidPath(QStringLiteral("document"), path));
    quint64 id = 0;
    auto promise = m_pending.add<DocumentSnapshot>(&id);
    const QString uid = m_cache ? m_cache->account() : QString();
    call<DocumentSnapshot>(
        [path](CallScope &scope) { return calls::getDocument(scope.connection(), scope.context(), path); },
        [this, id, promise, path, uid](const Outcome<DocumentSnapshot> &result) {
            if (!m_pending.contains(id))
                return;
            if (result.value) {
                if (m_cache)
                    m_cache->put(uid, *result.value);
                m_pending.take(id);
                promise->addResult(*result.value);
                promise->finish();
                return;
            }
            const Failure failure = *result.failure;
            if (!m_cache || !isUnreachable(failure)) {
                m_pending.take(id);
                settleFailure(*promise, failure);
                return;
            }
            m_cache->lookup(path).then(this, [this, id, promise, failure](const std::optional<DocumentSnapshot> &kept) {
                if (!m_pending.take(id))
                    return;
                // Only a document kept as it was is served without the
                // service: "missing" from an old read may no longer hold, and
                // a caller would create what another device has written since.
                if (!kept || !kept->exists)
                    return settleFailure(*promise, failure);
                promise->addResult(*kept);
                promise->finish();
            });
        });
    return promise->future();
}

QFuture<void> FirestoreClient::setDocument(const QString &path, const ValueMap &data)
{
    if (!docpath::isValidDocument(path))
        return m_pending.failLater<void>(invalidPath(QStringLiteral("document"), path));
    return commitWrite(calls::setWrite(*m_connection, path, data), [this, path, data](const QString &uid) {
        m_cache->put(uid, DocumentSnapshot{path, docpath::lastSegment(path), true, data});
    });
}

QFuture<void> FirestoreClient::updateDocument(const QString &path, const ValueMap &fields)
{
    if (!docpath::isValidDocument(path))
        return m_pending.failLater<void>(invalidPath(QStringLiteral("document"), path));
    return commitWrite(calls::updateWrite(*m_connection, path, fields),
                       [this, path, fields](const QString &uid) { m_cache->merge(uid, path, fields); });
}

QFuture<void> FirestoreClient::commitWrite(const google::firestore::v1::Write &write,
                                           std::function<void(const QString &uid)> remember)
{
    quint64 id = 0;
    auto promise = m_pending.add<void>(&id);
    // The account the write was made for: the cache keeps it under that one
    // even when another account has signed in by the time it lands.
    const QString uid = m_cache ? m_cache->account() : QString();
    call<bool>(
        [write](CallScope &scope) {
            calls::commit(scope.connection(), scope.context(), write);
            return true;
        },
        [this, id, promise, uid, remember = std::move(remember)](const Outcome<bool> &result) {
            if (!m_pending.take(id))
                return;
            if (result.failure)
                return settleFailure(*promise, *result.failure);
            if (m_cache)
                remember(uid);
            promise->finish();
        });
    return promise->future();
}

// --- Transactions -------------------------------------------------------------

QFuture<void> FirestoreClient::runTransaction(const QString &path, TransactionUpdate update,
                                              QDeadlineTimer retryUntil, TransactionMode mode)
{
    if (!docpath::isValidDocument(path))
        return m_pending.failLater<void>(invalidPath(QStringLiteral("document"), path));
    auto tx = std::make_shared<Transaction>();
    tx->path = path;
    tx->update = std::move(update);
    tx->retryUntil = retryUntil;
    tx->mode = mode;
    tx->promise = m_pending.add<void>(&tx->id);
    tx->uid = m_cache ? m_cache->account() : QString();
    attemptTransaction(tx);
    return tx->promise->future();
}

void FirestoreClient::finishTransaction(const std::shared_ptr<Transaction> &tx, const std::optional<Failure> &failure)
{
    if (!m_pending.take(tx->id))
        return;
    if (failure)
        settleFailure(*tx->promise, *failure);
    else
        tx->promise->finish();
}

// One attempt: begin, read the document within the transaction, compute
// the change here on the owning thread, then commit it within the
// transaction. The store aborts the commit when another write got in
// between; the attempt then starts over on the fresh document.
void FirestoreClient::attemptTransaction(const std::shared_ptr<Transaction> &tx)
{
    ++tx->attempts;
    tx->creating = false;
    using Read = std::pair<std::string, DocumentSnapshot>;

    auto retryOrFail = [this, tx](const Failure &failure) {
        // A creation refused because the document exists now met another
        // writer as much as an abort did.
        const bool conflict =
            failure.code() == errc::Aborted || (tx->creating && failure.code() == errc::AlreadyExists);
        if (!conflict)
            return finishTransaction(tx, failure);
        if (tx->retryUntil.hasExpired())
            return finishTransaction(tx, failure.code() == errc::Aborted
                                             ? failure
                                             : Failure::backend(errc::Aborted, failure.message()));
        // Another writer got in between: begin again after a short wait.
        QTimer::singleShot(kTransactionBackoff.delayAfter(tx->attempts), this, [this, tx] {
            if (m_pending.contains(tx->id))
                attemptTransaction(tx);
        });
    };

    auto onCommitted = [this, tx, retryOrFail](const Outcome<bool> &result) {
        if (!m_pending.contains(tx->id))
            return;
        if (result.failure)
            return retryOrFail(*result.failure);
        finishTransaction(tx, std::nullopt);
    };

    auto onRead = [this, tx, retryOrFail, onCommitted](const Outcome<Read> &read) {
        if (!m_pending.contains(tx->id))
            return;
        if (read.failure)
            return retryOrFail(*read.failure);
        const auto &[transaction, snapshot] = *read.value;
        tx->previous = transaction;
        if (m_cache)
            m_cache->put(tx->uid, snapshot);
        std::optional<ValueMap> fields;
        try {
            fields = tx->update(snapshot);
        } catch (...) {
            rollback(transaction);
            return finishTransaction(tx, failureFrom(std::current_exception()));
        }
        if (!m_pending.contains(tx->id))
            return;
        if (!fields) {
            rollback(transaction);
            return finishTransaction(tx, std::nullopt);
        }
        tx->creating = !snapshot.exists && tx->mode == TransactionMode::CreateIfMissing;
        const google::firestore::v1::Write write = tx->creating
            ? calls::createWrite(*m_connection, tx->path, *fields)
            : calls::updateWrite(*m_connection, tx->path, *fields);
        call<bool>(
            [write, transaction = transaction](CallScope &scope) {
                calls::commit(scope.connection(), scope.context(), write, transaction);
                return true;
            },
            onCommitted);
    };

    call<Read>(
        [path = tx->path, retrying = tx->previous](CallScope &scope) {
            const std::string transaction =
                calls::beginTransaction(scope.connection(), scope.context(), retrying);
            return Read(transaction, calls::getDocument(scope.connection(), scope.context(), path, transaction));
        },
        onRead);
}

// Releases a transaction that writes nothing; its outcome does not matter
// (the service also ends it by itself after a while).
void FirestoreClient::rollback(const std::string &transaction)
{
    call<bool>(
        [transaction](CallScope &scope) {
            calls::rollback(scope.connection(), scope.context(), transaction);
            return true;
        },
        [](const Outcome<bool> &) {});
}

// --- Watches ------------------------------------------------------------------

Stream<DocumentSnapshot> FirestoreClient::watchDocument(const QString &path)
{
    QPointer<FirestoreClient> self(this);
    return Stream<DocumentSnapshot>([self, path](const Sink<DocumentSnapshot> &sink) {
        if (!self || !docpath::isValidDocument(path)) {
            const Failure failure = self ? invalidPath(QStringLiteral("document"), path) : clientClosed();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [sink, failure] { sink.error(failure); }, Qt::QueuedConnection);
            return Subscription();
        }
        return self->addWatch(FirestoreWatch::forDocument(self->m_connection, self->m_tokens, self->m_cache, path,
                                                          sink, self));
    });
}

Stream<QuerySnapshot> FirestoreClient::watchCollection(const QString &path, std::optional<OrderBy> orderBy)
{
    QPointer<FirestoreClient> self(this);
    return Stream<QuerySnapshot>([self, path, orderBy](const Sink<QuerySnapshot> &sink) {
        if (!self || !docpath::isValidCollection(path)) {
            const Failure failure = self ? invalidPath(QStringLiteral("collection"), path) : clientClosed();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [sink, failure] { sink.error(failure); }, Qt::QueuedConnection);
            return Subscription();
        }
        return self->addWatch(FirestoreWatch::forCollection(self->m_connection, self->m_tokens, self->m_cache,
                                                            path, orderBy, sink, self));
    });
}

Subscription FirestoreClient::addWatch(FirestoreWatch *watch)
{
    const quint64 id = ++m_nextWatchId;
    m_watches.insert(id, watch);
    connect(watch, &FirestoreWatch::cutOffChanged, this, [this](bool cutOff) {
        updateReachable();
        // One watch got through: the others waiting to retry go now.
        if (!cutOff)
            retryNow();
    });
    QPointer<FirestoreClient> self(this);
    watch->start();
    return Subscription([self, id] {
        if (!self)
            return;
        // The listener may cancel from inside one of the watch's own events,
        // so the watch stops now and goes on a later turn.
        if (FirestoreWatch *watch = self->m_watches.take(id)) {
            watch->stop();
            watch->deleteLater();
            self->updateReachable();
        }
    });
}

void FirestoreClient::credentialsChanged()
{
    for (FirestoreWatch *watch : std::as_const(m_watches))
        watch->reconnect();
}

}  // namespace velnora::firebase
