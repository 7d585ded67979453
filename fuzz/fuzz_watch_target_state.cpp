// A Listen stream's messages fed to one target's state. The input:
//
//   byte 0       bit 0: the target orders by the field "order" (else by
//                name); bits 1-2: the target id, 1 to 4
//   then records of a 2-byte big-endian length and that many bytes: a
//                serialized ListenResponse; the lengths 0xFFFF and 0xFFFE
//                stand for the stream breaking (a resume follows) and for
//                listening anew from scratch
//
// As the stream's reader does, an existence filter mismatch is followed by a
// new listen from scratch, and a failure ends the stream. Every snapshot
// holds distinct documents in the target's order, and its changes, applied
// one after another to the documents of the snapshot before, give its
// documents.

#include "backend/firebase/document_order.h"
#include "backend/firebase/watch_target_state.h"
#include "core/failure.h"

#include "fuzz/fuzz_support.h"

#include <set>
#include <string>

using namespace velnora;
using namespace velnora::firebase;
namespace v1 = google::firestore::v1;

namespace {

constexpr size_t kResume = 0xFFFF;
constexpr size_t kRestart = 0xFFFE;

QString nameOf(const DocumentPtr &document)
{
    return QString::fromStdString(document->name());
}

void checkSnapshot(const WatchSnapshot &snapshot, std::vector<DocumentPtr> documents,
                   const DocumentComparator &comparator, const WatchTargetState &state)
{
    std::set<std::string> names;
    for (size_t i = 0; i < snapshot.documents.size(); ++i) {
        fuzz::check(names.insert(snapshot.documents[i]->name()).second, "a snapshot's documents are distinct",
                    nameOf(snapshot.documents[i]));
        if (i > 0)
            fuzz::check(comparator(*snapshot.documents[i - 1], *snapshot.documents[i]) < 0,
                        "a snapshot's documents are in the target's order", nameOf(snapshot.documents[i]));
    }
    for (const WatchChange &change : snapshot.changes) {
        const int size = int(documents.size());
        const bool removes = change.kind != WatchChange::Kind::Added;
        const bool adds = change.kind != WatchChange::Kind::Removed;
        if (removes) {
            fuzz::check(change.oldIndex >= 0 && change.oldIndex < size, "a change's old position is in range");
            fuzz::check(documents[size_t(change.oldIndex)]->name() == change.document->name(),
                        "a change's old position holds its document", nameOf(change.document));
            documents.erase(documents.begin() + change.oldIndex);
        } else {
            fuzz::check(change.oldIndex == -1, "an added document has no old position");
        }
        if (adds) {
            fuzz::check(change.newIndex >= 0 && change.newIndex <= int(documents.size()),
                        "a change's new position is in range");
            documents.insert(documents.begin() + change.newIndex, change.document);
        } else {
            fuzz::check(change.newIndex == -1, "a removed document has no new position");
        }
    }
    fuzz::check(documents == snapshot.documents, "a snapshot's changes lead from the last snapshot to it");
    fuzz::check(state.documents() == snapshot.documents, "the state holds the snapshot's documents");
    const QuerySnapshot decoded = querySnapshotFrom(snapshot);
    fuzz::check(size_t(decoded.docs.size()) == snapshot.documents.size(), "every document of a snapshot decodes");
    if (!decoded.docs.isEmpty())
        singleDocumentSnapshot(snapshot, decoded.docs.first().path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const DocumentComparator comparator = (data[0] & 1) ? orderByField(QStringLiteral("order")) : orderByName();
    WatchTargetState state(1 + ((data[0] >> 1) & 3), comparator);
    size_t at = 1;
    while (at + 2 <= size) {
        const size_t length = size_t(data[at]) << 8 | data[at + 1];
        at += 2;
        if (length == kResume) {
            state.resumeAfterReconnect();
            continue;
        }
        if (length == kRestart) {
            state.restartFromScratch();
            continue;
        }
        if (length > size - at)
            break;
        v1::ListenResponse response;
        const bool parsed = response.ParseFromArray(data + at, int(length));
        at += length;
        if (!parsed)
            continue;

        const std::vector<DocumentPtr> before = state.documents();
        std::optional<WatchSnapshot> snapshot;
        try {
            snapshot = state.apply(response);
        } catch (const Failure &failure) {
            fuzz::check(failure.kind() == Failure::Kind::Backend, "a stream fault is a backend failure");
            return 0;
        }
        if (snapshot)
            checkSnapshot(*snapshot, before, comparator, state);
        else
            fuzz::check(state.documents() == before, "documents change only with a snapshot");
        if (state.needsRelisten())
            state.restartFromScratch();
    }
    return 0;
}
