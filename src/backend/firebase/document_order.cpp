/*
 * Orders the documents of a watch result by three-way comparators that both end in a segment-wise
 * comparison of resource names, so two different names never tie.
 */
#include "backend/firebase/document_order.h"

#include "backend/firebase/firestore_value_codec.h"
#include "backend/query_order.h"

#include <string>

namespace velnora::firebase {

namespace v1 = google::firestore::v1;

int compareResourceNames(std::string_view a, std::string_view b)
{
    // A plain compare of the whole names would go wrong where a segment holds a byte below '/':
    // "a-b/x" would come before "a/x", though the segment "a" precedes "a-b".
    for (;;) {
        const size_t ea = a.find('/'), eb = b.find('/');
        const std::string_view sa = a.substr(0, ea), sb = b.substr(0, eb);
        // std::string_view compares chars as unsigned bytes (char_traits).
        if (const int c = sa.compare(sb))
            return c < 0 ? -1 : 1;
        const bool moreA = ea != std::string_view::npos, moreB = eb != std::string_view::npos;
        // The name that runs out first is the smaller: "a/b" against "a/b/c" gives -1.
        if (!moreA || !moreB)
            return moreA == moreB ? 0 : (moreA ? 1 : -1);
        a.remove_prefix(ea + 1);
        b.remove_prefix(eb + 1);
    }
}

DocumentComparator orderByName()
{
    return [](const v1::Document &a, const v1::Document &b) { return compareResourceNames(a.name(), b.name()); };
}

DocumentComparator orderByField(const QString &field)
{
    const QByteArray utf8 = field.toUtf8();
    // The lambda owns its UTF-8 key, so the comparator may outlive field.
    return [key = std::string(utf8.constData(), size_t(utf8.size()))](const v1::Document &a, const v1::Document &b) {
        const auto x = a.fields().find(key), y = b.fields().find(key);
        const bool hasX = x != a.fields().end(), hasY = y != b.fields().end();
        if (hasX != hasY)
            return hasX ? 1 : -1;
        if (hasX) {
            if (const int c = compareValues(fromProtoValue(x->second), fromProtoValue(y->second)))
                return c;
        }
        return compareResourceNames(a.name(), b.name());
    };
}

}  // namespace velnora::firebase
