#pragma once

#include "backend/embedded/document_database.h"
#include "backend/embedded/watch_query.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

namespace velnora {

class AccountStore;
class SessionStore;

// The embedded store's half that lives on its worker thread: it owns the
// database connection, runs the jobs the store posts to it, and keeps the
// live queries up to date. Changes are picked up from the database's change
// log, right after each of this worker's own writes and, for writes of
// other processes, by polling the log every kPollIntervalMs while any query
// is live. A query reports a new result only when its result changed.
class StoreWorker : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 100;

    // Called on the worker thread; they pass the event on to the UI thread.
    struct Listeners {
        std::function<void(quint64 watchId, const WatchResult &)> result;
        // The watch has ended with this failure.
        std::function<void(quint64 watchId, const Failure &)> failed;
    };

    StoreWorker(const QString &directory, Listeners listeners);
    ~StoreWorker() override;

    // The open database (opened on first use); throws an UNAVAILABLE
    // failure when it cannot be opened.
    DocumentDatabase &database();
    AccountStore &accounts();
    SessionStore &sessions();

    // Brings the live queries up to date with the change log; called after
    // every write.
    void refreshWatches();

    // Jobs on documents. Each throws a Failure when the database fails
    // (INTERNAL) or cannot be opened (UNAVAILABLE).
    DocumentSnapshot readDocument(const QString &path);
    // The document with its version (see DocumentDatabase::readVersioned).
    std::pair<DocumentSnapshot, qint64> readVersioned(const QString &path);
    // Commits ops and brings the live queries up to date. Returns Committed
    // or Conflict; NotFound throws NOT_FOUND.
    DocumentDatabase::WriteStatus commit(const QList<WriteOp> &ops);

    // Starts a live query: its current result is reported at once.
    void addWatch(quint64 id, const WatchQuery &query);
    void removeWatch(quint64 id);

private:
    struct Watch {
        WatchQuery query;
        std::optional<WatchResult> last;
    };

    bool affects(const Watch &watch, const QSet<QString> &paths, const QSet<QString> &parents) const;
    // Re-reads the query and reports it when it changed; false when the
    // query failed (the watch has then ended).
    bool evaluate(quint64 id, Watch &watch);
    void updatePolling();

    QString m_directory;
    Listeners m_listeners;
    std::unique_ptr<DocumentDatabase> m_db;
    std::unique_ptr<AccountStore> m_accounts;
    std::unique_ptr<SessionStore> m_sessions;
    QHash<quint64, Watch> m_watches;
    QTimer m_poll;
    qint64 m_lastSeq = 0;
};

}  // namespace velnora
