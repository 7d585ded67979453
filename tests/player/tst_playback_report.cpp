// The player's log lines about each file: the decoder mpv chose, and the
// dropped frames at the end of the file.

#include "player/player_stage.h"

#include <QRegularExpression>

using namespace velnora;
using namespace velnora::testing;

namespace {

// The player's lines, as they reach the log.
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

// Keeps a copy of the player's lines and hands every message on to the handler that was there
// before, so the test's normal output stays whole.
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("Velnora: player: ")))
        g_lines.append(message);
    if (g_previous)
        g_previous(type, context, message);
}

// Both patterns are anchored at each end, so a line with extra text does not count: "decoder h264"
// after the prefix matches, "decoder h264 x" does not.
const QRegularExpression kDecoderLine(QStringLiteral("^Velnora: player: decoder \\S+$"));
const QRegularExpression kDropsLine(QStringLiteral("^Velnora: player: dropped frames \\d+ \\(decoder \\d+\\)$"));

}  // namespace

class TestPlaybackReport : public QObject {
    Q_OBJECT

    Clips clips;
    std::unique_ptr<Stage> stage;

    MediaPlayer *player() const { return stage->player.get(); }

    int count(const QRegularExpression &line) const
    {
        int n = 0;
        for (const QString &l : g_lines)
            n += line.match(l).hasMatch() ? 1 : 0;
        return n;
    }

private slots:
    void initTestCase()
    {
        // A failure here keeps Qt Test from running the test functions, which could not work
        // without their clips.
        QVERIFY(!clips.pattern().isEmpty());
        QVERIFY(!clips.longPattern().isEmpty());
        g_previous = qInstallMessageHandler(collect);
    }

    // If initTestCase() failed before installing the handler, g_previous is still null, and
    // installing null restores Qt's default one.
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }

    void init()
    {
        // Drops whatever the previous test's stage logged while closing, so the counts start from
        // zero.
        g_lines.clear();
        stage = std::make_unique<Stage>();
    }

    void cleanup() { stage.reset(); }

    void reportsTheDecoderAndTheDropsOncePerFile()
    {
        player()->open(clips.pattern());
        player()->play();
        QTRY_VERIFY_WITH_TIMEOUT(player()->isCompleted(), kSlow);
        QTRY_COMPARE_WITH_TIMEOUT(count(kDropsLine), 1, kSlow);
        QCOMPARE(count(kDecoderLine), 1);
        // The decoder is known before the end.
        QVERIFY(kDecoderLine.match(g_lines.first()).hasMatch());

        // Played again from the start to its end: the same opening, no
        // new lines.
        player()->play();
        // The first run left isCompleted() true. Without waiting for it to turn false, the next
        // wait would pass at once, before the replay had ended.
        QTRY_VERIFY_WITH_TIMEOUT(!player()->isCompleted(), kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(player()->isCompleted(), kSlow);
        QVERIFY(queuedCallsRan());
        // One decoder line and one drops line, both from the first run.
        QCOMPARE(g_lines.size(), 2);

        // The next file gets its own pair.
        player()->open(clips.pattern());
        player()->play();
        // isCompleted() alone could still speak of the earlier file; equal serials tie it to this
        // opening.
        QTRY_VERIFY_WITH_TIMEOUT(player()->loadedSerial() == player()->openSerial() && player()->isCompleted(),
                                 kSlow);
        QTRY_COMPARE_WITH_TIMEOUT(count(kDropsLine), 2, kSlow);
        QCOMPARE(count(kDecoderLine), 2);
    }

    void reportsTheDropsOfAFileCutShort_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("stopped") << false;
        QTest::newRow("replaced") << true;
    }

    // Both rows leave a long clip midway, by stop() or by opening another file, and expect the
    // drops line without the clip reaching its end.
    void reportsTheDropsOfAFileCutShort()
    {
        QFETCH(bool, replace);
        player()->open(clips.longPattern());
        player()->play();
        QTRY_VERIFY_WITH_TIMEOUT(player()->isPlaying() && player()->position() > 300, kSlow);
        QTRY_COMPARE_WITH_TIMEOUT(count(kDecoderLine), 1, kSlow);
        // Nothing is reported while the file still plays, so the line awaited below comes from the
        // cut.
        QCOMPARE(count(kDropsLine), 0);
        if (replace)
            player()->open(clips.pattern());
        else
            player()->stop();
        QTRY_COMPARE_WITH_TIMEOUT(count(kDropsLine), 1, kSlow);
    }

    void saysNothingAboutAFileThatDidNotOpen()
    {
        player()->open(clips.garbage());
        // Waiting for the error first makes sure the opening has failed before the log is checked
        // for silence.
        QTRY_COMPARE_WITH_TIMEOUT(stage->recorder.errors.size(), 1, kSlow);
        QVERIFY(queuedCallsRan());
        QVERIFY2(g_lines.isEmpty(), qPrintable(g_lines.join(QLatin1Char('\n'))));
    }
};

VELNORA_PLAYER_TEST_MAIN(TestPlaybackReport, )
#include "tst_playback_report.moc"
