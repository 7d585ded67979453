/*
 * Reads or checks single keys of a stored map; a value of the wrong kind ends in fail, which
 * throws instead of returning.
 */
#include "models/decode.h"

namespace velnora::decode {

void fail(const QString &key, const Value &found, const QString &expected)
{
    // One arg() call with all three texts fills the markers in a single pass, so a key that itself
    // contains "%1" is not substituted again.
    throw Failure::type(QStringLiteral("type '%1' is not a subtype of type '%2' of '%3'")
                            .arg(found.typeName(), expected, key));
}

QString optionalText(const ValueMap &map, const QString &key, const QString &fallback)
{
    const Value v = map.value(key);
    if (v.isNull())
        return fallback;
    if (!v.isString())
        fail(key, v, QStringLiteral("String?"));
    return v.toString();
}

void requireTextOrNull(const ValueMap &map, const QString &key)
{
    const Value v = map.value(key);
    if (!v.isNull() && !v.isString())
        fail(key, v, QStringLiteral("String?"));
}

void requireIntegerOrNull(const ValueMap &map, const QString &key)
{
    const Value v = map.value(key);
    if (!v.isNull() && !v.isInteger())
        fail(key, v, QStringLiteral("int?"));
}

}  // namespace velnora::decode
