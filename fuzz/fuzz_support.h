#pragma once

// Small helpers shared by the fuzz targets.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace velnora::fuzz {

// The input as bytes, without a copy: a read past its end is a read past the
// fuzzer's own buffer, which the address sanitizer reports.
inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Stops the run as a crash when a property of the decoder does not hold, so
// that the fuzzer keeps the input that broke it.
inline void check(bool holds, const char *property, const QString &detail = {})
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", property);
    if (!detail.isEmpty())
        std::fprintf(stderr, "  %s\n", detail.toUtf8().constData());
    std::abort();
}

}  // namespace velnora::fuzz
