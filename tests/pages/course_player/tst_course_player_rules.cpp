// The course player page's playback rules against a scripted player, with no
// mpv and no window: the first lesson opens by itself, a lesson counts as
// watched at 90 % of its duration and is sent once per opening, and the end
// of a lesson leads to the next one after a countdown that "İPTAL", another
// lesson or closing the page stops.

#include "pages/course_player/player_page_stage.h"

#include "notices/notice_queue.h"
#include "support/scripted_player.h"

using namespace velnora;
using namespace velnora::testing;

class TestCoursePlayerRules : public QObject {
    Q_OBJECT

    static inline const QString kA = QStringLiteral("file:///dersler/a.mp4");
    static inline const QString kB = QStringLiteral("file:///dersler/b.mp4");
    static inline const QString kC = QStringLiteral("file:///dersler/c.mp4");
    static constexpr qint64 kLessonMs = 100000;

    std::unique_ptr<PlayerWorld> world;
    std::unique_ptr<ScriptedPlayer> player;
    std::unique_ptr<CoursePlayerPageState> state;

    int transactions() const { return world->backend->calls(MemoryBackend::Op::Transaction); }

    // Seeds the course with one lesson per address (ids l1, l2, ...), opens
    // the page on it with the scripted player and waits until the first
    // lesson has been opened.
    bool openPage(const QStringList &urls)
    {
        QList<LessonSeed> lessons;
        for (int i = 0; i < urls.size(); ++i)
            lessons.append({QStringLiteral("l%1").arg(i + 1), QStringLiteral("Ders %1").arg(i + 1), urls.at(i)});
        world->seedCourse(kPlayerCourse, lessons);
        state->setCourseId(kPlayerCourse);
        state->setCourseTitle(kPlayerCourseTitle);
        state->setPlayer(player.get());
        // Short enough that no test sits through the real 10 s.
        state->setNextLessonDelayMs(50);
        state->setUp();
        return QTest::qWaitFor([&] { return !player->opened().isEmpty(); }, kSlow);
    }

    // Opens lesson `index` as a tap on its row does, and lets it load.
    void playLesson(const QString &url, int index)
    {
        state->_playVideo(url, index);
        player->load(kLessonMs);
    }

private slots:
    void init()
    {
        NoticeQueue::instance()->clear();
        world = std::make_unique<PlayerWorld>();
        QVERIFY(world->signIn());
        player = std::make_unique<ScriptedPlayer>();
        state = std::make_unique<CoursePlayerPageState>(world->providers.get());
    }

    void cleanup()
    {
        state.reset();
        player.reset();
        world.reset();
        NoticeQueue::instance()->clear();
    }

    void opensTheFirstLessonAndPlaysIt()
    {
        QVERIFY(openPage({kA, kB, kC}));
        QCOMPARE(player->calls(), (QStringList{QStringLiteral("open ") + kA, QStringLiteral("play")}));
        QCOMPARE(state->currentIndex(), 0);
        QVERIFY(state->playbackStarted());
        QVERIFY(!state->completionRecorded());
        // The state made no player of its own: the view has nothing to draw.
        QVERIFY(!state->player());
    }

    void ninetyPercentOfTheDuration_data()
    {
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("100 s at 90.000 s") << qint64(100000) << qint64(90000) << true;
        QTest::newRow("100 s at 89.999 s") << qint64(100000) << qint64(89999) << false;
        QTest::newRow("100 s at its end") << qint64(100000) << qint64(100000) << true;
        QTest::newRow("10 s at 9 s") << qint64(10000) << qint64(9000) << true;
        QTest::newRow("10 s at 1 s") << qint64(10000) << qint64(1000) << false;
        QTest::newRow("1 ms at 1 ms") << qint64(1) << qint64(1) << true;
        QTest::newRow("duration not known") << qint64(0) << qint64(90000) << false;
    }
    void ninetyPercentOfTheDuration()
    {
        QFETCH(qint64, duration);
        QFETCH(qint64, position);
        QFETCH(bool, recorded);
        QVERIFY(openPage({kA, kB}));
        player->load(duration);
        player->reach(position);
        // Never in the position's own handler: the step waits for a frame
        // (here, with no window, for the next turn of the event loop).
        QVERIFY(!state->completionRecorded());
        QVERIFY(queuedCallsRan());
        QCOMPARE(state->completionRecorded(), recorded);
        if (recorded) {
            QTRY_COMPARE_WITH_TIMEOUT(world->completedLessons(kPlayerCourse), QStringList{"l1"}, kSlow);
            QCOMPARE(transactions(), 1);
            QCOMPARE(world->progress(kPlayerCourse), 50.0);
        } else {
            QCOMPARE(transactions(), 0);
            QCOMPARE(world->completedLessons(kPlayerCourse), QStringList());
        }
    }

