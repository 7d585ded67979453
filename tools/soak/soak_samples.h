#pragma once

// The soak program's measurements: the process's own resources as the kernel
// counts them (/proc/self), sampled every few seconds, written to a CSV file
// and summarised at the end.

#include <QList>
#include <QString>
#include <QTextStream>

namespace velnora::soak {

struct Sample {
    double timeS = 0;
    qint64 rssKb = 0;  // VmRSS
    qint64 hwmKb = 0;  // VmHWM, the peak so far
    int fds = 0;       // entries of /proc/self/fd
    int threads = 0;   // entries of /proc/self/task
    // The C heap (glibc's mallinfo2, all arenas): what the program holds
    // allocated, and what the allocator holds from the system for it. RSS
    // that grows while the first stays level is memory the allocator keeps,
    // not memory the program lost.
    qint64 heapInUseKb = 0;
    qint64 heapKb = 0;
    int lessonsOpened = 0;
    int writesSeen = 0;
    int writesMade = 0;
    // Taken between two courses: the player page closed and the player shut
    // down. Those samples all come at the same point of the cycle; the
    // others land anywhere in a lesson, with a player open or not, which
    // moves RSS by up to 20 MB.
    bool betweenCourses = false;

    // The resources now; the counters stay zero.
    static Sample now(double timeS);
};

// The CSV header line and one line per sample.
QString csvHeader();
QString csvLine(const Sample &sample);

// Least-squares slope of y over x.
double slope(const QList<double> &x, const QList<double> &y);

// What decides "flat": after the warm-up, RSS grows by less than
// kMaxRssSlopeKbPerMin (least squares over the samples taken between
// courses when there are at least kMinBetweenCourses of them, over all
// samples otherwise), and the open files
// and threads on the settled home screen at the end of the run (the fewest
// over a while, see velnora_soak.cpp) are no more than on the settled home
// screen right after the warm-up, both taken with the writer running (plus
// kTolerance).
struct Flatness {
    static constexpr double kMaxRssSlopeKbPerMin = 100;
    static constexpr int kTolerance = 1;
    static constexpr int kMinBetweenCourses = 10;

    // The slope the verdict uses, and over which samples.
    double rssSlopeKbPerMin = 0;
    bool slopeBetweenCourses = false;
    Sample homeAfterWarmUp;
    Sample homeAtEnd;

    bool rssFlat() const { return rssSlopeKbPerMin < kMaxRssSlopeKbPerMin; }
    bool fdsBack() const { return homeAtEnd.fds <= homeAfterWarmUp.fds + kTolerance; }
    bool threadsBack() const { return homeAtEnd.threads <= homeAfterWarmUp.threads + kTolerance; }
    bool flat() const { return rssFlat() && fdsBack() && threadsBack(); }
};

// Prints first/last/max of each series after warmUpS, the slopes of RSS and
// of the heap in use over that part of the run (all samples, and those
// between courses), and fills flatness.rssSlopeKbPerMin.
void summarise(const QList<Sample> &samples, double warmUpS, Flatness &flatness, QTextStream &out);

}  // namespace velnora::soak
