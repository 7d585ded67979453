/*
 * Measures the running process and boils the samples down to a few figures. Sample::now() reads
 * /proc/self and the glibc heap counters and leaves the lesson and write counters to its caller.
 * summarise() drops the samples of the warm-up, prints each series, and fits a line through RSS
 * and through the heap in use. The RSS slope it stores in Flatness is what rssFlat() later judges.
 */
#include "soak_samples.h"

#include <QDir>
#include <QFile>

#include <malloc.h>

#include <algorithm>
#include <functional>

namespace velnora::soak {

namespace {

// Returns the number after "key:", or -1 when no line has that key. From "VmRSS: 1234 kB" the part
// after the colon is trimmed to "1234 kB", and its first word gives 1234.
qint64 statusKb(const QByteArray &status, const QByteArray &key)
{
    for (const QByteArray &line : status.split('\n')) {
        // With the colon in the match, a key that is only the beginning of a longer name is not
        // taken for it.
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

int entries(const QString &dir)
{
    // Without QDir::System the listing would leave out descriptors that are sockets or pipes,
    // whose links lead to no ordinary file.
    return int(QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

}  // namespace

Sample Sample::now(double timeS)
{
    Sample s;
    s.timeS = timeS;
    QFile file(QStringLiteral("/proc/self/status"));
    // If the file cannot be opened, both values stay 0; a key missing from it gives -1 instead.
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray status = file.readAll();
        s.rssKb = statusKb(status, "VmRSS");
        s.hwmKb = statusKb(status, "VmHWM");
    }
    file.close();
    // The listing's own handle is counted too; it is there at every sample.
    s.fds = entries(QStringLiteral("/proc/self/fd"));
    s.threads = entries(QStringLiteral("/proc/self/task"));
    const struct mallinfo2 heap = mallinfo2();
    // Large blocks that malloc maps on their own are counted in hblkhd and in neither uordblks nor
    // arena, so it is added to both sums.
    s.heapInUseKb = qint64((heap.uordblks + heap.hblkhd) / 1024);
    s.heapKb = qint64((heap.arena + heap.hblkhd) / 1024);
    return s;
}

QString csvHeader()
{
    return QStringLiteral("time_s,rss_kb,hwm_kb,fds,threads,lessons_opened,writes_seen,writes_made,heap_in_use_kb,heap_kb,between_courses");
}

QString csvLine(const Sample &s)
{
    // The values are filled in by position, so a new column has to go into the header, the
    // placeholders and the arg() calls at the same place.
    return QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11")
        .arg(s.timeS, 0, 'f', 1)
        .arg(s.rssKb)
        .arg(s.hwmKb)
        .arg(s.fds)
        .arg(s.threads)
        .arg(s.lessonsOpened)
        .arg(s.writesSeen)
        .arg(s.writesMade)
        .arg(s.heapInUseKb)
        .arg(s.heapKb)
        .arg(s.betweenCourses ? 1 : 0);
}

// For x = 0, 1, 2 and y = 10, 12, 14 the means are 1 and 12, sxy is 4 and sxx is 2, so the slope
// is 2. Extra values in the longer list are ignored, and fewer than two points give 0.
double slope(const QList<double> &x, const QList<double> &y)
{
    const qsizetype n = std::min(x.size(), y.size());
    if (n < 2)
        return 0;
    double mx = 0, my = 0;
    for (qsizetype i = 0; i < n; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= double(n);
    my /= double(n);
    double sxy = 0, sxx = 0;
    for (qsizetype i = 0; i < n; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    // When all x are equal, sxx is 0 and no line can be fitted; the result is 0 instead of a
    // division by zero.
    return sxx > 0 ? sxy / sxx : 0;
}

void summarise(const QList<Sample> &samples, double warmUpS, Flatness &flatness, QTextStream &out)
{
    QList<Sample> after;
    for (const Sample &s : samples) {
        if (s.timeS >= warmUpS)
            after << s;
    }
    out << QStringLiteral("samples after the warm-up (%1 s): %2").arg(warmUpS, 0, 'f', 0).arg(after.size())
        << Qt::endl;
    // The series below start from after.first(), which needs at least one sample. flatness is left
    // as the caller passed it.
    if (after.isEmpty())
        return;
    const auto series = [&](const char *name, const std::function<double(const Sample &)> &of) {
        double max = of(after.first());
        for (const Sample &s : after)
            max = std::max(max, of(s));
        out << QStringLiteral("  %1: first %2, last %3, max %4")
                   .arg(QLatin1String(name), -14)
                   .arg(of(after.first()), 0, 'f', 0)
                   .arg(of(after.last()), 0, 'f', 0)
                   .arg(max, 0, 'f', 0)
            << Qt::endl;
    };
    series("rss_kb", [](const Sample &s) { return double(s.rssKb); });
    series("hwm_kb", [](const Sample &s) { return double(s.hwmKb); });
    series("fds", [](const Sample &s) { return double(s.fds); });
    series("threads", [](const Sample &s) { return double(s.threads); });
    series("heap_in_use_kb", [](const Sample &s) { return double(s.heapInUseKb); });

    struct Slopes {
        int count = 0;
        double rss = 0;
        double inUse = 0;
    };
    const auto slopes = [&](bool betweenCoursesOnly) {
        QList<double> minutes, rss, inUse;
        for (const Sample &s : after) {
            if (betweenCoursesOnly && !s.betweenCourses)
                continue;
            // Minutes, not seconds, so that the slopes come out in kB per minute, the unit of
            // kMaxRssSlopeKbPerMin.
            minutes << s.timeS / 60.0;
            rss << double(s.rssKb);
            inUse << double(s.heapInUseKb);
        }
        return Slopes{int(minutes.size()), slope(minutes, rss), slope(minutes, inUse)};
    };
    const auto print = [&](const char *which, const Slopes &s) {
        out << QStringLiteral("  rss slope %1: %2 kB/min (least squares over %3 samples); heap in use: %4 kB/min")
                   .arg(QLatin1String(which))
                   .arg(s.rss, 0, 'f', 1)
                   .arg(s.count)
                   .arg(s.inUse, 0, 'f', 1)
            << Qt::endl;
    };
    const Slopes all = slopes(false);
    const Slopes between = slopes(true);
    print("(all samples)", all);
    if (between.count > 0)
        print("(between courses)", between);
    // Nine samples between courses are printed but do not decide: the verdict then takes the slope
    // over all samples. From ten on, the slope between courses is used.
    flatness.slopeBetweenCourses = between.count >= Flatness::kMinBetweenCourses;
    flatness.rssSlopeKbPerMin = flatness.slopeBetweenCourses ? between.rss : all.rss;
}

}  // namespace velnora::soak
