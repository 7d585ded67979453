#pragma once

#include "core/failure.h"
#include "core/value.h"

namespace velnora::decode {

// The type failure raised when a stored value is not of the kind a record
// needs; named after the key and the kind found.
[[noreturn]] void fail(const QString &key, const Value &found, const QString &expected);

// A text value, or fallback when the key is missing or null; any other kind fails.
QString optionalText(const ValueMap &map, const QString &key, const QString &fallback);

// Fails unless the key is missing, null or holds text.
void requireTextOrNull(const ValueMap &map, const QString &key);

// Fails unless the key is missing, null or holds an integer.
void requireIntegerOrNull(const ValueMap &map, const QString &key);

}  // namespace velnora::decode
