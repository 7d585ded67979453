#pragma once

// Small helpers shared by the benchmark programs: waiting in the event loop,
// and the process's own CPU time and peak memory as the kernel counts them
// (/proc/self), the same way bench/mpv_measure.lua reads them for mpv.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFuture>
#include <QTimer>

#include <cstdio>

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velnora::bench {

// Runs the event loop until `done` holds or `ms` have passed; whether it held.
// Between events the thread sleeps: a timer wakes it every 20 ms to look at
// `done` again. (processEvents with a time limit ignores WaitForMoreEvents
// and returns at once when nothing is pending, so looping on it would keep a
// core busy and count towards the CPU time the programs measure.)
template <class Condition>
bool waitFor(Condition done, int ms)
{
    QDeadlineTimer deadline(ms);
    QTimer wake;
    wake.start(20);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

template <class T>
void await(QFuture<T> future)
{
    waitFor([&] { return future.isFinished(); }, 60000);
    future.waitForFinished();
}

// User plus system CPU time of all threads of this process, in ms.
inline qint64 cpuMs()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15; the list starts at field 3.
    const qint64 ticks = fields.value(14 - 3).toLongLong() + fields.value(15 - 3).toLongLong();
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

// A memory figure of this process from /proc/self/status, in MB.
inline double statusMb(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// The peak resident set size of this process (VmHWM), in MB.
inline double peakRssMb()
{
    return statusMb("VmHWM");
}

// The resident set size now (VmRSS), in MB.
inline double rssMb()
{
    return statusMb("VmRSS");
}

// When BENCH_MEMORY_MAPS names a folder, copies this process's memory map
// with the resident size of each mapping (/proc/self/smaps) there, as
// `name`.smaps, for bench/memory_by_mapping.py to read; with glibc also
// malloc's own account of its arenas (in use, free, mapped), as
// `name`.malloc.xml.
inline void saveMemoryMap(const QString &name)
{
    const QString folder = qEnvironmentVariable("BENCH_MEMORY_MAPS");
    if (folder.isEmpty())
        return;
    const QString base = folder + u'/' + name;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    QFile out(base + QStringLiteral(".smaps"));
    if (smaps.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(smaps.readAll());
#if defined(__GLIBC__)
    if (FILE *xml = std::fopen(QFile::encodeName(base + QStringLiteral(".malloc.xml")).constData(), "w")) {
        malloc_info(0, xml);
        std::fclose(xml);
    }
#endif
}

}  // namespace velnora::bench
