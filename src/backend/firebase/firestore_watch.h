#pragma once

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
// that was signed in when the connection opened.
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

    void start() { m_stream.start(); }
    // Opens a new connection, resuming the target (new credentials).
    void reconnect() { m_stream.reconnect(); }
    void stop() { m_stream.stop(); }

private:
    using Deliver = std::function<void(const WatchSnapshot &)>;

    FirestoreWatch(std::shared_ptr<const FirestoreConnection> connection, IdTokenSource tokens, DocumentCache *cache,
                   google::firestore::v1::Target target, DocumentComparator order, QObject *parent);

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
    QString m_uid;
};

}  // namespace velnora::firebase
