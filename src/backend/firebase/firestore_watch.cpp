/*
 * Keeps one Firestore target under watch and turns its Listen messages into document or query
 * snapshots for a listener. The two factories build the target, the cache key and the delivery
 * callback; start() then replays a kept snapshot, if there is one, before opening the stream. From
 * there the stream drives everything through its handlers: nextTarget() supplies the target to ask
 * for, connecting() prepares m_state for a new connection, and received() feeds m_state and passes
 * on what it yields. m_state holds the documents and the resume token that delivery, reconnection
 * and the cache all draw on.
 */
#include "backend/firebase/firestore_watch.h"

#include "backend/firebase/document_cache.h"
#include "backend/firebase/firestore_calls.h"
#include "backend/firebase/firestore_status.h"
#include "backend/firebase/firestore_value_codec.h"
#include "backend/document_path.h"

#include <QPointer>

namespace velnora::firebase {

namespace v1 = google::firestore::v1;

FirestoreWatch::FirestoreWatch(std::shared_ptr<const FirestoreConnection> connection, IdTokenSource tokens,
                               DocumentCache *cache, v1::Target target, DocumentComparator order, QString cacheKey,
                               QObject *parent)
    : QObject(parent), m_cache(cache), m_target(std::move(target)), m_state(kTargetId, std::move(order)),
      m_stream(std::move(connection), std::move(tokens),
               ListenStream::Handlers{
                   [this] { return nextTarget(); },
                   [this] { connecting(); },
                   [this](const v1::ListenResponse &response) { received(response); },
                   [this](const Failure &failure) {
                       // This failure goes on to the listener, whereas the handler below only
                       // marks the watch as cut off. A refusal by a store that was reached clears
                       // the flag here.
                       setCutOff(isUnreachable(failure));
                       if (m_fail)
                           m_fail(failure);
                   },
                   [this](const Failure &) { setCutOff(true); },
               }),
      m_cacheKey(std::move(cacheKey))
{
    // Must be the id given to m_state above, since the messages for this target are matched by it.
    m_target.set_target_id(kTargetId);
}

// The lookup answers later, so the stream is opened from its continuation: the kept token has to
// be in m_state before nextTarget() is first asked.
void FirestoreWatch::start()
{
    if (!m_cache || m_cache->account().isEmpty()) {
        m_stream.start();
        return;
    }
    // Set ahead of connecting(), because delivering the kept snapshot already writes documents to
    // the cache under this account.
    m_uid = m_cache->account();
    QPointer<FirestoreWatch> self(this);
    m_cache->lookupQuery(m_cacheKey).then(this, [self](const std::optional<CachedQuery> &kept) {
        // stop() may have been called, or the watch destroyed, while the lookup was running.
        if (!self || self->m_stopped)
            return;
        if (kept)
            self->restoreKept(*kept);
        // Asked again because restoreKept() calls the listener, which may have stopped the watch.
        if (!self->m_stopped)
            self->m_stream.start();
    });
}

void FirestoreWatch::stop()
{
    // Stopping the stream is not enough while the lookup is pending: the flag keeps its
    // continuation from starting the stream afterwards.
    m_stopped = true;
    m_stream.stop();
}

void FirestoreWatch::restoreKept(const CachedQuery &kept)
{
    // Everything is parsed into a local list first, so one unreadable document leaves m_state and
    // m_connectedBefore untouched.
    std::vector<DocumentPtr> documents;
    documents.reserve(size_t(kept.documents.size()));
    for (const QByteArray &bytes : kept.documents) {
        auto document = std::make_shared<v1::Document>();
        if (!document->ParseFromArray(bytes.constData(), int(bytes.size())))
            return;  // not one of ours: listen from scratch
        documents.push_back(std::move(document));
    }
    m_state.restore(std::move(documents), kept.resumeToken.toStdString());
    // Counts as the first connection's state: nothing to reset when it opens.
    m_connectedBefore = true;
    m_stream.setKeepTrying(true);
    if (m_deliver)
        m_deliver(WatchSnapshot{m_state.documents(), {}, {}});
}

void FirestoreWatch::delivered(const WatchSnapshot &snapshot)
{
    m_stream.setKeepTrying(true);
    if (m_deliver)
        m_deliver(snapshot);
}

// The target's last consistent state goes to the cache with its token.
void FirestoreWatch::keepSnapshot()
{
    if (!m_cache || m_cacheKey.isEmpty())
        return;
    // Documents and token are taken from the same state; a token newer than its documents would
    // make the store skip changes they lack.
    CachedQuery kept;
    kept.resumeToken = QByteArray::fromStdString(m_state.resumeToken());
    for (const DocumentPtr &document : m_state.documents())
        kept.documents.append(QByteArray::fromStdString(document->SerializeAsString()));
    m_cache->putQuery(m_uid, m_cacheKey, kept);
}

void FirestoreWatch::setCutOff(bool cutOff)
{
    // received() calls this for every message, so the signal is sent only on a real change.
    if (cutOff == m_cutOff)
        return;
    m_cutOff = cutOff;
    emit cutOffChanged(cutOff);
}

FirestoreWatch *FirestoreWatch::forDocument(std::shared_ptr<const FirestoreConnection> connection,
                                            IdTokenSource tokens, DocumentCache *cache, const QString &path,
                                            const Sink<DocumentSnapshot> &sink, QObject *parent)
{
    // Built before the next statement moves connection away.
    const v1::Target target = calls::documentTarget(*connection, path);
    auto *watch = new FirestoreWatch(std::move(connection), std::move(tokens), cache, target, orderByName(),
                                     QStringLiteral("document:") + path, parent);
    watch->m_deliver = [watch, path, sink](const WatchSnapshot &snapshot) {
        const DocumentSnapshot document = singleDocumentSnapshot(snapshot, path);
        if (watch->m_cache)
            watch->m_cache->put(watch->m_uid, document);
        sink.value(document);
    };
    watch->m_fail = [sink](const Failure &failure) { sink.error(failure); };
    return watch;
}

FirestoreWatch *FirestoreWatch::forCollection(std::shared_ptr<const FirestoreConnection> connection,
                                              IdTokenSource tokens, DocumentCache *cache, const QString &path,
                                              const std::optional<OrderBy> &orderBy, const Sink<QuerySnapshot> &sink,
                                              QObject *parent)
{
    const v1::Target target = calls::collectionTarget(*connection, path, orderBy);
    DocumentComparator order = orderBy ? orderByField(orderBy->field) : orderByName();
    // Path "courses" ordered by "title" gives "query:courses|order:title", and without an order
    // "query:courses", so each ordering keeps its own documents and token.
    const QString key = QStringLiteral("query:") + path + (orderBy ? QStringLiteral("|order:") + orderBy->field : QString());
    auto *watch = new FirestoreWatch(std::move(connection), std::move(tokens), cache, target, std::move(order), key,
                                     parent);
    watch->m_deliver = [watch, orderBy, sink](const WatchSnapshot &snapshot) {
        QuerySnapshot query;
        query.docs.reserve(qsizetype(snapshot.documents.size()));
        for (const DocumentPtr &document : snapshot.documents) {
            // The hosted store never sends a document without the ordering
            // field; should one turn up, it is left out as the query says.
            if (orderBy && !document->fields().contains(orderBy->field.toStdString()))
                continue;
            query.docs << documentSnapshotFrom(*document);
        }
        if (watch->m_cache) {
            // Documents that left the result are absent from query.docs, so only the change list
            // can tell the cache to drop them. A replayed snapshot carries no changes and drops
            // nothing.
            for (const WatchChange &change : snapshot.changes) {
                if (change.kind == WatchChange::Kind::Removed)
                    watch->m_cache->forget(watch->m_uid, documentPathFromName(change.document->name()));
            }
            for (const DocumentSnapshot &document : std::as_const(query.docs))
                watch->m_cache->put(watch->m_uid, document);
        }
        sink.value(query);
    };
    watch->m_fail = [sink](const Failure &failure) { sink.error(failure); };
    return watch;
}

v1::Target FirestoreWatch::nextTarget() const
{
    // The token goes on a copy: m_target stays without one, so an empty token in m_state means a
    // full listen.
    v1::Target target = m_target;
    if (!m_state.resumeToken().empty())
        target.set_resume_token(m_state.resumeToken());
    return target;
}

void FirestoreWatch::connecting()
{
    // Read anew for each connection, so a change of account moves later cache writes to the new
    // one.
    m_uid = m_cache ? m_cache->account() : QString();
    if (!m_connectedBefore) {
        m_connectedBefore = true;
        return;
    }
    // A mismatch seen in received() leads here through reconnect(); any other reconnection keeps
    // the documents and resumes.
    if (m_state.needsRelisten())
        m_state.restartFromScratch();
    else
        m_state.resumeAfterReconnect();
}

void FirestoreWatch::received(const v1::ListenResponse &response)
{
    setCutOff(false);
    std::optional<WatchSnapshot> snapshot;
    try {
        snapshot = m_state.apply(response);
    } catch (...) {
        const Failure failure = failureFrom(std::current_exception());
        // The stream ends before the listener hears of the failure, so no further message is
        // applied to a state that failed.
        m_stream.stop();
        if (m_fail)
            m_fail(failure);
        return;
    }
    // Checked before delivery, so a snapshot from a state known to be out of step is never handed
    // on.
    if (m_state.needsRelisten()) {
        m_stream.reconnect();
        return;
    }
    if (snapshot)
        delivered(*snapshot);
    // Every consistent state is kept (unchanged ones cost nothing there), so
    // the kept token is the latest and a watch that began signed out is kept
    // for the account once it has signed in.
    const bool consistent = response.has_target_change() && response.target_change().target_ids().empty()
        && response.target_change().has_read_time() && m_state.isCurrent();
    // A message that only advances the token yields no snapshot but is still kept, which lets a
    // later watch resume from a more recent point.
    if (snapshot || consistent)
        keepSnapshot();
}

}  // namespace velnora::firebase
