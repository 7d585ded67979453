#pragma once

#include "app/app_startup.h"

// Shared pieces of the player tests: short clips made with ffmpeg at test
// time, a window with a VideoView and its MediaPlayer, and a recorder of
// everything the player reports.

#include "player/media_player.h"
#include "player/video_view.h"
#include "support/test_support.h"

#include <QColor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace velnora::testing {

class Clips {
public:
    // 3 s of ffmpeg's test pattern, 320x180 (16:9), 25 frames/s.
    QString pattern() { return make("pattern.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-t", "3"}); }
    // The same, 10 s long.
    QString longPattern() { return make("long.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-t", "10"}); }
    // The same, 30 s long.
    QString pattern30() { return make("long30.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-t", "30"}); }
    // 3 s with a sine tone.
    QString withAudio()
    {
        return make("audio.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-f", "lavfi", "-i",
                                  "sine=frequency=440", "-t", "3", "-c:a", "aac", "-shortest"});
    }
    // 2 s, 320x180: the upper half red, the lower half blue.
    QString bands()
    {
        return make("bands.mp4", {"-f", "lavfi", "-i", "color=c=red:s=320x90:r=25:d=2", "-f", "lavfi", "-i",
                                  "color=c=blue:s=320x90:r=25:d=2", "-filter_complex", "vstack"});
    }
    // 10 s of one colour (ffmpeg's colour name or 0xRRGGBB), 320x180.
    QString solid(const QString &color)
    {
        return make("solid-" + color + ".mp4",
                    {"-f", "lavfi", "-i", "color=c=" + color + ":s=320x180:r=25:d=10"});
    }
    // 4 s with a subtitle track: "Merhaba dünya" from 0 to 2 s.
    QString subtitled()
    {
        const QString srt = m_dir.filePath("lines.srt");
        QFile file(srt);
        if (!file.exists()) {
            if (!file.open(QIODevice::WriteOnly))
                return {};
            file.write("1\n00:00:00,000 --> 00:00:02,000\nMerhaba dünya\n\n");
            file.close();
        }
        return make("subtitled.mkv", {"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=4", "-i", srt,
                                      "-map", "0:v", "-map", "1:s", "-c:s", "srt", "-disposition:s:0", "default"});
    }

    // Bytes that no demuxer recognises, named like a video.
    QString garbage()
    {
        const QString out = m_dir.filePath("garbage.mp4");
        QFile file(out);
        if (!file.exists() && file.open(QIODevice::WriteOnly)) {
            QByteArray bytes(64 * 1024, Qt::Uninitialized);
            quint32 x = 2463534242u;
            for (char &b : bytes) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                b = char(x);
            }
            file.write(bytes);
        }
        return out;
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    QString make(const QString &name, QStringList input)
    {
        const QString out = m_dir.filePath(name);
        if (QFile::exists(out))
            return out;
        QStringList args{"-v", "error", "-y"};
        args += input;
        args += QStringList{"-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", out};
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", args);
        if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
            qWarning().noquote() << "ffmpeg failed:" << ffmpeg.readAllStandardError();
            return {};
        }
        return out;
    }

    QTemporaryDir m_dir;
};

// Every value the player reported, in order, with the serials at that time.
struct Recorder {
    struct Position {
        qint64 value;
        int openSerial;
        int loadedSerial;
    };
    QList<Position> positions;
    QList<qint64> durations;
    QList<bool> playing;
    QList<bool> completed;
    QStringList subtitles;
    QStringList errors;

    void attach(MediaPlayer *player)
    {
        QObject::connect(player, &MediaPlayer::positionChanged, player, [this, player](qint64 v) {
            positions.append({v, player->openSerial(), player->loadedSerial()});
        });
        QObject::connect(player, &MediaPlayer::durationChanged, player, [this](qint64 v) { durations.append(v); });
        QObject::connect(player, &MediaPlayer::playingChanged, player, [this](bool v) { playing.append(v); });
        QObject::connect(player, &MediaPlayer::completedChanged, player, [this](bool v) { completed.append(v); });
        QObject::connect(player, &MediaPlayer::subtitleTextChanged, player,
                         [this](const QString &v) { subtitles.append(v); });
        QObject::connect(player, &MediaPlayer::error, player, [this](const QString &v) { errors.append(v); });
    }

