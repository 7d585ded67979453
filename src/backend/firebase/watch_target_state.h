#pragma once

#include "backend/firebase/document_order.h"
#include "backend/backend.h"

#include "google/firestore/v1/firestore.pb.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace velnora::firebase {

using DocumentPtr = std::shared_ptr<const google::firestore::v1::Document>;

// One document's change between two snapshots of a target.
struct WatchChange {
    enum class Kind { Added, Removed, Modified };
    Kind kind = Kind::Added;
    // The new version; for a removal, the version of the last snapshot.
    DocumentPtr document;
    // Positions in the documents as they stand just before and just after
    // this one change is applied (changes apply one after another); -1 for
    // an added document's old and a removed document's new position.
    int oldIndex = -1;
    int newIndex = -1;
};

// A consistent state of the target's results.
struct WatchSnapshot {
    std::vector<DocumentPtr> documents;  // in the target's order
    // Removals first, then additions, then modifications, each in the
    // target's order.
    std::vector<WatchChange> changes;
    google::protobuf::Timestamp readTime;
};

// The app's view of a snapshot: its documents decoded, in order.
QuerySnapshot querySnapshotFrom(const WatchSnapshot &snapshot);
// The snapshot of the document at path (a slash path) as a single-document
// target's snapshot has it: decoded when present, otherwise missing.
DocumentSnapshot singleDocumentSnapshot(const WatchSnapshot &snapshot, const QString &path);

// The state of one target of a Listen stream: it takes the stream's
// messages one at a time and assembles the target's snapshots.
//
// Documents arriving for the target are held as pending changes until the
// server declares a consistent state (a target change for all targets with a
// read time) while the target is current (CURRENT seen since it was added or
// last reset). Then the pending changes are applied and a snapshot is made,
// if anything changed since the last one or none has been made yet. A
// document counts as modified only when its update time changed.
//
// Not thread-safe; used on the thread that reads the stream's messages.
class WatchTargetState {
public:
    WatchTargetState(int targetId, DocumentComparator comparator);

    int targetId() const { return m_targetId; }

    // Takes the next message of the stream; returns the snapshot it
    // completes, if any. Throws a backend Failure when the server removed the
    // target (code and message from the removal's cause) or sent an ADD for
    // another target; the stream is of no further use then. Messages for
    // other targets are ignored, and so is everything while needsRelisten().
    std::optional<WatchSnapshot> apply(const google::firestore::v1::ListenResponse &response);

    // Set when the server's count of the target's documents (an existence
    // filter) differs from the count held here: a removal went unreported,
    // and only a new listen without resume token tells which. The caller
    // closes the stream, calls restartFromScratch() and listens again.
    bool needsRelisten() const { return m_needsRelisten; }

    // The token to resume the target with on a new stream: the latest one
    // the server gave up to the last consistent state. Empty when there is
    // none; a reconnect then listens from scratch.
    const std::string &resumeToken() const { return m_resumeToken; }

    bool isCurrent() const { return m_current; }
    // The documents of the last snapshot, in the target's order.
    const std::vector<DocumentPtr> &documents() const { return m_documents; }

    // The stream broke and a new one resumes the target from resumeToken():
    // the last snapshot's documents stay, changes not yet in a snapshot are
    // dropped (the server sends them again), and the target waits for CURRENT
    // again. Without a resume token this is restartFromScratch().
    void resumeAfterReconnect();

    // Takes a snapshot kept from an earlier stream (another run) as the last
    // one, before the first message: the stream then goes on from
    // resumeToken as after resumeAfterReconnect() (from scratch when it is
    // empty). documents need not be sorted.
    void restore(std::vector<DocumentPtr> documents, const std::string &resumeToken);

    // The target is listened to anew without resume token (after an
    // existence filter mismatch, or when resuming is refused): the server
    // sends the whole result again. Every document of the last snapshot counts
    // as removed unless the new stream sends it again, so the next snapshot
    // carries the changes since the last one made here (an emptied store
    // gives every document REMOVED).
    void restartFromScratch();

private:
    void applyTargetChange(const google::firestore::v1::TargetChange &change,
                           std::optional<WatchSnapshot> *snapshot);
    void setPending(const std::string &name, DocumentPtr document);
    bool concernsThisTarget(const google::protobuf::RepeatedField<google::protobuf::int32> &ids) const;
    int heldCountAfterPending() const;
    // Applies the pending changes; returns the snapshot when it is to be made.
    std::optional<WatchSnapshot> makeSnapshot(const google::protobuf::Timestamp &readTime);
    int indexOf(const DocumentPtr &document) const;
    int insert(const DocumentPtr &document);
    void markAllRemoved();

    int m_targetId;
    DocumentComparator m_comparator;

    std::vector<DocumentPtr> m_documents;  // sorted by m_comparator
    std::unordered_map<std::string, DocumentPtr> m_byName;
    // Changes since the last consistent state: name -> new version, or
    // nullptr for a removal.
    std::unordered_map<std::string, DocumentPtr> m_pending;

    bool m_current = false;
    bool m_hasSnapshot = false;
    bool m_needsRelisten = false;
    std::string m_resumeToken;
    std::string m_latestToken;  // the newest token seen, not yet at a consistent state
};

}  // namespace velnora::firebase
