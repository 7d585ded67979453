// The embedded store's stored value format: any bytes read from a document
// row, decoded. A document that decodes writes back to bytes that decode to
// the same document with its keys in the same order, and encode again to the
// very same bytes.

#include "backend/embedded/value_codec.h"

#include "fuzz/fuzz_support.h"

using namespace velnora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString error;
    const std::optional<ValueMap> decoded = valuecodec::decode(fuzz::bytesOf(data, size), &error);
    if (!decoded) {
        fuzz::check(!error.isEmpty(), "a refused document comes with a reason");
        return 0;
    }
    const QByteArray encoded = valuecodec::encode(*decoded);
    const std::optional<ValueMap> again = valuecodec::decode(encoded, &error);
    fuzz::check(again.has_value(), "a decoded document, encoded again, decodes", error);
    fuzz::check(*again == *decoded, "a decoded document reads back equal", Value(*decoded).textForm());
    fuzz::check(valuecodec::encode(*again) == encoded, "a document reads back with its keys in the same order");
    return 0;
}
