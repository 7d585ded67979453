// How the home screen copes with a large catalogue: the wall and CPU time
// from start-up to the first drawn frame of the course page, the peak
// resident memory, and the user-interface thread's time for one profile
// update (a lesson finished) once the page has settled.
//
//   xvfb-run -a -s "-screen 0 1280x800x24" env LIBGL_ALWAYS_SOFTWARE=1
//       build/bench/bench_home_scale --courses 1000 [--limit-mb 8000] [--timeout-s 180]
//       [--screenshot home.png] [--idle-s 5]
//
// Prints one line:
//   courses=N first_frame_ms=.. cpu_ms=.. peak_rss_mb=.. profile_update_ms=..
// With --idle-s, the page is then left alone (after 3 s to settle) that long and the process's CPU
// use meanwhile goes to stderr as idle_cpu_pct=.. (100 is one core).
// A run that passes the memory limit or the time limit stops there and
// prints what it reached, with status=memory-limit or status=timeout.
#include "app/app_startup.h"
#include "providers/app_providers.h"
#include "support/memory_backend.h"
#include "support/quick_items.h"
#include "support/started_app.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;
using velnora::testing::MemoryBackend;
using velnora::testing::StartedApp;

namespace {

const char *const kWindowQml = R"(
import QtQuick
import QtQuick.Controls
import Velnora

ApplicationWindow {
    width: 1280
    height: 800
    visible: true
    HomePage {
        anchors.fill: parent
        providers: RouterProvider.router.providers
    }
}
)";

const char *const kTitles[] = {"Arduino ile Robotik", "Satranç Stratejileri", "Python ile Kodlama",
                               "Grafik Tasarımın Temelleri", "Web Programlama", "Dijital İllüstrasyon"};

int courses = 50;
QElapsedTimer sinceStart;

double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1.0e6;
}

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

double currentRssMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// Stops a run that would take the machine's memory or never finish.
void watch(double limitMb, int timeoutS)
{
    static std::atomic<bool> stop{false};
    std::thread([limitMb, timeoutS] {
        while (!stop) {
            const char *status = nullptr;
            if (currentRssMb() > limitMb)
                status = "memory-limit";
            else if (sinceStart.elapsed() > timeoutS * 1000LL)
                status = "timeout";
            if (status) {
                std::printf("courses=%d first_frame_ms=- cpu_ms=%.0f peak_rss_mb=%.0f profile_update_ms=- "
                            "status=%s elapsed_ms=%lld\n",
                            courses, processCpuMs(), peakRssMb(), status, qint64(sinceStart.elapsed()));
                std::fflush(stdout);
                _exit(2);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }).detach();
}

UserModel profileOf(const QString &uid, int finishedLessonOf)
{
    UserModel u;
    u.uid = uid;
    u.username = QStringLiteral("ogrenci");
    u.name = QStringLiteral("Ayşe");
    u.surname = QStringLiteral("Kaya");
    // A few courses under way, a few finished.
    for (int i = 0; i < courses; i += 7) {
        const QString id = QStringLiteral("c%1").arg(i, 5, 10, QLatin1Char('0'));
        u.isStarted.insert(id, true);
        u.courseProgress.insert(id, i % 3 == 0 ? 100.0 : 40.0);
    }
    if (finishedLessonOf >= 0) {
        const QString id = QStringLiteral("c%1").arg(finishedLessonOf, 5, 10, QLatin1Char('0'));
        u.isStarted.insert(id, true);
        u.courseProgress.insert(id, 50.0);
    }
    return u;
}

QQuickItem *findNamed(QQuickItem *root, const QString &name)
{
    return velnora::testing::findItem(root, name);
}

}  // namespace

int main(int argc, char *argv[])
{
    sinceStart.start();
    AppStartup::prepareToolkit();
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("courses"), QStringLiteral("Courses in the catalogue."), QStringLiteral("N"),
                      QStringLiteral("50")});
    parser.addOption({QStringLiteral("limit-mb"), QStringLiteral("Stop past this resident size."),
                      QStringLiteral("MB"), QStringLiteral("8000")});
    parser.addOption({QStringLiteral("timeout-s"), QStringLiteral("Stop after this long."), QStringLiteral("S"),
                      QStringLiteral("180")});
    parser.addOption({QStringLiteral("screenshot"), QStringLiteral("Save the settled page here."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("idle-s"), QStringLiteral("Then measure the CPU use at rest this long."),
                      QStringLiteral("S"), QStringLiteral("0")});
    parser.process(app);
    courses = parser.value(QStringLiteral("courses")).toInt();
    watch(parser.value(QStringLiteral("limit-mb")).toDouble(), parser.value(QStringLiteral("timeout-s")).toInt());

    auto *backend = new MemoryBackend;
    const QString email = QStringLiteral("ayse@velnora.test");
    const QString uid = backend->addAccount(email, QStringLiteral("secret1"));
    for (int i = 0; i < courses; ++i) {
        const QString title = QString::fromUtf8(kTitles[i % std::size(kTitles)]) + QStringLiteral(" %1").arg(i + 1);
        backend->putDocument(QStringLiteral("courses/c%1").arg(i, 5, 10, QLatin1Char('0')),
                             ValueMap{{"title", title}, {"description", "Adım adım dersler ve küçük projeler."}});
    }
    backend->putDocument(QStringLiteral("users/") + uid, profileOf(uid, -1).toMap());
    (void)backend->signInWithEmailAndPassword(email, QStringLiteral("secret1"));

    QTemporaryDir dir;
    QFile root(dir.filePath(QStringLiteral("BenchWindow.qml")));
    if (!root.open(QIODevice::WriteOnly))
        return 1;
    root.write(kWindowQml);
    root.close();

    StartedApp started;
    if (!started.start(backend, QStringLiteral("velnora.test"), QUrl::fromLocalFile(root.fileName())))
        return 1;
    QQuickWindow *window = started.window();
    // The course page shown, then one frame drawn with it.
    QQuickItem *greeting = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] { return (greeting = findNamed(window->contentItem(), QStringLiteral("greetingName")))
                     && greeting->isVisible(); },
        3600 * 1000);
    if (!shown || !velnora::testing::frameDrawn(window, 3600 * 1000))
        return 1;
    const qint64 firstFrameMs = sinceStart.elapsed();
    const double firstFrameCpuMs = processCpuMs();

    // Settled: the event queue empty and one more frame drawn.
    QCoreApplication::processEvents();
    (void)velnora::testing::frameDrawn(window, 3600 * 1000);

    if (parser.isSet(QStringLiteral("screenshot"))) {
        // Every picture in view loaded and drawn.
        const auto pictures = [&] {
            QList<QQuickItem *> items{window->contentItem()};
            for (qsizetype i = 0; i < items.size(); ++i)
                items << items.at(i)->childItems();
            return std::all_of(items.cbegin(), items.cend(), [](QQuickItem *item) {
                return item->objectName() != QLatin1String("cardPicture") || item->property("status").toInt() == 1;
            });
        };
        (void)QTest::qWaitFor(pictures, 60000);
        (void)velnora::testing::frameDrawn(window, 60000);
        window->grabWindow().save(parser.value(QStringLiteral("screenshot")));
    }

    // One lesson finished in a course that was not started: the profile
    // arrives, the page derives its lists and draws the change.
    QSignalSpy profiles(started.providers()->currentUserProvider(), &ProviderState::changed);
    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
    const double before = threadCpuMs();
    backend->putDocument(QStringLiteral("users/") + uid, profileOf(uid, 1).toMap());
    (void)QTest::qWaitFor([&] { return !profiles.isEmpty(); }, 3600 * 1000);
    const int framesBefore = int(frames.size());
    window->update();
    (void)QTest::qWaitFor([&] { return frames.size() > framesBefore; }, 3600 * 1000);
    const double profileUpdateMs = threadCpuMs() - before;

    QTextStream(stdout) << "courses=" << courses << " first_frame_ms=" << firstFrameMs
                        << " cpu_ms=" << qRound64(firstFrameCpuMs) << " peak_rss_mb=" << qRound64(peakRssMb())
                        << " profile_update_ms=" << QString::number(profileUpdateMs, 'f', 1) << Qt::endl;
    std::fflush(stdout);
    if (const int idleS = parser.value(QStringLiteral("idle-s")).toInt(); idleS > 0) {
        // Past the short animations that follow the update.
        QTest::qWait(3000);
        const double cpuBefore = processCpuMs();
        QSignalSpy idleFrames(window, &QQuickWindow::frameSwapped);
        QTest::qWait(idleS * 1000);
        QTextStream(stderr) << "idle_cpu_pct=" << QString::number((processCpuMs() - cpuBefore) / (idleS * 10.0), 'f', 1)
                            << " idle_frames=" << idleFrames.size() << Qt::endl;
    }
    started.stop();
    _exit(0);
}
