#pragma once

#include "backend/firebase/document_cache.h"
#include "backend/firebase/firestore_connection.h"
#include "backend/firebase/listen_stream.h"
#include "backend/backend.h"
#include "backend/firebase/watch_target_state.h"

#include <QObject>

#include <optional>

namespace velnora::firebase {

class DocumentCache;

// One live watch: a Listen stream for one target, whose messages a
// WatchTargetState assembles into snapshots, handed to the listener's sink
// as document or query snapshots. Reconnections resume from the target's
// resume token; an existence-filter mismatch listens again from scratch.
// What the watch sees also goes to the document cache, under the account
// that was signed in when the connection opened, and so does the target's
// last snapshot with its resume token: a later watch of the same target
// (in this run or the next) hands that snapshot to its listener at once,
// before the store answers, and resumes from its token, so that the store
// sends only what changed since. Once the listener has had a snapshot, a
// broken stream never fails it: the last snapshot stays and the stream
// keeps trying in the background.
//
// Owned by the client; stop() (or destruction) ends the stream, after which
// the sink hears nothing more.
class FirestoreWatch : public QObject {
    Q_OBJECT
public:
    // The id of the one target on each watch's stream.
    static constexpr int kTargetId = 1;

    static FirestoreWatch *forDocument(std::shared_ptr<const FirestoreConnection> connection, IdTokenSource tokens,
                                       DocumentCache *cache, const QString &path, const Sink<DocumentSnapshot> &sink,
                                       QObject *parent = nullptr);
    // Ascending by orderBy's field when given (documents without the field
    // are left out), else by document id.
    static FirestoreWatch *forCollection(std::shared_ptr<const FirestoreConnection> connection,
                                         IdTokenSource tokens, DocumentCache *cache, const QString &path,
                                         const std::optional<OrderBy> &orderBy, const Sink<QuerySnapshot> &sink,
                                         QObject *parent = nullptr);

    // Looks up the kept snapshot (when there is a cache), delivers it, then
    // opens the stream.
    void start();
    // Opens a new connection, resuming the target (new credentials).
    void reconnect() { m_stream.reconnect(); }
    // A retry that waits is made now.
    void retryNow() { m_stream.retryNow(); }
    void stop();

    // From a break of the stream (the store could not be reached) until
    // its next answer, or until it ends.
    bool isCutOff() const { return m_cutOff; }

signals:
    void cutOffChanged(bool cutOff);

private:
    using Deliver = std::function<void(const WatchSnapshot &)>;

    FirestoreWatch(std::shared_ptr<const FirestoreConnection> connection, IdTokenSource tokens, DocumentCache *cache,
                   google::firestore::v1::Target target, DocumentComparator order, QString cacheKey,
                   QObject *parent);

    void restoreKept(const CachedQuery &kept);
    void delivered(const WatchSnapshot &snapshot);
    void keepSnapshot();
    void setCutOff(bool cutOff);

    google::firestore::v1::Target nextTarget() const;
    void connecting();
    void received(const google::firestore::v1::ListenResponse &response);

    DocumentCache *m_cache;
    google::firestore::v1::Target m_target;
    WatchTargetState m_state;
    ListenStream m_stream;
    Deliver m_deliver;
    std::function<void(const Failure &)> m_fail;
    bool m_connectedBefore = false;
    bool m_stopped = false;
    bool m_cutOff = false;
    QString m_uid;
    QString m_cacheKey;
};

}  // namespace velnora::firebase
