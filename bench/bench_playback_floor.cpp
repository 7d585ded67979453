// The floor of the playback benchmark: the least Qt Quick program that
// draws libmpv the way the app does. It takes the app's own player layer
// (MediaPlayer and VideoView, with their mpv options and the library's
// locale and memory settings) and nothing above it: no style, no controls,
// no pages, no backend. A plain Qt Quick window of the app's size (1280×800)
// shows the video in the course player's video area (the left 70 %, the
// whole height) beside a panel of the course panel's colour with a few lines
// of text, and plays one file to its end.
//
// It reports the same figures as bench_playback, from the moment the file
// starts playing to its end:
//   cpu_ms, wall_ms, peak_rss_mb (VmHWM, whole run), frame_drops,
//   decoder_drops, hwdec, frames, video_w / video_h.
// bench/run.sh compares the app with it.
//
//   build/bench/bench_playback_floor FILE
#include "bench_mpv.h"
#include "bench_support.h"

#include "player/media_player.h"
#include "player/mpv_core.h"
#include "player/player_setup.h"
#include "player/video_view.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTextStream>

#include <mpv/client.h>

#include <atomic>

using namespace velnora;

namespace {

const char *const kWindow = R"(
import QtQuick
import VelnoraFloor

Window {
    width: 1280
    height: 800
    visible: true
    color: "#121212"

    property alias player: player

    MediaPlayer {
        id: player
    }

    VideoView {
        objectName: "videoView"
        width: parent.width * 0.7
        height: parent.height
        player: player
    }

    Rectangle {
        x: parent.width * 0.7
        width: parent.width - x
        height: parent.height
        color: "#1c1d1f"

        Column {
            x: 16
            y: 16
            spacing: 12
            Text {
                text: "Oynatma Ölçümü"
                color: "white"
                font.pixelSize: 18
                font.bold: true
            }
            Repeater {
                model: 3
                Text {
                    required property int index
                    text: (index + 1) + ". Ölçüm"
                    color: "#b3b3b3"
                    font.pixelSize: 14
                }
            }
        }
    }
}
)";

int fail(const QString &message)
{
    QTextStream(stderr) << "bench_playback_floor: " << message << Qt::endl;
    return 1;
}

}  // namespace

int main(int argc, char *argv[])
{
    // Qt Quick on OpenGL through EGL, as the app asks for it.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_egl");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return fail(QStringLiteral("usage: bench_playback_floor FILE"));
    const QString file = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
    if (!initMediaLibrary())
        return fail(QStringLiteral("libmpv cannot start"));

    qmlRegisterType<MediaPlayer>("VelnoraFloor", 1, 0, "MediaPlayer");
    qmlRegisterType<VideoView>("VelnoraFloor", 1, 0, "VideoView");
    QQmlApplicationEngine engine;
    engine.loadData(kWindow);
    if (engine.rootObjects().isEmpty())
        return fail(QStringLiteral("the window did not load"));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    auto *player = window->property("player").value<MediaPlayer *>();
    if (!player || !player->core())
        return fail(QStringLiteral("no player"));

    player->open(file);
    player->play();
    if (!bench::waitFor([&] { return player->isPlaying(); }, 60000))
        return fail(QStringLiteral("the file did not start"));
    std::atomic<int> frames{0};
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; }, Qt::DirectConnection);
    const qint64 cpuStart = bench::cpuMs();
    QElapsedTimer wall;
    wall.start();
    if (!bench::waitFor([&] { return player->isCompleted(); }, 180000))
        return fail(QStringLiteral("the file did not end"));
    const qint64 cpu = bench::cpuMs() - cpuStart;
    const qint64 wallMs = wall.elapsed();
    bench::saveMemoryMap(QStringLiteral("bench_playback_floor"));

    auto *video = window->findChild<QQuickItem *>(QStringLiteral("videoView"));
    QTextStream(stdout) << "cpu_ms=" << cpu << " wall_ms=" << wallMs << " peak_rss_mb="
                        << QString::number(bench::peakRssMb(), 'f', 1)
                        << " frame_drops=" << bench::mpvProperty(player, "frame-drop-count")
                        << " decoder_drops=" << bench::mpvProperty(player, "decoder-frame-drop-count")
                        << " hwdec=" << bench::mpvProperty(player, "hwdec-current") << " frames=" << frames.load()
                        << " video_w=" << (video ? qRound(video->width()) : 0)
                        << " video_h=" << (video ? qRound(video->height()) : 0) << Qt::endl;
    return 0;
}