    // Passing the mark again within one opening sends nothing more, also
    // after a replay from the end; opening the lesson again sends it again.
    void sentOncePerOpening()
    {
        QVERIFY(openPage({kA, kB}));
        // The end below starts a countdown that must not run out meanwhile.
        state->setNextLessonDelayMs(CoursePlayerPageState::kNextLessonDelayMs);
        player->load(kLessonMs);
        player->reach(95000);
        player->reach(96000);
        QTRY_VERIFY_WITH_TIMEOUT(state->completionRecorded(), kSlow);
        QTRY_COMPARE_WITH_TIMEOUT(world->completedLessons(kPlayerCourse), QStringList{"l1"}, kSlow);
        QCOMPARE(transactions(), 1);

        // Back below the mark and past it again.
        state->seekToSeconds(10);
        QCOMPARE(player->position(), qint64(10000));
        player->reach(91000);
        // Played to the end and started again with play.
        player->end();
        state->playOrPause();
        QVERIFY(player->isPlaying());
        QCOMPARE(player->position(), qint64(0));
        player->reach(92000);
        QVERIFY(queuedCallsRan());
        QVERIFY(state->completionRecorded());
        QCOMPARE(transactions(), 1);

        // Another lesson, then this one again: a new opening.
        playLesson(kB, 1);
        QVERIFY(!state->completionRecorded());
        playLesson(kA, 0);
        player->reach(93000);
        QTRY_VERIFY_WITH_TIMEOUT(state->completionRecorded(), kSlow);
        QTRY_COMPARE_WITH_TIMEOUT(transactions(), 2, kSlow);
        QCOMPARE(world->completedLessons(kPlayerCourse), QStringList{"l1"});
    }

    // A step still waiting for its frame when another lesson opens belongs
    // to the lesson that was replaced: it must not mark the new one.
    void aPendingStepOfAReplacedLessonIsDropped()
    {
        QVERIFY(openPage({kA, kB}));
        player->load(kLessonMs);
        player->reach(95000);
        state->_playVideo(kB, 1);
        QVERIFY(queuedCallsRan());
        QVERIFY(!state->completionRecorded());
        QCOMPARE(transactions(), 0);
        QCOMPARE(player->opened(), (QStringList{kA, kB}));
    }

