#pragma once

#include <QtGlobal>

namespace velnora {

// Milliseconds since this process was started by the operating system, so
// that the time spent loading the program and its libraries counts too. On
// Linux it comes from the start time the kernel records (/proc/self/stat,
// in clock ticks, usually 10 ms); elsewhere, and when that cannot be read,
// from the first call of this function.
qint64 msSinceProcessStart();

}  // namespace velnora
