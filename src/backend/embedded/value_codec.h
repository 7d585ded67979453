#pragma once

#include "core/value.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace velnora::valuecodec {

// Document data as the embedded store keeps it on disk: one CBOR item per
// document. Every kind of value reads back exactly as written: integers
// (all 64 bits) and reals stay distinct, reals keep NaN, infinities and the
// sign of zero, and maps keep the order of their keys.
QByteArray encode(const ValueMap &data);

// The data encoded by encode(); nothing when the bytes are not such an
// encoding (error then says why).
std::optional<ValueMap> decode(const QByteArray &bytes, QString *error = nullptr);

}  // namespace velnora::valuecodec
