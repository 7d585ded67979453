/*
 * Gives values, document ids and whole result lists one fixed order. Values are ranked by type
 * first, and only those of equal rank are compared by content, with lists and maps recursing into
 * their elements. Text, map keys and ids share one byte-wise comparison, so they cannot disagree.
 * Sorting documents builds on both: the ordered field's value decides, then the id.
 */
#include "backend/query_order.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velnora {

namespace {
int typeRank(const Value &v)
{
    switch (v.type()) {
    case Value::Type::Null: return 0;
    case Value::Type::Boolean: return 1;
    // Both number types share a rank, so integer 1 and real 1.5 are compared by value, not by
    // type.
    case Value::Type::Integer:
    case Value::Type::Double: return 2;
    case Value::Type::String: return 3;
    case Value::Type::List: return 4;
    case Value::Type::Map: return 5;
    }
    return 6;
}

template <class N>
int sign(N a, N b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareNumbers(const Value &a, const Value &b)
{
    // Compared as integers because doubles would merge large neighbours: 2^53 and 2^53 + 1 convert
    // to the same double.
    if (a.isInteger() && b.isInteger())
        return sign(a.toInteger(), b.toInteger());
    const double x = a.toDouble(), y = b.toDouble();
    // NaN sorts before every other number.
    if (std::isnan(x) || std::isnan(y))
        return std::isnan(x) ? (std::isnan(y) ? 0 : -1) : 1;
    if (x != y)
        return sign(x, y);
    // Equal as reals; an integer beyond 2^53 may still differ from the real.
    if (a.isInteger() && b.isDouble())
        return sign(static_cast<long double>(a.toInteger()), static_cast<long double>(y));
    if (a.isDouble() && b.isInteger())
        return sign(static_cast<long double>(x), static_cast<long double>(b.toInteger()));
    return 0;
}

int compareText(const QString &a, const QString &b)
{
    // UTF-8 bytes follow code point order, which UTF-16 units do not: U+1F600 starts with the unit
    // D83D, below U+FF01, but with the byte F0, above EF.
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    const int c = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
    if (c != 0)
        return c < 0 ? -1 : 1;
    // One text is a prefix of the other here, and the shorter sorts first: "ab" before "abc".
    return sign(x.size(), y.size());
}
}  // namespace

int compareDocumentIds(const QString &a, const QString &b)
{
    return compareText(a, b);
}

int compareValues(const Value &a, const Value &b)
{
    // Past this check both values have the same type or are both numbers, so each case below may
    // read b as it reads a.
    const int ra = typeRank(a), rb = typeRank(b);
    if (ra != rb)
        return sign(ra, rb);
    switch (a.type()) {
    case Value::Type::Null: return 0;
    case Value::Type::Boolean: return sign(int(a.toBool()), int(b.toBool()));
    case Value::Type::Integer:
    case Value::Type::Double: return compareNumbers(a, b);
    case Value::Type::String: return compareText(a.toString(), b.toString());
    case Value::Type::List: {
        const ValueList &x = a.toList(), &y = b.toList();
        for (qsizetype i = 0; i < std::min(x.size(), y.size()); ++i)
            if (int c = compareValues(x[i], y[i]))
                return c;
        return sign(x.size(), y.size());
    }
    case Value::Type::Map: {
        // Maps compare by their entries in key order.
        auto sorted = [](const ValueMap &m) {
            std::vector<ValueMap::Entry> e(m.begin(), m.end());
            std::sort(e.begin(), e.end(), [](const auto &p, const auto &q) { return compareText(p.first, q.first) < 0; });
            return e;
        };
        const auto x = sorted(a.toMap()), y = sorted(b.toMap());
        for (size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
            // The key decides before the value: {a: 1, b: 2} sorts before {a: 1, c: 0} because b <
            // c.
            if (int c = compareText(x[i].first, y[i].first))
                return c;
            if (int c = compareValues(x[i].second, y[i].second))
                return c;
        }
        return sign(x.size(), y.size());
    }
    }
    return 0;
}

QList<DocumentSnapshot> applyQueryOrder(QList<DocumentSnapshot> docs, const std::optional<OrderBy> &orderBy)
{
    if (orderBy) {
        // Must precede the sort, whose comparator looks the field up in every remaining document.
        docs.removeIf([&](const DocumentSnapshot &d) { return !d.data.contains(orderBy->field); });
    }
    std::stable_sort(docs.begin(), docs.end(), [&](const DocumentSnapshot &a, const DocumentSnapshot &b) {
        if (orderBy) {
            if (int c = compareValues(a.data.value(orderBy->field), b.data.value(orderBy->field)))
                return c < 0;
        }
        return compareDocumentIds(a.id, b.id) < 0;
    });
    return docs;
}

}  // namespace velnora
