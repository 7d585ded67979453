/*
 * Turns the messages of a listen stream into consistent snapshots of one target's documents, each
 * with the ordered changes since the last. apply() collects document messages as pending entries
 * by name and leaves the held list alone. Only a read time for all targets, once the target is
 * current, makes makeSnapshot() fold them in. The held documents live twice, in a sorted list and
 * in an index by name, which must change together. After a broken connection,
 * resumeAfterReconnect() or restartFromScratch() has to prepare the state for the next stream.
 */
#include "backend/firebase/watch_target_state.h"

#include "backend/firebase/firestore_status.h"
#include "backend/firebase/firestore_value_codec.h"
#include "core/failure.h"

#include <algorithm>

namespace velnora::firebase {

namespace v1 = google::firestore::v1;

namespace {

bool sameTime(const google::protobuf::Timestamp &a, const google::protobuf::Timestamp &b)
{
    return a.seconds() == b.seconds() && a.nanos() == b.nanos();
}

}  // namespace

QuerySnapshot querySnapshotFrom(const WatchSnapshot &snapshot)
{
    QuerySnapshot out;
    out.docs.reserve(qsizetype(snapshot.documents.size()));
    for (const DocumentPtr &document : snapshot.documents)
        out.docs.append(documentSnapshotFrom(*document));
    return out;
}

DocumentSnapshot singleDocumentSnapshot(const WatchSnapshot &snapshot, const QString &path)
{
    for (const DocumentPtr &document : snapshot.documents) {
        if (documentPathFromName(document->name()) == path)
            return documentSnapshotFrom(*document);
    }
    return missingDocumentSnapshot(path);
}

WatchTargetState::WatchTargetState(int targetId, DocumentComparator comparator)
    : m_targetId(targetId), m_comparator(std::move(comparator))
{
}

bool WatchTargetState::concernsThisTarget(const google::protobuf::RepeatedField<google::protobuf::int32> &ids) const
{
    return std::find(ids.begin(), ids.end(), m_targetId) != ids.end();
}

std::optional<WatchSnapshot> WatchTargetState::apply(const v1::ListenResponse &response)
{
    std::optional<WatchSnapshot> snapshot;
    // After a count mismatch the held state is not to be built on, so messages are ignored until
    // resumeAfterReconnect() or restartFromScratch() clears the flag.
    if (m_needsRelisten)
        return snapshot;

    switch (response.response_type_case()) {
    case v1::ListenResponse::kTargetChange:
        applyTargetChange(response.target_change(), &snapshot);
        break;
    case v1::ListenResponse::kDocumentChange: {
        const v1::DocumentChange &change = response.document_change();
        // A change can name targets the document matches and targets it has left; a document that
        // matches is kept, one that left becomes a pending removal.
        if (concernsThisTarget(change.target_ids()))
            setPending(change.document().name(), std::make_shared<const v1::Document>(change.document()));
        else if (concernsThisTarget(change.removed_target_ids()))
            setPending(change.document().name(), nullptr);
        break;
    }
    case v1::ListenResponse::kDocumentDelete: {
        const v1::DocumentDelete &del = response.document_delete();
        // An empty list is taken to concern this target, the only one on the stream.
        if (del.removed_target_ids().empty() || concernsThisTarget(del.removed_target_ids()))
            setPending(del.document(), nullptr);
        break;
    }
    case v1::ListenResponse::kDocumentRemove: {
        const v1::DocumentRemove &remove = response.document_remove();
        if (remove.removed_target_ids().empty() || concernsThisTarget(remove.removed_target_ids()))
            setPending(remove.document(), nullptr);
        break;
    }
    case v1::ListenResponse::kFilter: {
        const v1::ExistenceFilter &filter = response.filter();
        if (filter.target_id() != 0 && filter.target_id() != m_targetId)
            break;
        // The count is compared with the pending changes included, since those have arrived but
        // are not yet in the held list.
        if (filter.count() != heldCountAfterPending())
            m_needsRelisten = true;
        break;
    }
    case v1::ListenResponse::RESPONSE_TYPE_NOT_SET:
        break;
    }
    return snapshot;
}

void WatchTargetState::applyTargetChange(const v1::TargetChange &change, std::optional<WatchSnapshot> *snapshot)
{
    const bool forAll = change.target_ids().empty();
    const bool forThis = forAll || concernsThisTarget(change.target_ids());

    switch (change.target_change_type()) {
    case v1::TargetChange::NO_CHANGE:
        break;
    case v1::TargetChange::ADD:
        // Each stream carries this one target; an ADD for another is a
        // server fault.
        if (!forThis)
            throw Failure::backend(errc::Internal,
                                   QStringLiteral("The server added an unexpected watch target (%1).")
                                       .arg(change.target_ids(0)));
        break;
    case v1::TargetChange::REMOVE:
        if (!forThis)
            break;
        // The server removes a target only when it cannot serve it: its
        // cause says why (permission denied, for one).
        {
            const errc code = change.has_cause() && change.cause().code() != 0
                ? wireStatusErrc(change.cause().code()) : errc::Internal;
            const QString message = change.has_cause() && !change.cause().message().empty()
                ? QString::fromStdString(change.cause().message())
                : QStringLiteral("The server removed the watch target.");
            throw Failure::backend(code, message);
        }
    case v1::TargetChange::CURRENT:
        if (forThis)
            m_current = true;
        break;
    case v1::TargetChange::RESET:
        // A new initial state follows: what came since the last snapshot no
        // longer matters, and every document held must be sent again to stay.
        if (forThis)
            markAllRemoved();
        break;
    default:
        throw Failure::backend(errc::Internal, QStringLiteral("The server sent an unknown watch target change (%1).")
                                                   .arg(int(change.target_change_type())));
    }

    // Messages without a token leave the last one in place.
    if (forThis && !change.resume_token().empty())
        m_latestToken = change.resume_token();

    // A read time for all targets marks a consistent state of the stream.
    if (forAll && change.has_read_time() && m_current) {
        *snapshot = makeSnapshot(change.read_time());
        // The token moves only here, together with the documents it stands for. Taking it earlier
        // would make a resumed stream skip changes that were still pending when the connection
        // broke.
        m_resumeToken = m_latestToken;
    }
}

void WatchTargetState::setPending(const std::string &name, DocumentPtr document)
{
    // The last message for a name wins; a null document means removal.
    m_pending[name] = std::move(document);
}

// With 3 documents held and pending a removal of one of them, a new document and an update of a
// held one, the count is 3 - 1 + 1 = 3. Removing a document that is not held changes nothing.
int WatchTargetState::heldCountAfterPending() const
{
    int count = int(m_documents.size());
    for (const auto &[name, document] : m_pending) {
        const bool held = m_byName.count(name) != 0;
        if (!document && held)
            --count;
        else if (document && !held)
            ++count;
    }
    return count;
}

// Binary search, used both to find a held document and to place a new one. It finds the right
// entry only if the comparator never returns 0 for two different documents.
int WatchTargetState::indexOf(const DocumentPtr &document) const
{
    const auto it = std::lower_bound(m_documents.begin(), m_documents.end(), document,
                                     [this](const DocumentPtr &a, const DocumentPtr &b) { return m_comparator(*a, *b) < 0; });
    return int(it - m_documents.begin());
}

int WatchTargetState::insert(const DocumentPtr &document)
{
    const int index = indexOf(document);
    m_documents.insert(m_documents.begin() + index, document);
    m_byName[document->name()] = document;
    return index;
}

std::optional<WatchSnapshot> WatchTargetState::makeSnapshot(const google::protobuf::Timestamp &readTime)
{
    std::vector<DocumentPtr> removals, additions, updates;
    // Sorts the pending entries into three groups; removals of documents not held and documents
    // sent again with an unchanged update time drop out.
    for (const auto &[name, document] : m_pending) {
        const auto held = m_byName.find(name);
        if (!document) {
            if (held != m_byName.end())
                removals.push_back(held->second);
        } else if (held == m_byName.end()) {
            additions.push_back(document);
        } else if (!sameTime(held->second->update_time(), document->update_time())) {
            updates.push_back(document);
        }
    }
    m_pending.clear();

    const auto before = [this](const DocumentPtr &a, const DocumentPtr &b) { return m_comparator(*a, *b) < 0; };
    std::sort(removals.begin(), removals.end(), before);
    std::sort(additions.begin(), additions.end(), before);
    std::sort(updates.begin(), updates.end(), before);

    std::vector<WatchChange> changes;
    changes.reserve(removals.size() + additions.size() + updates.size());
    const auto remove = [this](DocumentPtr held) {
        const int index = indexOf(held);
        m_documents.erase(m_documents.begin() + index);
        m_byName.erase(held->name());
        return index;
    };
    // Each index refers to the list as the changes before it left it: removing the first two of
    // [A, B, C] reports old index 0 twice.
    for (const DocumentPtr &held : removals)
        changes.push_back({WatchChange::Kind::Removed, held, remove(held), -1});
    for (const DocumentPtr &document : additions)
        changes.push_back({WatchChange::Kind::Added, document, -1, insert(document)});
    // The old version is taken out first because the new one may sort elsewhere. If A in [A, B, C]
    // moves to the end, the old index is 0 and the new one 2, counted in [B, C].
    for (const DocumentPtr &document : updates) {
        const int oldIndex = remove(m_byName.at(document->name()));  // remove() holds its own copy
        changes.push_back({WatchChange::Kind::Modified, document, oldIndex, insert(document)});
    }

    // The first snapshot is delivered even when empty, so that a listener learns there are no
    // results; later ones need a change.
    if (m_hasSnapshot && changes.empty())
        return std::nullopt;
    m_hasSnapshot = true;
    return WatchSnapshot{m_documents, std::move(changes), readTime};
}

// The documents stay in the held list, only marked. Those sent again replace their mark, the rest
// go with the next snapshot, so a listener sees just the differences.
void WatchTargetState::markAllRemoved()
{
    m_pending.clear();
    for (const DocumentPtr &held : m_documents)
        m_pending.emplace(held->name(), nullptr);
    m_current = false;
}

void WatchTargetState::resumeAfterReconnect()
{
    if (m_resumeToken.empty()) {
        restartFromScratch();
        return;
    }
    // Pending changes are newer than the resume token, so the server sends them again.
    m_pending.clear();
    m_current = false;
    m_needsRelisten = false;
    m_latestToken = m_resumeToken;
}

void WatchTargetState::restore(std::vector<DocumentPtr> documents, const std::string &resumeToken)
{
    m_documents.clear();
    m_byName.clear();
    // Null entries are skipped, and of several documents with one name the first is kept.
    for (DocumentPtr &document : documents) {
        if (document && !m_byName.count(document->name()))
            insert(std::move(document));
    }
    // Restored documents count as a snapshot already shown, so the next one appears only if
    // something changed.
    m_hasSnapshot = true;
    m_resumeToken = resumeToken;
    resumeAfterReconnect();
}

void WatchTargetState::restartFromScratch()
{
    // Without a token the server sends the full state again, which is then compared with the
    // documents still held.
    markAllRemoved();
    m_needsRelisten = false;
    m_resumeToken.clear();
    m_latestToken.clear();
}

}  // namespace velnora::firebase
