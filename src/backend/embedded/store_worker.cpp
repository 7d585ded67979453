/*
 * Opens the database on demand, carries out reads and writes on it, and re-reads live queries when
 * the change log shows that they may have changed. Both commit() and the poll timer lead to
 * refreshWatches(), which takes the log entries after m_lastSeq, picks the watches they touch and
 * passes those to evaluate(). That compares the new result with the last one and calls the
 * listener only on a difference. Polling runs only while there are watches.
 */
#include "backend/embedded/store_worker.h"

#include "backend/embedded/account_store.h"
#include "backend/embedded/document_database.h"
#include "backend/document_path.h"
#include "backend/query_order.h"
#include "backend/embedded/session_store.h"

#include <QSet>

namespace velnora {

// The two stores are given the database object before it is open, which is why accounts() and
// sessions() call database() first.
StoreWorker::StoreWorker(const QString &directory, Listeners listeners)
    : m_directory(directory), m_listeners(std::move(listeners)), m_db(std::make_unique<DocumentDatabase>())
{
    m_accounts = std::make_unique<AccountStore>(*m_db);
    m_sessions = std::make_unique<SessionStore>(*m_db, *m_accounts);
    m_poll.setInterval(kPollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &StoreWorker::refreshWatches);
}

StoreWorker::~StoreWorker() = default;

DocumentDatabase &StoreWorker::database()
{
    if (!m_db->isOpen()) {
        QString error;
        if (!m_db->open(m_directory, &error))
            throw Failure::backend(errc::Unavailable, error);
        // Watching starts from the log's present end, so earlier changes are not replayed. If that
        // end cannot be read the database is closed again; left open, it would pass the isOpen()
        // test next time with m_lastSeq never set.
        const std::optional<qint64> seq = m_db->lastChangeSeq(&error);
        if (!seq) {
            m_db->close();
            throw Failure::backend(errc::Unavailable, error);
        }
        m_lastSeq = *seq;
    }
    return *m_db;
}

AccountStore &StoreWorker::accounts()
{
    database();
    return *m_accounts;
}

SessionStore &StoreWorker::sessions()
{
    database();
    return *m_sessions;
}

DocumentSnapshot StoreWorker::readDocument(const QString &path)
{
    QString error;
    std::optional<DocumentSnapshot> snap = database().readDocument(path, &error);
    if (!snap)
        throw Failure::backend(errc::Internal, error);
    return *snap;
}

std::pair<DocumentSnapshot, qint64> StoreWorker::readVersioned(const QString &path)
{
    qint64 version = 0;
    QString error;
    std::optional<DocumentSnapshot> snap = database().readVersioned(path, &version, &error);
    if (!snap)
        throw Failure::backend(errc::Internal, error);
    return std::make_pair(*snap, version);
}

DocumentDatabase::WriteStatus StoreWorker::commit(const QList<WriteOp> &ops)
{
    QString error;
    const DocumentDatabase::WriteStatus status = database().write(ops, &error);
    // Comes before the status is looked at, so the listeners hear of the changes before commit()
    // returns or throws.
    refreshWatches();
    switch (status) {
    case DocumentDatabase::WriteStatus::Committed:
    case DocumentDatabase::WriteStatus::Conflict:
        return status;
    case DocumentDatabase::WriteStatus::NotFound:
        throw Failure::backend(errc::NotFound, error);
    case DocumentDatabase::WriteStatus::Failed:
        break;
    }
    throw Failure::backend(errc::Internal, error);
}

void StoreWorker::addWatch(quint64 id, const WatchQuery &query)
{
    try {
        database();
    } catch (const Failure &failure) {
        m_listeners.failed(id, failure);
        return;
    }
    // Catch up first, so that the new query's first result is not reported
    // again by the next refresh.
    refreshWatches();
    // An empty last result makes the first evaluation report whatever it finds, even an unchanged
    // or missing document.
    Watch &watch = m_watches.insert(id, Watch{query, std::nullopt}).value();
    if (!evaluate(id, watch))
        m_watches.remove(id);
    updatePolling();
}

void StoreWorker::removeWatch(quint64 id)
{
    m_watches.remove(id);
    updatePolling();
}

// A running timer is left alone, since restarting it for each new watch would put off the next
// poll.
void StoreWorker::updatePolling()
{
    if (m_watches.isEmpty())
        m_poll.stop();
    else if (!m_poll.isActive())
        m_poll.start();
}

bool StoreWorker::affects(const Watch &watch, const QSet<QString> &paths, const QSet<QString> &parents) const
{
    if (watch.query.kind == WatchQuery::Kind::Document)
        return paths.contains(watch.query.path);
    return parents.contains(watch.query.path);
}

// With m_lastSeq at 7, a first record of 8 means nothing was missed; a first record of 12 means 8
// to 11 are gone and all watches are evaluated.
void StoreWorker::refreshWatches()
{
    if (!m_db->isOpen())
        return;
    QString error;
    const std::optional<QList<ChangeRecord>> changes = m_db->changesSince(m_lastSeq, &error);
    if (!changes || changes->isEmpty())
        return;  // a failed poll is tried again at the next one
    // Records of changes this worker has not seen were trimmed away: it can
    // no longer tell what changed, so every query is read again.
    const bool missedSome = changes->first().seq != m_lastSeq + 1;
    QSet<QString> paths, parents;
    for (const ChangeRecord &change : *changes) {
        paths.insert(change.path);
        parents.insert(docpath::parentOf(change.path));
    }
    // Moved on before the queries are read: a change that lands in between may already be in their
    // results, and when its record turns up later the comparison in evaluate() drops the repeat.
    m_lastSeq = changes->last().seq;

    // Failed watches are collected and removed afterwards, because removing them here would upset
    // the running iterator.
    QList<quint64> ended;
    for (auto it = m_watches.begin(); it != m_watches.end(); ++it) {
        if ((missedSome || affects(it.value(), paths, parents)) && !evaluate(it.key(), it.value()))
            ended << it.key();
    }
    for (quint64 id : ended)
        m_watches.remove(id);
    updatePolling();
}

// Reads through m_db directly, so the database must be open already; both callers see to that.
bool StoreWorker::evaluate(quint64 id, Watch &watch)
{
    QString error;
    std::optional<WatchResult> result;
    if (watch.query.kind == WatchQuery::Kind::Document) {
        if (std::optional<DocumentSnapshot> snap = m_db->readDocument(watch.query.path, &error))
            result = std::move(*snap);
    } else if (std::optional<QList<DocumentSnapshot>> docs = m_db->listCollection(watch.query.path, &error)) {
        result = QuerySnapshot{applyQueryOrder(std::move(*docs), watch.query.orderBy)};
    }
    if (!result) {
        m_listeners.failed(id, Failure::backend(errc::Internal, error));
        return false;
    }
    // A changed document need not change the result, for instance when it was written with the
    // same data.
    if (watch.last && *watch.last == *result)
        return true;
    watch.last = result;
    m_listeners.result(id, *result);
    return true;
}

}  // namespace velnora
