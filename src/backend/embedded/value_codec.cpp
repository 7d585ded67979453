/*
 * Turns document data into CBOR bytes and back, by recursion over maps and lists in both
 * directions. Writing covers each value type and cannot report failure, while reading checks what
 * it meets and gives up on the whole document at the first thing encode() would not have produced.
 */
#include "backend/embedded/value_codec.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>

namespace velnora::valuecodec {

namespace {

// Nesting deeper than this is refused on reading, so that a damaged or
// hostile file cannot exhaust the stack.
constexpr int kMaxDepth = 100;

// Declared ahead because maps and values encode each other.
QCborValue toCbor(const Value &v);

QCborMap toCborMap(const ValueMap &m)
{
    // QCborMap keeps its entries in the order they were inserted, which is what carries the key
    // order to disk.
    QCborMap out;
    for (const auto &[key, value] : m)
        out.insert(key, toCbor(value));
    return out;
}

QCborValue toCbor(const Value &v)
{
    switch (v.type()) {
    case Value::Type::Null: return QCborValue(nullptr);
    case Value::Type::Boolean: return QCborValue(v.toBool());
    case Value::Type::Integer: return QCborValue(v.toInteger());
    case Value::Type::Double: return QCborValue(v.toDouble());
    case Value::Type::String: return QCborValue(v.toString());
    case Value::Type::Map: return toCborMap(v.toMap());
    case Value::Type::List: {
        QCborArray out;
        for (const Value &item : v.toList())
            out.append(toCbor(item));
        return out;
    }
    }
    return QCborValue(nullptr);
}

// Whichever step fails first sets error and returns nothing; the callers above it only pass the
// empty result on, so the message names the original cause.
struct Reader {
    QString error;

    // The document itself is read at depth 0 and its values at 1. A map among those is entered at
    // 1 as well, since value() hands its own depth on, and its values are at 2. So a map at depth
    // 100 is still accepted when empty, but an entry in it would be at 101 and is refused.
    std::optional<ValueMap> map(const QCborMap &m, int depth)
    {
        if (depth > kMaxDepth) {
            error = QStringLiteral("values nested too deeply");
            return std::nullopt;
        }
        ValueMap out;
        for (auto it = m.begin(); it != m.end(); ++it) {
            if (!it.key().isString()) {
                error = QStringLiteral("a map key is not text");
                return std::nullopt;
            }
            std::optional<Value> v = value(it.value(), depth + 1);
            if (!v)
                return std::nullopt;
            out.insert(it.key().toString(), *v);
        }
        return out;
    }

    std::optional<Value> value(const QCborValue &c, int depth)
    {
        if (depth > kMaxDepth) {
            error = QStringLiteral("values nested too deeply");
            return std::nullopt;
        }
        switch (c.type()) {
        case QCborValue::Null: return Value();
        case QCborValue::False: return Value(false);
        case QCborValue::True: return Value(true);
        // Integers and reals have separate CBOR types, so a stored 1.0 comes back as a real and
        // not as the integer 1.
        case QCborValue::Integer: return Value(c.toInteger());
        case QCborValue::Double: return Value(c.toDouble());
        case QCborValue::String: return Value(c.toString());
        case QCborValue::Map: {
            std::optional<ValueMap> m = map(c.toMap(), depth);
            return m ? std::optional<Value>(Value(*m)) : std::nullopt;
        }
        case QCborValue::Array: {
            const QCborArray a = c.toArray();
            ValueList out;
            out.reserve(a.size());
            for (const QCborValue &item : a) {
                std::optional<Value> v = value(item, depth + 1);
                if (!v)
                    return std::nullopt;
                out.append(*v);
            }
            return Value(out);
        }
        // Kinds that toCbor() does not write, such as byte strings and undefined, end up here.
        default:
            error = QStringLiteral("unsupported stored value kind %1").arg(int(c.type()));
            return std::nullopt;
        }
    }
};

}  // namespace

QByteArray encode(const ValueMap &data)
{
    return QCborValue(toCborMap(data)).toCbor();
}

// Bytes that do not parse, a root that is not a map and bad content inside it all give an empty
// result, and error may be null when the reason is not wanted.
std::optional<ValueMap> decode(const QByteArray &bytes, QString *error)
{
    QCborParserError parseError;
    const QCborValue root = QCborValue::fromCbor(bytes, &parseError);
    Reader reader;
    std::optional<ValueMap> out;
    if (parseError.error != QCborError::NoError)
        reader.error = parseError.errorString();
    else if (!root.isMap())
        reader.error = QStringLiteral("stored document is not a map");
    else
        out = reader.map(root.toMap(), 0);
    if (!out && error)
        *error = QStringLiteral("unreadable document data: ") + reader.error;
    return out;
}

}  // namespace velnora::valuecodec
