// The hosted document store's wire values and documents: the bytes parsed
// as a serialized google.firestore.v1.Value and as a Document, each decoded
// when it parses. A decoded value is one the app can hold, so it goes to the
// wire and back unchanged; a document decodes to a snapshot whose path is
// the tail of its resource name.

#include "backend/firebase/firestore_value_codec.h"
#include "backend/query_order.h"

#include "fuzz/fuzz_support.h"

#include <limits>

using namespace velnora;
using namespace velnora::firebase;
namespace v1 = google::firestore::v1;

namespace {

void checkRoundTrip(const Value &decoded)
{
    const Value again = fromProtoValue(toProtoValue(decoded));
    fuzz::check(again == decoded, "a decoded value goes to the wire and back unchanged", decoded.textForm());
    fuzz::check(compareValues(decoded, again) == 0, "a value orders equal to itself", decoded.textForm());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > size_t(std::numeric_limits<int>::max()))
        return 0;
    v1::Value value;
    if (value.ParseFromArray(data, int(size)))
        checkRoundTrip(fromProtoValue(value));

    v1::Document document;
    if (document.ParseFromArray(data, int(size))) {
        const DocumentSnapshot snapshot = documentSnapshotFrom(document);
        fuzz::check(snapshot.exists, "a sent document exists");
        checkRoundTrip(Value(snapshot.data));
        if (!snapshot.path.isEmpty()) {
            const QString name = QString::fromUtf8(document.name().data(), qsizetype(document.name().size()));
            fuzz::check(name.endsWith(u'/' + snapshot.path), "a document's path ends its resource name", name);
            fuzz::check(snapshot.path.endsWith(u'/' + snapshot.id), "a document's id ends its path", snapshot.path);
        }
        ProtoFields fields;
        toProtoFields(snapshot.data, &fields);
        fuzz::check(fromProtoFields(fields) == snapshot.data, "a document's fields go to the wire and back");
    }
    return 0;
}
