// MediaPlayer against real clips, drawn by a VideoView in a window.

#include "player/player_stage.h"
#include "support/log_capture.h"

#include <QTcpServer>

using namespace velnora;
using namespace velnora::testing;

class TestMediaPlayer : public QObject {
    Q_OBJECT

    Clips clips;
    std::unique_ptr<Stage> stage;

    MediaPlayer *player() const { return stage->player.get(); }
    Recorder &recorder() const { return stage->recorder; }

    // Opens `file`, plays it and waits until its position has moved.
    bool startPlaying(const QString &file, qint64 from = 0)
    {
        player()->open(file);
        if (from > 0)
            player()->seek(from);
        player()->play();
        return QTest::qWaitFor([&] { return player()->isPlaying() && player()->position() > from + 200; },
                               kSlow);
    }

    static QString closedLocalAddress()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        const quint16 port = server.serverPort();
        server.close();
        return QStringLiteral("http://127.0.0.1:%1/ders.mp4").arg(port);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!clips.pattern().isEmpty());
        QVERIFY(!clips.longPattern().isEmpty());
        QVERIFY(!clips.withAudio().isEmpty());
        QVERIFY(!clips.subtitled().isEmpty());
    }

    void init() { stage = std::make_unique<Stage>(); }

    void cleanup()
    {
        if (stage) {
            const auto repeat = recorder().firstRepeat();
            QVERIFY2(!repeat, qPrintable(repeat.value_or(QString())));
        }
        stage.reset();
    }

    void opensPausedAndReportsTheFile()
    {
        player()->open(clips.pattern());
        QCOMPARE(player()->openSerial(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(player()->loadedSerial(), 1, kSlow);
        QTRY_COMPARE_WITH_TIMEOUT(player()->duration(), 3000, kSlow);
        QTRY_COMPARE_WITH_TIMEOUT(player()->videoSize(), QSize(320, 180), kSlow);
        // Nothing to wait for: it must not start by itself; a slow machine
        // only lets less of that show.
        QTest::qWait(300);
        QCOMPARE(player()->position(), 0);
        QVERIFY(!player()->isPlaying());
        QVERIFY(!player()->isCompleted());
        QVERIFY(recorder().errors.isEmpty());
    }

    void playsToTheEndAndKeepsTheLastFrame_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("video only") << clips.pattern();
        QTest::newRow("with sound") << clips.withAudio();
    }
    void playsToTheEndAndKeepsTheLastFrame()
    {
        QFETCH(QString, file);
        QVERIFY(startPlaying(file));
        QTRY_VERIFY_WITH_TIMEOUT(player()->isCompleted(), kSlow);
        QVERIFY(!player()->isPlaying());
        QVERIFY2(player()->position() >= 2800 && player()->position() <= 3000,
                 qPrintable(QString::number(player()->position())));
        QCOMPARE(recorder().completed, QList<bool>{true});
        QCOMPARE(recorder().playing, (QList<bool>{true, false}));
        const QList<qint64> positions = recorder().positionValues();
        QVERIFY(std::is_sorted(positions.begin(), positions.end()));

        // keep-open: the file stays loaded and ended (nothing to wait for; a
        // slow machine only lets less of an unload show).
        QTest::qWait(500);
        QCOMPARE(player()->duration(), 3000);
        QVERIFY(player()->isCompleted());
        QVERIFY(recorder().errors.isEmpty());
    }

    void playOrPauseTogglesAndReportsEachChangeOnce()
    {
        player()->open(clips.longPattern());
        QTRY_COMPARE_WITH_TIMEOUT(player()->loadedSerial(), 1, kSlow);
        player()->playOrPause();
        QTRY_VERIFY_WITH_TIMEOUT(player()->isPlaying() && player()->position() > 200, kSlow);
        player()->playOrPause();
        QTRY_VERIFY_WITH_TIMEOUT(!player()->isPlaying(), kSlow);
        // The last position before the pause may still be on its way.
        QVERIFY(restsFor([this] { return player()->position(); }, 200));
        const qint64 pausedAt = player()->position();
        // And it stays there (a slow machine only lets less movement show).
        QTest::qWait(500);
        QCOMPARE(player()->position(), pausedAt);
        player()->playOrPause();
        QTRY_VERIFY_WITH_TIMEOUT(player()->isPlaying() && player()->position() > pausedAt, kSlow);
        QCOMPARE(recorder().playing, (QList<bool>{true, false, true}));
    }

    void seeksToTheExactPosition_data()
    {
        QTest::addColumn<qint64>("target");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("forward") << qint64(6000) << qint64(6000);
        QTest::newRow("between frames") << qint64(1234) << qint64(1240);
        QTest::newRow("start") << qint64(0) << qint64(0);
        QTest::newRow("before the start") << qint64(-5000) << qint64(0);
    }
    void seeksToTheExactPosition()
    {
        QFETCH(qint64, target);
        QFETCH(qint64, expected);
        player()->open(clips.longPattern());
        player()->seek(3000);
        QTRY_COMPARE_WITH_TIMEOUT(player()->position(), 3000, kSlow);
        player()->seek(target);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(player()->position() - expected) <= 40, kSlow);
        // Paused where the seek landed: nothing moves it (nothing to wait
        // for; a slow machine only lets less movement show).
        QTest::qWait(300);
        QVERIFY(qAbs(player()->position() - expected) <= 40);
        QVERIFY(!player()->isCompleted());
        QVERIFY(!player()->isPlaying());
    }

    void startsAgainAfterTheEnd_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("play") << "play";
        QTest::newRow("play or pause") << "playOrPause";
        QTest::newRow("seek back, then play") << "seek";
    }
    void startsAgainAfterTheEnd()
    {
        QFETCH(QString, how);
        QVERIFY(startPlaying(clips.pattern()));
        QTRY_VERIFY_WITH_TIMEOUT(player()->isCompleted(), kSlow);
        const int before = recorder().positions.size();

        if (how == "play") {
            player()->play();
        } else if (how == "playOrPause") {
            player()->playOrPause();
        } else {
            player()->seek(1000);
            QVERIFY(!player()->isCompleted());  // at once, before the seek lands
            QTRY_COMPARE_WITH_TIMEOUT(player()->position(), 1000, kSlow);
            QVERIFY(!player()->isPlaying());
            player()->play();
        }
        QTRY_VERIFY_WITH_TIMEOUT(player()->isPlaying(), kSlow);
        QVERIFY(!player()->isCompleted());
        // It went back instead of staying at the end.
        QVERIFY(recorder().positions.size() > before);
        QVERIFY(recorder().positions.at(before).value <= 1000);
        QTRY_VERIFY_WITH_TIMEOUT(player()->isCompleted(), kSlow);
        QCOMPARE(recorder().completed, (QList<bool>{true, false, true}));
    }

    void runsWhatWasIssuedBeforeTheVideoOutputInOrder()
    {
        stage = std::make_unique<Stage>(false);  // no window yet, so no output
        player()->open(clips.pattern());
        player()->open(clips.longPattern());
        player()->seek(4000);
        player()->play();
        // Without a video output nothing runs (nothing to wait for; a slow
        // machine only lets less of a wrong start show).
        QTest::qWait(500);
        QCOMPARE(player()->loadedSerial(), 0);
        QVERIFY(recorder().positions.isEmpty());
        QVERIFY(!player()->isPlaying());

        QVERIFY(stage->show());
        QTRY_VERIFY_WITH_TIMEOUT(player()->isPlaying() && player()->position() > 4200, kSlow);
        QCOMPARE(player()->loadedSerial(), 2);
        QCOMPARE(player()->duration(), 10000);
        QVERIFY(!recorder().durations.contains(3000));  // the first file was replaced unseen
        // The seek ran before play: playback never passed through 0..4 s.
        for (const auto &p : recorder().positions)
            QVERIFY2(p.value == 0 || p.value >= 4000, qPrintable(QString::number(p.value)));
    }

    void neverReportsTheReplacedFileAfterOpen()
    {
        QVERIFY(startPlaying(clips.longPattern(), 6000));
        const QString shortFile = clips.pattern();  // 3 s; the long one is beyond 6 s here

        for (int round = 0; round < 3; ++round) {
            const int positionsBefore = recorder().positions.size();
            const int durationsBefore = recorder().durations.size();
            const int completedBefore = recorder().completed.size();

            if (round == 1)
                player()->open(clips.longPattern());  // replaced again before it loads
            player()->open(shortFile);
            player()->play();
            // The reset is reported at once.
            QCOMPARE(player()->position(), 0);
            QCOMPARE(player()->duration(), 0);
            QVERIFY(!player()->isPlaying());
            QVERIFY(player()->loadedSerial() != player()->openSerial());

            QTRY_VERIFY_WITH_TIMEOUT(player()->loadedSerial() == player()->openSerial()
                                         && player()->position() > 300,
                                     kSlow);
            for (int i = positionsBefore; i < recorder().positions.size(); ++i) {
                const auto p = recorder().positions.at(i);
                QVERIFY2(p.value < 3100, qPrintable(QString::number(p.value)));
                QVERIFY(p.value == 0 || p.loadedSerial == p.openSerial);
            }
            for (int i = durationsBefore; i < recorder().durations.size(); ++i)
                QVERIFY(recorder().durations.at(i) == 0 || recorder().durations.at(i) == 3000);
            QVERIFY(!recorder().completed.mid(completedBefore).contains(true));

            // Back to the long file, far into it, for the next round.
            player()->open(clips.longPattern());
            player()->seek(6000);
            player()->play();
            QTRY_VERIFY_WITH_TIMEOUT(player()->loadedSerial() == player()->openSerial()
                                         && player()->position() > 6200,
                                     kSlow);
        }
        QVERIFY(recorder().errors.isEmpty());
    }

    void reportsAddressesThatCannotBeOpened_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("ytdl") << "ytdl://x";
        QTest::newRow("javascript") << "javascript:alert(1)";
        QTest::newRow("edl") << "edl://" + clips.pattern();
        QTest::newRow("lavfi") << "av://lavfi:testsrc";
        QTest::newRow("relative") << "clip.mp4";
        QTest::newRow("empty") << "";
        QTest::newRow("unreachable") << closedLocalAddress();
        QTest::newRow("missing file") << "/nonexistent/velnora/ders.mp4";
        QTest::newRow("missing file url") << "file:///nonexistent/velnora/ders.mp4";
        QTest::newRow("not a video") << clips.garbage();
        QTest::newRow("very long") << "http://127.0.0.1:1/" + QString(100000, u'a') + ".mp4";
    }
    void reportsAddressesThatCannotBeOpened()
    {
        QFETCH(QString, address);
        QVERIFY(startPlaying(clips.pattern()));

        LogCapture log;
        player()->open(address);
        QTRY_COMPARE_WITH_TIMEOUT(recorder().errors.size(), 1, kSlow);
        QVERIFY(recorder().errors.first().startsWith("Video açılamadı"));
        // One "Hata: " line, of a bounded length whatever the address.
        QStringList lines;
        for (const LogCapture::Line &line : log.lines())
            if (line.message.startsWith(QStringLiteral("Hata: ")))
                lines << line.message;
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().size() < 500, qPrintable(lines.first().left(600)));
        QVERIFY(!player()->isPlaying());
        QCOMPARE(player()->position(), 0);
        QCOMPARE(player()->duration(), 0);
        // Reported once: nothing to wait for, a slow machine only lets less
        // of a second report show.
        QTest::qWait(300);
        QCOMPARE(recorder().errors.size(), 1);
        QVERIFY(!player()->isPlaying());
        QVERIFY(player()->loadedSerial() != player()->openSerial());

        // The player goes on working.
        player()->open(clips.pattern());
        QTRY_COMPARE_WITH_TIMEOUT(player()->duration(), 3000, kSlow);
        QCOMPARE(recorder().errors.size(), 1);
    }

    void stopUnloadsTheFile()
    {
        QVERIFY(startPlaying(clips.longPattern()));
        player()->stop();
        QCOMPARE(player()->position(), 0);
        QCOMPARE(player()->duration(), 0);
        QVERIFY(!player()->isPlaying());
        const int positions = recorder().positions.size();
        // Nothing of the unloaded file comes (nothing to wait for; a slow
        // machine only lets less of it show), and play has nothing to play.
        QTest::qWait(500);
        QCOMPARE(recorder().positions.size(), positions);
        player()->play();
        QTest::qWait(500);
        QVERIFY(!player()->isPlaying());
        QCOMPARE(recorder().positions.size(), positions);
        QVERIFY(recorder().errors.isEmpty());
    }

    void disposeIsFinalAndCanBeRepeated()
    {
        QVERIFY(startPlaying(clips.longPattern()));
        QSignalSpy disposed(player(), &MediaPlayer::disposedChanged);
        player()->dispose();
        QVERIFY(player()->isDisposed());
        QVERIFY(!player()->isPlaying());
        QVERIFY(!player()->core());
        player()->dispose();
        QCOMPARE(disposed.size(), 1);

        const int positions = recorder().positions.size();
        const int playing = recorder().playing.size();
        player()->open(clips.pattern());
        player()->play();
        player()->seek(1000);
        player()->playOrPause();
        player()->pause();
        player()->stop();
        // Nothing runs after dispose (nothing to wait for; a slow machine
        // only lets less of it show).
        QTest::qWait(1000);
        QCOMPARE(recorder().positions.size(), positions);
        QCOMPARE(recorder().playing.size(), playing);
        QCOMPARE(player()->openSerial(), 1);
        QVERIFY(recorder().errors.isEmpty());
    }

    void disposeBeforeTheVideoOutputExists()
    {
        stage = std::make_unique<Stage>(false);
        player()->open(clips.pattern());
        player()->play();
        player()->dispose();
        QVERIFY(stage->show());
        // The output arrives after dispose: nothing runs (nothing to wait
        // for; a slow machine only lets less of it show).
        QTest::qWait(500);
        QVERIFY(recorder().positions.isEmpty());
        QVERIFY(!player()->isPlaying());
    }

    // A listener that connects (as the course player page does) gets every
    // change from then on, and nothing once it has disconnected.
    void reportsChangesToAListener()
    {
        QList<qint64> positions;
        QList<bool> playing;
        QList<bool> completed;
        QObject context;
        VideoPlayer *video = player();
        const QMetaObject::Connection position =
            QObject::connect(video, &VideoPlayer::positionChanged, &context, [&](qint64 v) { positions << v; });
        const QMetaObject::Connection play =
            QObject::connect(video, &VideoPlayer::playingChanged, &context, [&](bool v) { playing << v; });
        QObject::connect(video, &VideoPlayer::completedChanged, &context, [&](bool v) { completed << v; });

        QVERIFY(startPlaying(clips.pattern()));
        QTRY_VERIFY_WITH_TIMEOUT(player()->isCompleted(), kSlow);
        QCOMPARE(positions, recorder().positionValues());
        QCOMPARE(playing, (QList<bool>{true, false}));
        QCOMPARE(completed, QList<bool>{true});

        // Nothing arrives after disconnecting.
        QObject::disconnect(position);
        QObject::disconnect(play);
        const int count = positions.size();
        player()->seek(0);
        player()->play();
        QTRY_VERIFY_WITH_TIMEOUT(player()->position() > 500, kSlow);
        QCOMPARE(positions.size(), count);
        QCOMPARE(playing.size(), 2);
        QCOMPARE(completed, (QList<bool>{true, false}));  // still listening
    }

    void reportsSubtitleText()
    {
        player()->open(clips.subtitled());
        QTRY_COMPARE_WITH_TIMEOUT(player()->subtitleText(), QStringLiteral("Merhaba dünya"), kSlow);
        player()->seek(3000);
        QTRY_COMPARE_WITH_TIMEOUT(player()->position(), 3000, kSlow);
        QTRY_COMPARE_WITH_TIMEOUT(player()->subtitleText(), QString(), kSlow);
        player()->seek(1000);
        QTRY_COMPARE_WITH_TIMEOUT(player()->subtitleText(), QStringLiteral("Merhaba dünya"), kSlow);
        // A new file starts without the old line.
        player()->open(clips.pattern());
        QCOMPARE(player()->subtitleText(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(player()->duration(), 3000, kSlow);
        QCOMPARE(player()->subtitleText(), QString());
    }
};

VELNORA_PLAYER_TEST_MAIN(TestMediaPlayer, )
#include "tst_media_player.moc"