    void endOfALesson_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<int>("ended");
        QTest::addColumn<bool>("countdown");
        QTest::addColumn<QStringList>("openedAfter");
        QTest::newRow("first of three") << QStringList{kA, kB, kC} << 0 << true << QStringList{kA, kB};
        QTest::newRow("middle of three") << QStringList{kA, kB, kC} << 1 << true << QStringList{kA, kB, kC};
        QTest::newRow("last of three") << QStringList{kA, kB, kC} << 2 << false << QStringList{kA, kC};
        QTest::newRow("the only lesson") << QStringList{kA} << 0 << false << QStringList{kA};
        // The countdown runs out and opens nothing.
        QTest::newRow("next without address") << QStringList{kA, QString(), kC} << 0 << true << QStringList{kA};
    }
    void endOfALesson()
    {
        QFETCH(QStringList, urls);
        QFETCH(int, ended);
        QFETCH(bool, countdown);
        QFETCH(QStringList, openedAfter);
        QVERIFY(openPage(urls));
        if (ended == 0)
            player->load(kLessonMs);
        else
            playLesson(urls.at(ended), ended);
        player->end();

        QCOMPARE(state->countdownRunning(), countdown);
        QPointer<Notice> bar = NoticeQueue::instance()->current();
        if (countdown) {
            QVERIFY(bar);
            QCOMPARE(bar->kind(), Notice::Countdown);
            QCOMPARE(bar->text(), QStringLiteral("Sonraki derse geçiliyor..."));
            QCOMPARE(bar->duration(), 50);
            QTRY_VERIFY_WITH_TIMEOUT(!state->countdownRunning(), kSlow);
            QTRY_VERIFY_WITH_TIMEOUT(!bar || bar->isClosed(), kSlow);
        } else {
            QVERIFY(!bar);
        }
        QVERIFY(queuedCallsRan());
        QCOMPARE(player->opened(), openedAfter);
        const int next = ended + 1;
        const bool opensNext = countdown && !urls.at(next).isEmpty();
        QCOMPARE(state->currentIndex(), opensNext ? next : ended);
        // The ended lesson is not opened again: it stays on its last frame.
        QCOMPARE(player->isCompleted(), !opensNext);
    }

    // How a running countdown stops without opening the next lesson.
    void countdownStopped_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("İPTAL") << "cancel";
        QTest::newRow("another lesson") << "tap";
        QTest::newRow("page closed") << "close";
    }
    void countdownStopped()
    {
        QFETCH(QString, how);
        QVERIFY(openPage({kA, kB, kC}));
        // Long enough that it cannot run out while the test looks.
        state->setNextLessonDelayMs(CoursePlayerPageState::kNextLessonDelayMs);
        player->load(kLessonMs);
        player->end();
        QVERIFY(state->countdownRunning());
        QPointer<Notice> bar = NoticeQueue::instance()->current();
        QVERIFY(bar);

        if (how == QStringLiteral("cancel")) {
            bar->triggerAction();
            QVERIFY(!state->countdownRunning());
            QTRY_VERIFY_WITH_TIMEOUT(!bar || bar->isClosed(), kSlow);
            QCOMPARE(player->opened(), QStringList{kA});
            QVERIFY(player->isCompleted());
        } else if (how == QStringLiteral("tap")) {
            state->_playVideo(kC, 2);
            QVERIFY(!state->countdownRunning());
            QTRY_VERIFY_WITH_TIMEOUT(!bar || bar->isClosed(), kSlow);
            QCOMPARE(player->opened(), (QStringList{kA, kC}));
            QCOMPARE(state->currentIndex(), 2);
        } else {
            state->tearDown();
            QVERIFY(!state->_nextLessonTimer().isActive());
            QVERIFY(!state->countdownRunning());
            // The player is stopped, then let go of.
            QCOMPARE(player->calls().mid(player->calls().size() - 2),
                     (QStringList{QStringLiteral("stop"), QStringLiteral("dispose")}));
            // The bar stays up for its time; its "İPTAL" now does nothing.
            QVERIFY(bar && !bar->isClosed());
            bar->triggerAction();
            QVERIFY(queuedCallsRan());
            QVERIFY(bar && !bar->isClosed());
            QCOMPARE(player->opened(), QStringList{kA});
        }
        QVERIFY(!state->_nextLessonTimer().isActive());
    }

    // An end of the same lesson while its countdown runs (after a seek
    // back) shows a second bar and starts the countdown again; the next
    // lesson opens once.
    void aSecondEndRestartsTheCountdown()
    {
        QVERIFY(openPage({kA, kB, kC}));
        state->setNextLessonDelayMs(CoursePlayerPageState::kNextLessonDelayMs);
        player->load(kLessonMs);
        player->end();
        QVERIFY(state->countdownRunning());
        QPointer<Notice> first = NoticeQueue::instance()->current();
        QVERIFY(first);

        state->setNextLessonDelayMs(50);
        state->seekToSeconds(50);
        QVERIFY(!player->isCompleted());
        player->end();
        QVERIFY(state->countdownRunning());
        QCOMPARE(state->_nextLessonTimer().interval(), 50);
        QCOMPARE(NoticeQueue::instance()->waiting(), 1);

        QTRY_VERIFY_WITH_TIMEOUT(!state->countdownRunning(), kSlow);
        QVERIFY(queuedCallsRan());
        QCOMPARE(player->opened(), (QStringList{kA, kB}));
        QCOMPARE(state->currentIndex(), 1);
    }

    void tearDownReleasesThePlayer()
    {
        QVERIFY(openPage({kA, kB}));
        player->load(kLessonMs);
        player->reach(95000);
        state->tearDown();
        QVERIFY(player->isDisposed());
        QCOMPARE(player->calls(), (QStringList{QStringLiteral("open ") + kA, QStringLiteral("play"),
                                               QStringLiteral("stop"), QStringLiteral("dispose")}));
        // The step that was waiting for its frame is gone with the page.
        QVERIFY(queuedCallsRan());
        QCOMPARE(transactions(), 0);
        QVERIFY(!state->completionRecorded());
    }
};

QTEST_MAIN(TestCoursePlayerRules)

#include "tst_course_player_rules.moc"
