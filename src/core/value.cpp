/*
 * Reads, prints and compares document values and the ordered maps that hold them. A Value's
 * variant decides everything: the accessors look for one alternative and fall back to an empty
 * result, while printing and comparing first switch on the type and then use the matching
 * accessor. Lists and maps recurse through their elements. ValueMap is a plain vector searched
 * from the front, and its changes keep each key unique, which its equality relies on.
 */
#include "core/value.h"

#include <QLocale>

#include <cmath>

namespace velnora {

namespace {
// Returned by reference from toMap() and toList() when the type does not match, so they must
// outlive the call.
const ValueMap kEmptyMap;
const ValueList kEmptyList;

QString realText(double d)
{
    // NaN and the infinities are handled first, since the ".0" rule below would otherwise add its
    // suffix to their names.
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Shortest form that reads back to the same real; whole reals keep ".0"
    // so that they cannot be mistaken for integers.
    QString s = QString::number(d, 'g', QLocale::FloatingPointShortest);
    // 7.0 is first written "7" and becomes "7.0"; "0.5" and "1e+30" already show that they are
    // reals.
    if (!s.contains(u'.') && !s.contains(u'e') && !s.contains(u'E'))
        s += QStringLiteral(".0");
    return s;
}
}  // namespace

// The map is copied into the payload, so later changes to m do not reach this value.
Value::Value(const ValueMap &m) : m_data(std::make_shared<const ValueMap>(m)) {}
Value::Value(const ValueList &l) : m_data(std::make_shared<const ValueList>(l)) {}

bool Value::toBool() const
{
    const bool *b = std::get_if<bool>(&m_data);
    return b ? *b : false;
}

qint64 Value::toInteger() const
{
    const qint64 *i = std::get_if<qint64>(&m_data);
    return i ? *i : 0;
}

double Value::toDouble() const
{
    if (const double *d = std::get_if<double>(&m_data))
        return *d;
    // Integers beyond 2^53 in size may be rounded by this widening.
    if (const qint64 *i = std::get_if<qint64>(&m_data))
        return double(*i);
    return 0.0;
}

QString Value::toString() const
{
    const QString *s = std::get_if<QString>(&m_data);
    return s ? *s : QString();
}

const ValueMap &Value::toMap() const
{
    const auto *m = std::get_if<std::shared_ptr<const ValueMap>>(&m_data);
    // The reference points into the shared payload and is valid only while some Value still holds
    // it.
    return m ? **m : kEmptyMap;
}

const ValueList &Value::toList() const
{
    const auto *l = std::get_if<std::shared_ptr<const ValueList>>(&m_data);
    return l ? **l : kEmptyList;
}

QString Value::textForm() const
{
    switch (type()) {
    case Type::Null:
        return QStringLiteral("null");
    case Type::Boolean:
        return toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Integer:
        return QString::number(toInteger());
    case Type::Double:
        return realText(toDouble());
    case Type::String:
        // Text is neither quoted nor escaped, even inside lists, so the string "1" and the integer
        // 1 print alike.
        return toString();
    case Type::List: {
        QStringList parts;
        for (const Value &v : toList())
            parts << v.textForm();
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    case Type::Map: {
        QStringList parts;
        // Follows insertion order, so two maps that compare equal may print differently.
        for (const auto &[k, v] : toMap())
            parts << k + QStringLiteral(": ") + v.textForm();
        return u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }
    }
    return {};
}

QString Value::typeName(Type t)
{
    switch (t) {
    case Type::Null: return QStringLiteral("null");
    case Type::Boolean: return QStringLiteral("bool");
    case Type::Integer: return QStringLiteral("int");
    case Type::Double: return QStringLiteral("double");
    case Type::String: return QStringLiteral("String");
    case Type::Map: return QStringLiteral("Map");
    case Type::List: return QStringLiteral("List");
    }
    return {};
}

bool operator==(const Value &a, const Value &b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Value::Type::Null: return true;
    case Value::Type::Boolean: return a.toBool() == b.toBool();
    case Value::Type::Integer: return a.toInteger() == b.toInteger();
    case Value::Type::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        // NaN is made equal to NaN so that a value holding it equals its own copy.
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    case Value::Type::String: return a.toString() == b.toString();
    case Value::Type::Map: return a.toMap() == b.toMap();
    case Value::Type::List: return a.toList() == b.toList();
    }
    return false;
}

ValueMap::ValueMap(std::initializer_list<Entry> entries)
{
    // Going through insert() settles repeated keys: {a: 1, b: 2, a: 3} becomes {a: 3, b: 2}.
    for (const auto &[k, v] : entries)
        insert(k, v);
}

void ValueMap::insert(const QString &key, const Value &value)
{
    for (auto &entry : m_entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    m_entries.emplace_back(key, value);
}

bool ValueMap::remove(const QString &key)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->first == key) {
            // The other entries keep their order; a key removed and inserted again goes to the
            // end.
            m_entries.erase(it);
            return true;
        }
    }
    return false;
}

// The pointer leads into the vector, so removing an entry or inserting a new key can invalidate
// it.
const Value *ValueMap::find(const QString &key) const
{
    for (const auto &entry : m_entries)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

Value ValueMap::value(const QString &key) const
{
    // A missing key and a stored null look the same here; find() tells them apart.
    const Value *v = find(key);
    return v ? *v : Value();
}

QStringList ValueMap::keys() const
{
    QStringList out;
    out.reserve(size());
    for (const auto &entry : m_entries)
        out << entry.first;
    return out;
}

bool operator==(const ValueMap &a, const ValueMap &b)
{
    if (a.size() != b.size())
        return false;
    // With equal sizes and unique keys, finding each key of a in b is enough; no pass over b is
    // needed.
    for (const auto &[k, v] : a) {
        const Value *other = b.find(k);
        if (!other || *other != v)
            return false;
    }
    return true;
}

}  // namespace velnora
