// The app playing a lesson: starts up like the app (signed in from the kept
// session, so on the home screen), opens the course player over the home
// screen as a course card does, lets the first lesson play to its end and
// reports, from the moment the lesson starts playing to its end:
//   cpu_ms       CPU time of the whole process (all threads),
//   wall_ms      the time that took,
//   peak_rss_mb  the process's peak resident memory (VmHWM, whole run),
//   frame_drops / decoder_drops   mpv's frame-drop-count and
//                decoder-frame-drop-count at the end,
//   hwdec        the decoder mpv chose (hwdec-current),
//   frames       how many frames the window drew meanwhile,
//   home_rss_mb  the resident memory on the home screen, before the player
//                opened,
//   video_w / video_h   the size of the video area, for the yardstick,
//   home_visible whether the home screen under the player was still visible
//                (so drawn) at the end.
// bench/run.sh compares it with the mpv program playing the same clip.
//
//   build/bench/bench_playback COURSE_ID
#include "bench_mpv.h"
#include "bench_support.h"

#include "app/app_startup.h"
#include "core/app_identity.h"
#include "navigation/router.h"
#include "navigation/router_provider.h"
#include "pages/course_player/course_player_page_state.h"
#include "player/media_player.h"
#include "player/mpv_core.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>
#include <QtQml/QQmlExtensionPlugin>

#include <mpv/client.h>

#include <atomic>

Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;

namespace {

QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (!item || item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

int fail(const QString &message)
{
    QTextStream(stderr) << "bench_playback: " << message << Qt::endl;
    return 1;
}

}  // namespace

int main(int argc, char *argv[])
{
    AppStartup::prepareToolkit();
    QGuiApplication app(argc, argv);
    applyAppIdentity();
    if (argc < 2)
        return fail(QStringLiteral("usage: bench_playback COURSE_ID"));
    const QString courseId = QString::fromLocal8Bit(argv[1]);

    AppStartup startup;
    QFuture<void> started = startup.start();
    if (!bench::waitFor([&] { return started.isFinished(); }, 60000) || startup.engine() == nullptr
        || startup.engine()->rootObjects().isEmpty())
        return fail(QStringLiteral("the app did not start"));
    auto *window = qobject_cast<QQuickWindow *>(startup.engine()->rootObjects().constFirst());
    if (!bench::waitFor([&] { return findItem(window->contentItem(), QStringLiteral("homePage")); }, 60000))
        return fail(QStringLiteral("no home screen (is a session kept in the data folder?)"));

    const double homeRss = bench::rssMb();
    RouterProvider::instance()->router()->pushPage(
        QStringLiteral("pages/course_player/CoursePlayerPage.qml"),
        {{QStringLiteral("courseId"), courseId}, {QStringLiteral("courseTitle"), QStringLiteral("Bench")}});
    QQuickItem *page = nullptr;
    if (!bench::waitFor([&] { return (page = findItem(window->contentItem(), QStringLiteral("coursePlayerPage"))); },
                        30000))
        return fail(QStringLiteral("the course player did not open"));
    auto *state = page->property("playerState").value<CoursePlayerPageState *>();
    MediaPlayer *player = state ? state->player() : nullptr;
    if (!player)
        return fail(QStringLiteral("the course player has no player"));

    if (!bench::waitFor([&] { return player->isPlaying(); }, 60000))
        return fail(QStringLiteral("the lesson did not start"));
    std::atomic<int> frames{0};
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; }, Qt::DirectConnection);
    const qint64 cpuStart = bench::cpuMs();
    QElapsedTimer wall;
    wall.start();
    if (!bench::waitFor([&] { return player->isCompleted(); }, 180000))
        return fail(QStringLiteral("the lesson did not end"));
    const qint64 cpu = bench::cpuMs() - cpuStart;
    const qint64 wallMs = wall.elapsed();
    bench::saveMemoryMap(QStringLiteral("bench_playback"));

    QQuickItem *video = findItem(page, QStringLiteral("videoView"));
    QQuickItem *home = findItem(window->contentItem(), QStringLiteral("homePage"));
    QTextStream(stdout) << "cpu_ms=" << cpu << " wall_ms=" << wallMs << " peak_rss_mb="
                        << QString::number(bench::peakRssMb(), 'f', 1)
                        << " frame_drops=" << bench::mpvProperty(player, "frame-drop-count")
                        << " decoder_drops=" << bench::mpvProperty(player, "decoder-frame-drop-count")
                        << " hwdec=" << bench::mpvProperty(player, "hwdec-current") << " frames=" << frames.load()
                        << " home_rss_mb=" << QString::number(homeRss, 'f', 1)
                        << " video_w=" << (video ? qRound(video->width()) : 0)
                        << " video_h=" << (video ? qRound(video->height()) : 0)
                        << " home_visible=" << (home ? (home->isVisible() ? 1 : 0) : -1) << Qt::endl;
    return 0;
}
