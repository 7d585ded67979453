#include "backend/embedded/embedded_store.h"

#include "backend/embedded/document_database.h"
#include "backend/embedded/store_thread.h"

#include <QTimer>

namespace velnora {

// A running transaction; pending under its id until it ends.
struct EmbeddedStore::Transaction {
    QString path;
    TransactionUpdate update;
    std::shared_ptr<QPromise<void>> promise;
    quint64 id = 0;
    int attempts = 0;
    // Once this has passed, a conflict ends the transaction.
    QDeadlineTimer retryUntil;
    TransactionMode mode = TransactionMode::UpdateOnly;
};

namespace {

Failure keptConflicting(const QString &path, int attempts)
{
    return Failure::backend(errc::Aborted, QStringLiteral("Transaction aborted: %1 changed before each commit (%2 tries).")
                                               .arg(path)
                                               .arg(attempts));
}

}  // namespace

QFuture<void> EmbeddedStore::startTransaction(const QString &path, TransactionUpdate update,
                                              QDeadlineTimer retryUntil, TransactionMode mode)
{
    auto tx = std::make_shared<Transaction>();
    tx->path = path;
    tx->update = std::move(update);
    tx->retryUntil = retryUntil;
    tx->mode = mode;
    tx->promise = m_pending.add<void>(&tx->id);
    m_transactions.insert(tx->id, tx);
    attemptTransaction(tx->id);
    return tx->promise->future();
}

void EmbeddedStore::finishTransaction(quint64 id, const std::optional<Failure> &failure)
{
    const std::shared_ptr<Transaction> tx = m_transactions.take(id);
    if (!tx || !m_pending.take(id))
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
    if (!isOpen())
        return finishTransaction(id, storeClosed());
    ++tx->attempts;

    auto onCommitted = [this, id](const Outcome<DocumentDatabase::WriteStatus> &outcome) {
        const std::shared_ptr<Transaction> tx = m_transactions.value(id);
        if (!tx)
            return;
        if (outcome.failure)
            return finishTransaction(id, outcome.failure);
        if (*outcome.value == DocumentDatabase::WriteStatus::Committed)
            return finishTransaction(id, std::nullopt);
        if (tx->retryUntil.hasExpired())
            return finishTransaction(id, keptConflicting(tx->path, tx->attempts));
        // Another writer got in between: read again after a short wait.
        QTimer::singleShot(kTransactionBackoff.delayAfter(tx->attempts), this, [this, id] { attemptTransaction(id); });
    };

    auto onRead = [this, id, onCommitted](const Outcome<std::pair<DocumentSnapshot, qint64>> &read) {
        const std::shared_ptr<Transaction> tx = m_transactions.value(id);
        if (!tx)
            return;
        if (read.failure)
            return finishTransaction(id, read.failure);
        // The account may have changed while the read was under way.
        if (const std::optional<Failure> refused = refusal(WatchQuery::Kind::Document, tx->path, Access::Write))
            return finishTransaction(id, refused);
        std::optional<ValueMap> fields;
        try {
            fields = tx->update(read.value->first);
        } catch (...) {
            return finishTransaction(id, failureFrom(std::current_exception()));
        }
        if (!fields)
            return finishTransaction(id, std::nullopt);
        // The update function itself may have changed the sign-in state.
        if (!isOpen())
            return finishTransaction(id, storeClosed());
        if (const std::optional<Failure> refused = refusal(WatchQuery::Kind::Document, tx->path, Access::Write))
            return finishTransaction(id, refused);
        // A document missing at the read has version 0: the commit then
        // only goes through while it is still missing.
        const bool create = !read.value->first.exists && tx->mode == TransactionMode::CreateIfMissing;
        WriteOp op = create ? WriteOp::set(tx->path, *fields) : WriteOp::update(tx->path, *fields);
        op.expectedVersion = read.value->second;
        m_thread->post([this, op, onCommitted](StoreWorker &worker) {
            auto job = [&op](StoreWorker &w) { return w.commit({op}); };
            m_pending.deliver(runJob<DocumentDatabase::WriteStatus>(job, worker), onCommitted);
        });
    };

    m_thread->post([this, path = tx->path, onRead](StoreWorker &worker) {
        auto job = [&path](StoreWorker &w) { return w.readVersioned(path); };
        m_pending.deliver(runJob<std::pair<DocumentSnapshot, qint64>>(job, worker), onRead);
    });
}

}  // namespace velnora
