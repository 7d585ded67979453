#include "backend/firebase/firestore_watch.h"

#include "backend/firebase/document_cache.h"
#include "backend/firebase/firestore_calls.h"
#include "backend/firebase/firestore_value_codec.h"
#include "backend/document_path.h"

namespace velnora::firebase {

namespace v1 = google::firestore::v1;

FirestoreWatch::FirestoreWatch(std::shared_ptr<const FirestoreConnection> connection, IdTokenSource tokens,
                               DocumentCache *cache, v1::Target target, DocumentComparator order, QObject *parent)
    : QObject(parent), m_cache(cache), m_target(std::move(target)), m_state(kTargetId, std::move(order)),
      m_stream(std::move(connection), std::move(tokens),
               ListenStream::Handlers{
                   [this] { return nextTarget(); },
                   [this] { connecting(); },
                   [this](const v1::ListenResponse &response) { received(response); },
                   [this](const Failure &failure) {
                       if (m_fail)
                           m_fail(failure);
                   },
               })
{
    m_target.set_target_id(kTargetId);
}

FirestoreWatch *FirestoreWatch::forDocument(std::shared_ptr<const FirestoreConnection> connection,
                                            IdTokenSource tokens, DocumentCache *cache, const QString &path,
                                            const Sink<DocumentSnapshot> &sink, QObject *parent)
{
    const v1::Target target = calls::documentTarget(*connection, path);
    auto *watch = new FirestoreWatch(std::move(connection), std::move(tokens), cache, target, orderByName(), parent);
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
    auto *watch = new FirestoreWatch(std::move(connection), std::move(tokens), cache, target, std::move(order), parent);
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
    v1::Target target = m_target;
    if (!m_state.resumeToken().empty())
        target.set_resume_token(m_state.resumeToken());
    return target;
}

void FirestoreWatch::connecting()
{
    m_uid = m_cache ? m_cache->account() : QString();
    if (!m_connectedBefore) {
        m_connectedBefore = true;
        return;
    }
    if (m_state.needsRelisten())
        m_state.restartFromScratch();
    else
        m_state.resumeAfterReconnect();
}

void FirestoreWatch::received(const v1::ListenResponse &response)
{
    std::optional<WatchSnapshot> snapshot;
    try {
        snapshot = m_state.apply(response);
    } catch (...) {
        const Failure failure = failureFrom(std::current_exception());
        m_stream.stop();
        if (m_fail)
            m_fail(failure);
        return;
    }
    if (m_state.needsRelisten()) {
        m_stream.reconnect();
        return;
    }
    if (snapshot && m_deliver)
        m_deliver(*snapshot);
}

}  // namespace velnora::firebase