    QList<qint64> positionValues() const
    {
        QList<qint64> values;
        for (const Position &p : positions)
            values.append(p.value);
        return values;
    }

    // The first value that repeats the one before it (starting from the
    // initial value), if any, as text.
    std::optional<QString> firstRepeat() const
    {
        if (auto r = repeatIn(positionValues(), qint64(0)))
            return "position " + *r;
        if (auto r = repeatIn(durations, qint64(0)))
            return "duration " + *r;
        if (auto r = repeatIn(playing, false))
            return "playing " + *r;
        if (auto r = repeatIn(completed, false))
            return "completed " + *r;
        if (auto r = repeatIn(subtitles, QString()))
            return "subtitle " + *r;
        return std::nullopt;
    }

private:
    template <class T>
    static std::optional<QString> repeatIn(const QList<T> &values, T initial)
    {
        T previous = initial;
        for (int i = 0; i < values.size(); ++i) {
            if (values[i] == previous)
                return QStringLiteral("at %1").arg(i);
            previous = values[i];
        }
        return std::nullopt;
    }
};

// A 400x400 window filled by a VideoView that shows `player`.
struct Stage {
    std::unique_ptr<QQuickWindow> window;
    QPointer<VideoView> view;
    std::unique_ptr<MediaPlayer> player;
    Recorder recorder;

    explicit Stage(bool show = true)
    {
        window = std::make_unique<QQuickWindow>();
        window->resize(400, 400);
        window->setColor(Qt::darkGreen);  // anything the view does not cover shows
        player = std::make_unique<MediaPlayer>();
        recorder.attach(player.get());
        view = addView();
        if (show)
            this->show();
    }

    ~Stage()
    {
        if (player)
            player->dispose();
        window.reset();
        player.reset();
    }

    VideoView *addView()
    {
        auto *v = new VideoView(window->contentItem());
        v->setSize(QSizeF(400, 400));
        v->setPlayer(player.get());
        return v;
    }

    bool show()
    {
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    QColor pixel(int x, int y) const { return window->grabWindow().pixelColor(x, y); }
};

// Runs the event loop until value() has kept the same value for quietMs on
// end (at most kSlow in all): for a value that comes to rest after a change
// whose last report may still be on its way, such as the position after a
// pause. A value that never rests makes it fail; a slow machine can only make
// it come to rest sooner.
template <class F>
bool restsFor(F value, int quietMs)
{
    auto last = value();
    QElapsedTimer still;
    still.start();
    return QTest::qWaitFor([&] {
        const auto now = value();
        if (now != last) {
            last = now;
            still.restart();
        }
        return still.elapsed() >= quietMs;
    }, kSlow);
}

inline bool isRed(const QColor &c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; }
inline bool isBlue(const QColor &c) { return c.blue() > 180 && c.red() < 80 && c.green() < 80; }
inline bool isBlack(const QColor &c) { return c.red() < 24 && c.green() < 24 && c.blue() < 24; }

// Prepares the process for the player tests: Qt Quick draws as in the app
// (on OpenGL, text from the platform's glyphs).
inline void useOpenGL()
{
    AppStartup::prepareRendering();
}

}  // namespace velnora::testing

// main() of a player test program: `prepare` runs before the application
// exists (environment for D-Bus, say), then Qt Quick is put on OpenGL.
#define VELNORA_PLAYER_TEST_MAIN(TestClass, prepare)                                               \
    int main(int argc, char **argv)                                                               \
    {                                                                                             \
        prepare;                                                                                  \
        velnora::testing::useOpenGL();                                                            \
        QGuiApplication app(argc, argv);                                                          \
        TestClass test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                \
        return QTest::qExec(&test, argc, argv);                                                   \
    }
