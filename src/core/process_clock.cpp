#include "core/process_clock.h"

#include <QElapsedTimer>
#include <QFile>

#ifdef Q_OS_LINUX
#include <ctime>
#include <unistd.h>
#endif

namespace velnora {

namespace {

#ifdef Q_OS_LINUX
// The process's start in seconds after boot, or a negative number.
double startAfterBoot()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The program name (field 2) is in parentheses and may hold spaces.
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // Field 22, starttime; fields after the name start at field 3.
    constexpr int kStartTime = 22 - 3;
    if (fields.size() <= kStartTime)
        return -1;
    bool ok = false;
    const qulonglong ticks = fields.at(kStartTime).toULongLong(&ok);
    const long perSecond = sysconf(_SC_CLK_TCK);
    return ok && perSecond > 0 ? double(ticks) / double(perSecond) : -1;
}
#endif

}  // namespace

qint64 msSinceProcessStart()
{
#ifdef Q_OS_LINUX
    static const double start = startAfterBoot();
    timespec now{};
    if (start >= 0 && clock_gettime(CLOCK_BOOTTIME, &now) == 0)
        return qint64((double(now.tv_sec) + double(now.tv_nsec) / 1e9 - start) * 1000.0);
#endif
    static QElapsedTimer sinceFirstCall = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return sinceFirstCall.elapsed();
}

}  // namespace velnora
