// The course player page on a real window: which lesson opens when, the 90 %
// completion rule, the countdown to the next lesson, the overlay's timer and
// taps, and the wide and narrow arrangements.

#include "pages/course_player/player_page_stage.h"

#include "notices/notice_queue.h"

#include <QQmlComponent>
#include <QFont>
#include <QQuickStyle>
#include <QTime>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;
using namespace velnora::testing;

namespace {
// A timer length no step of a test comes near.
constexpr int kLongMs = 600000;
}  // namespace

class TestCoursePlayerPage : public QObject {
    Q_OBJECT

    Clips clips;
    std::unique_ptr<PlayerWorld> world;

    // Three lessons of 10 s each.
    QList<LessonSeed> threeLessons() { return threeLessonsOf(clips.longPattern(), QStringLiteral("00:10")); }

    // Plays the current lesson to its end from 300 ms before it.
    static bool runToEnd(PageStage &stage)
    {
        MediaPlayer *player = stage.state->player();
        if (!QTest::qWaitFor([&] { return player->duration() > 0; }, kSlow))
            return false;
        player->seek(player->duration() - 300);
        return QTest::qWaitFor([&] { return player->isCompleted(); }, kSlow);
    }

    int transactions() const { return world->backend->calls(MemoryBackend::Op::Transaction); }

private slots:
    void initTestCase()
    {
        // The app's font.
        QGuiApplication::setFont(QFont(QStringList{QStringLiteral("Roboto"), QStringLiteral("DejaVu Sans")}));
        QVERIFY(!clips.longPattern().isEmpty());
        QVERIFY(!clips.pattern().isEmpty());
    }

    void init()
    {
        world = std::make_unique<PlayerWorld>();
        QVERIFY(world->signIn());
    }

    void cleanup() { world.reset(); }

    // ------------------------------------------------------------ pure rules

    void completionThreshold_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<bool>("reaches");
        QTest::newRow("100 s at 90.000 s") << qint64(90000) << qint64(100000) << true;
        QTest::newRow("100 s at 89.999 s") << qint64(89999) << qint64(100000) << false;
        QTest::newRow("30 ms at 27 ms") << qint64(27) << qint64(30) << true;
        QTest::newRow("30 ms at 26 ms") << qint64(26) << qint64(30) << false;
        QTest::newRow("beyond the end") << qint64(120000) << qint64(100000) << true;
        QTest::newRow("duration unknown") << qint64(5000) << qint64(0) << false;
    }
    void completionThreshold()
    {
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(bool, reaches);
        QCOMPARE(CoursePlayerPageState::reachesCompletion(position, duration), reaches);
    }

    void formatDuration_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00:00";
        QTest::newRow("75 s") << qint64(75000) << "00:01:15";
        QTest::newRow("just under a minute") << qint64(59999) << "00:00:59";
        QTest::newRow("3725.9 s") << qint64(3725900) << "01:02:05";
        QTest::newRow("100 h") << qint64(360000000) << "100:00:00";
    }
    void formatDuration()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(CoursePlayerPageState::_formatDuration(ms), text);
    }

    // ----------------------------------------------------- opening lessons

    void firstLessonOpensOnce()
    {
        world->seedCourse(kPlayerCourse, threeLessons());
        PageStage stage(world->providers.get());
        QVERIFY2(openPlaying(stage), qPrintable(stage.errors));
        QCOMPARE(stage.state->currentIndex(), 0);
        QVERIFY(stage.state->playbackStarted());
        QCOMPARE(stage.state->player()->openSerial(), 1);
        QCOMPARE(stage.state->currentLessonTitle(), QStringLiteral("Giriş"));

        // Later lists (a lesson renamed) open nothing again, and the same
        // index stays current.
        world->backend->putDocument(QStringLiteral("courses/%1/lessons/l1").arg(kPlayerCourse),
                                    ValueMap{{"title", "Giriş (yeni)"}, {"videoUrl", clips.longPattern()},
                                             {"order", 1}});
        QTRY_COMPARE_WITH_TIMEOUT(stage.state->currentLessonTitle(), QStringLiteral("Giriş (yeni)"), kSlow);
        // The first-lesson rule runs on the next turn after a list arrives.
        QVERIFY(queuedCallsRan());
        QCOMPARE(stage.state->player()->openSerial(), 1);
        QCOMPARE(stage.state->currentIndex(), 0);
    }

    void emptyFirstAddressStartsNothing()
    {
        auto lessons = threeLessons();
        lessons[0].videoUrl.clear();
        world->seedCourse(kPlayerCourse, lessons);
        PageStage stage(world->providers.get());
        QVERIFY2(stage.open(kPlayerCourse, kPlayerCourseTitle), qPrintable(stage.errors));
        QTRY_COMPARE_WITH_TIMEOUT(stage.state->content(), CoursePlayerPageState::Lessons, kSlow);
        // The first-lesson rule runs on the next turn after a list arrives.
        QVERIFY(queuedCallsRan());
        QVERIFY(!stage.state->playbackStarted());
        QCOMPARE(stage.state->player()->openSerial(), 0);

        // The student starts a lesson from the list.
        QQuickItem *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = stage.lessonRow(1)) != nullptr, kSlow);
        stage.click(row);
        QTRY_VERIFY_WITH_TIMEOUT(stage.state->player()->isPlaying(), kSlow);
        QCOMPARE(stage.state->currentIndex(), 1);
    }

    void tappingTheCurrentRowDoesNothing()
    {
        world->seedCourse(kPlayerCourse, threeLessons());
        PageStage stage(world->providers.get());
        QVERIFY2(openPlaying(stage), qPrintable(stage.errors));
        QQuickItem *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = stage.lessonRow(0)) != nullptr, kSlow);
        stage.click(row);
        // A tap opens at once; nothing it could have queued is left.
        QVERIFY(queuedCallsRan());
        QCOMPARE(stage.state->player()->openSerial(), 1);

        // Also not once it has ended.
        stage.state->setNextLessonDelayMs(60000);
        QVERIFY(runToEnd(stage));
        stage.click(row);
        QVERIFY(queuedCallsRan());
        QCOMPARE(stage.state->player()->openSerial(), 1);
        QVERIFY(stage.state->player()->isCompleted());
    }

    void contentFollowsTheLessonList_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("content");
        QTest::newRow("empty course") << "empty" << int(CoursePlayerPageState::Empty);
        QTest::newRow("lesson that does not decode") << "broken" << int(CoursePlayerPageState::Failed);
    }
    void contentFollowsTheLessonList()
    {
        QFETCH(QString, kind);
        QFETCH(int, content);
        if (kind == QStringLiteral("broken"))
            world->backend->putDocument(QStringLiteral("courses/%1/lessons/x").arg(kPlayerCourse),
                                        ValueMap{{"title", 5}, {"order", 1}});
        PageStage stage(world->providers.get());
        QVERIFY2(stage.open(kPlayerCourse, kPlayerCourseTitle), qPrintable(stage.errors));
        QTRY_COMPARE_WITH_TIMEOUT(int(stage.state->content()), content, kSlow);
        QQuickItem *message = stage.find("lessonsMessage");
        QVERIFY(message && message->isVisible());
        const QString text = message->property("text").toString();
        if (content == CoursePlayerPageState::Empty)
            QCOMPARE(text, QStringLiteral("İçerik yok."));
        else
            QVERIFY2(text.startsWith(QStringLiteral("Hata: ")), qPrintable(text));
        QVERIFY(!stage.find("playerContent")->isVisible());
        // The first-lesson rule would run on the next turn after the list.
        QVERIFY(queuedCallsRan());
        QVERIFY(!stage.state->playbackStarted());
    }

    // ------------------------------------------------------------ completion

    void completionIsSentOncePerOpening()
    {
        world->seedCourse(kPlayerCourse, threeLessons());
        PageStage stage(world->providers.get());
        QVERIFY2(openPlaying(stage), qPrintable(stage.errors));
        MediaPlayer *player = stage.state->player();
        QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 0, kSlow);
        QCOMPARE(transactions(), 0);

        // Seeking to 95 % marks the lesson: the course has 3 lessons.
        player->seek(player->duration() * 95 / 100);
        QTRY_COMPARE_WITH_TIMEOUT(transactions(), 1, kSlow);
        QVERIFY(stage.state->completionRecorded());
        QTRY_COMPARE_WITH_TIMEOUT(world->completedLessons(kPlayerCourse), QStringList{"l1"}, kSlow);
        QVERIFY(qAbs(world->progress(kPlayerCourse) - 100.0 / 3) < 1e-9);
        // The row's mark follows the profile.
        QTRY_VERIFY_WITH_TIMEOUT(stage.state->lessons()->isCompleted(0), kSlow);

        // Back below the mark and past it again: nothing more.
        player->seek(1000);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() < 5000, kSlow);
        player->seek(player->duration() * 95 / 100);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > player->duration() * 9 / 10, kSlow);
        // A completion would be sent after the next frame.
        QVERIFY(stage.frameStepsRan());
        QCOMPARE(transactions(), 1);

        // Opened again from the list after another lesson: sent again.
        stage.state->playVideo(clips.longPattern(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying() && player->position() > 0, kSlow);
        stage.state->playVideo(clips.longPattern(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 0, kSlow);
        QVERIFY(!stage.state->completionRecorded());
        player->seek(player->duration() * 95 / 100);
        QTRY_COMPARE_WITH_TIMEOUT(transactions(), 2, kSlow);
        QCOMPARE(world->backend->lastWritePath(), QStringLiteral("users/") + world->uid);
    }

    void oldFilePositionsNeverMarkTheNewLesson()
    {
        world->seedCourse(kPlayerCourse, threeLessons());
        PageStage stage(world->providers.get());
        QVERIFY2(openPlaying(stage), qPrintable(stage.errors));
        MediaPlayer *player = stage.state->player();
        QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 0, kSlow);

        // The moment lesson 1 reports a position past 90 % (and the page has
        // scheduled its completion for after the next frame), the student
        // opens lesson 2; then a late value of the old file comes in.
        bool switched = false;
        const qint64 oldDuration = player->duration();
        QObject::connect(player, &MediaPlayer::positionChanged, stage.state, [&](qint64 position) {
            if (switched || position * 10 < oldDuration * 9)
                return;
            switched = true;
            stage.state->playVideo(clips.longPattern(), 1);
            stage.state->_checkVideoProgress(oldDuration);
        });
        player->seek(oldDuration * 95 / 100);
        QTRY_VERIFY_WITH_TIMEOUT(switched, kSlow);
        QCOMPARE(stage.state->currentIndex(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying() && player->position() > 500, kSlow);
        // The step scheduled for after the next frame has had its frame.
        QVERIFY(stage.frameStepsRan());
        QCOMPARE(transactions(), 0);
        QVERIFY(!stage.state->completionRecorded());
        QVERIFY(world->completedLessons(kPlayerCourse).isEmpty());
    }

    // ------------------------------------------------------------- countdown

    void countdownOpensTheNextLesson()
    {
        world->seedCourse(kPlayerCourse, threeLessons());
        PageStage stage(world->providers.get());
        QVERIFY2(openPlaying(stage), qPrintable(stage.errors));
        stage.state->setNextLessonDelayMs(400);
        QSignalSpy countdown(stage.state, &CoursePlayerPageState::countdownRunningChanged);
        QVERIFY(runToEnd(stage));
        QTRY_VERIFY_WITH_TIMEOUT(countdown.count() >= 1, kSlow);
        QTRY_COMPARE_WITH_TIMEOUT(stage.state->currentIndex(), 1, kSlow);
        QVERIFY(!stage.state->countdownRunning());
        QTRY_VERIFY_WITH_TIMEOUT(stage.state->player()->isPlaying(), kSlow);
        QCOMPARE(stage.state->player()->openSerial(), 2);
    }

    void countdownStops_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("İPTAL") << "cancel";
        QTest::newRow("another lesson tapped") << "tap";
        QTest::newRow("page torn down") << "teardown";
    }
    void countdownStops()
    {
        QFETCH(QString, how);
        world->seedCourse(kPlayerCourse, threeLessons());
        PageStage stage(world->providers.get());
        QVERIFY2(openPlaying(stage), qPrintable(stage.errors));
        stage.state->setNextLessonDelayMs(800);
        QVERIFY(runToEnd(stage));
        QTRY_VERIFY_WITH_TIMEOUT(stage.state->countdownRunning(), kSlow);

        int expectedIndex = 0;
        if (how == QStringLiteral("cancel")) {
            stage.state->cancelCountdown();
        } else if (how == QStringLiteral("tap")) {
            QQuickItem *row = stage.lessonRow(2);
            QVERIFY(row);
            stage.click(row);
            expectedIndex = 2;
        } else {
            stage.state->tearDown();
            QVERIFY(!stage.state->isShown());
            QVERIFY(stage.state->player()->isDisposed());
        }
        QVERIFY(!stage.state->countdownRunning());
        // Longer than the countdown: a countdown that went on would have
        // opened the next lesson by now, however slow the machine.
        QTest::qWait(1200);
        QCOMPARE(stage.state->currentIndex(), expectedIndex);
        if (how == QStringLiteral("cancel")) {
            // The ended lesson stays on its last frame.
            QCOMPARE(stage.state->player()->openSerial(), 1);
            QVERIFY(stage.state->player()->isCompleted());
        }
    }

    void secondEndRestartsTheCountdown()
    {
        world->seedCourse(kPlayerCourse, threeLessons());
        PageStage stage(world->providers.get());
        QVERIFY2(openPlaying(stage), qPrintable(stage.errors));
        MediaPlayer *player = stage.state->player();
        // The first countdown would not run out before the test ends.
        stage.state->setNextLessonDelayMs(kLongMs);
        QVERIFY(runToEnd(stage));
        QTRY_VERIFY_WITH_TIMEOUT(stage.state->countdownRunning(), kSlow);
        // Back a little and to the end again while the countdown runs; a
        // countdown started from now on is short.
        const qint64 back = player->duration() - 300;
        player->seek(back);
        QTRY_VERIFY_WITH_TIMEOUT(!player->isCompleted() && player->position() <= back + 50, kSlow);
        stage.state->setNextLessonDelayMs(400);
        QSignalSpy opens(player, &MediaPlayer::openSerialChanged);
        // Read right after the page has handled the end (it listens first).
        bool runningAtSecondEnd = false;
        const QMetaObject::Connection atEnd =
            connect(player, &MediaPlayer::completedChanged, this, [&](bool completed) {
                if (completed)
                    runningAtSecondEnd = stage.state->countdownRunning();
            });
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->isCompleted(), kSlow);
        disconnect(atEnd);
        QVERIFY(runningAtSecondEnd);
        // The short countdown of the second end opens the next lesson; the
        // first one would still have minutes to go.
        QTRY_COMPARE_WITH_TIMEOUT(stage.state->currentIndex(), 1, kSlow);
        QVERIFY(!stage.state->countdownRunning());
        // Nothing else opens a lesson meanwhile (nothing to wait for; a slow
        // machine only lets less of it show).
        QTest::qWait(300);
        QCOMPARE(opens.count(), 1);
    }

    void lastLessonEndShowsNothing()
    {
        world->seedCourse(kPlayerCourse, {{"l1", "Tek ders", clips.longPattern(), "00:10"}});
        PageStage stage(world->providers.get());
        QVERIFY2(openPlaying(stage), qPrintable(stage.errors));
        stage.state->setNextLessonDelayMs(200);
        QSignalSpy countdown(stage.state, &CoursePlayerPageState::countdownRunningChanged);
        QVERIFY(runToEnd(stage));
        // Longer than the countdown would be: a countdown started without a
        // word would have opened a lesson by now.
        QTest::qWait(500);
        QCOMPARE(countdown.count(), 0);
        QCOMPARE(stage.state->currentIndex(), 0);
        QCOMPARE(stage.state->player()->openSerial(), 1);
    }

    // The page is closed (its back control's close, on a navigation stack)
    // while the countdown runs. The close stops the countdown at once, while
    // the page still slides away and exists: nothing opens, then or once the
    // countdown's time is over, and the bar, which outlives the page, stays
    // for its time with an "İPTAL" that does nothing.
    void closingDuringTheCountdownOpensNothing()
    {
        world->seedCourse(kPlayerCourse, threeLessons());
        auto stage = std::make_unique<PageStage>(world->providers.get());
        QVERIFY2(openPlaying(*stage), qPrintable(stage->errors));
        stage->state->setNextLessonDelayMs(400);
        QVERIFY(runToEnd(*stage));
        QTRY_VERIFY_WITH_TIMEOUT(stage->state->countdownRunning(), kSlow);
        QPointer<Notice> bar = NoticeQueue::instance()->current();
        QVERIFY(bar && bar->kind() == Notice::Countdown);

        // The page on a navigation stack above another page, as the app
        // shows it.
        QQmlComponent stackComponent(&stage->engine);
        stackComponent.setData("import QtQuick\nimport QtQuick.Controls\n"
                               "StackView { function show(below, page) {"
                               " push([below, page], StackView.Immediate) } }",
                               QUrl());
        std::unique_ptr<QObject> stackObject(stackComponent.create());
        auto *stack = qobject_cast<QQuickItem *>(stackObject.get());
        QVERIFY2(stack, qPrintable(stackComponent.errorString()));
        stack->setParentItem(stage->window->contentItem());
        stack->setSize(stage->window->size());
        QQuickItem below;
        QVERIFY(QMetaObject::invokeMethod(stack, "show", Q_ARG(QVariant, QVariant::fromValue(&below)),
                                          Q_ARG(QVariant, QVariant::fromValue(stage->page.data()))));
        QCOMPARE(stack->property("currentItem").value<QQuickItem *>(), stage->page.data());
        QVERIFY(stage->state->countdownRunning());

        CoursePlayerPageState *state = stage->state;
        MediaPlayer *player = state->player();
        QCOMPARE(state->currentIndex(), 0);
        // A lesson that opens loads and plays (the close itself stops the
        // player, which only counts up its openSerial).
        int opened = 0;
        connect(player, &MediaPlayer::loadedSerialChanged, this, [&opened] { ++opened; });
        connect(player, &MediaPlayer::playingChanged, this, [&opened](bool playing) { opened += playing ? 1 : 0; });
        QVERIFY(QMetaObject::invokeMethod(stage->page, "close"));

        // The close has started; the page slides away and is still there.
        QCOMPARE(stack->property("currentItem").value<QQuickItem *>(), &below);
        QVERIFY(stage->page && stage->state);
        QVERIFY(!state->countdownRunning());
        QVERIFY(!state->_nextLessonTimer().isActive());

        // The bar outlives the close: its "İPTAL", pressed now, does nothing,
        // and its time (the countdown's) runs out.
        QVERIFY(bar && !bar->isClosed());
        bar->triggerAction();
        QVERIFY(bar && !bar->isClosed());
        QTRY_VERIFY_WITH_TIMEOUT(!bar || bar->isClosed(), kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(!stack->property("busy").toBool(), kSlow);
        // Nothing was opened meanwhile: the same lesson, no lesson loaded or
        // played on the page's player, no other bar, and no lesson but the
        // first one recorded.
        QVERIFY(stage->page && stage->state);
        QCOMPARE(state->currentIndex(), 0);
        QCOMPARE(opened, 0);
        QVERIFY(!NoticeQueue::instance()->current());
        QTRY_COMPARE_WITH_TIMEOUT(world->completedLessons(kPlayerCourse), QStringList{"l1"}, kSlow);
        QCOMPARE(transactions(), 1);
        stackObject.reset();
        stage.reset();
    }

    // --------------------------------------------------------------- overlay

    void controlsHideAndTapsToggleThem()
    {
        world->seedCourse(kPlayerCourse, threeLessons());
        PageStage stage(world->providers.get());
        QVERIFY2(openPlaying(stage), qPrintable(stage.errors));
        QCOMPARE(stage.state->hideDelayMs(), 3000);
        stage.state->setHideDelayMs(400);
        // On a busy machine the page may have taken longer than that to open
        // and the controls be hidden already: shown again, the timer starts
        // from here as well.
        if (stage.state->controlsVisible())
            stage.state->resetHideTimer();
        else
            stage.state->toggleControls();
        QVERIFY(stage.state->controlsVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!stage.state->controlsVisible(), kSlow);

        // Hidden: a tap where play/pause would be shows the overlay and does
        // not press the button.
        QQuickItem *playPause = stage.find("playPauseButton");
        QVERIFY(playPause);
        QTRY_VERIFY_WITH_TIMEOUT(!stage.find("playerOverlay")->isVisible(), kSlow);
        // The overlay stays up until the button is pressed below, which
        // starts a short timer again.
        stage.state->setHideDelayMs(kLongMs);
        stage.click(playPause);
        QVERIFY(stage.state->controlsVisible());
        // Nothing to wait for: a press would pause the player a little later;
        // a slow machine only lets less of it show.
        QTest::qWait(100);
        QVERIFY(stage.state->player()->isPlaying());

        // Shown: a tap on the dimmed layer changes nothing; the buttons work.
        QTRY_VERIFY_WITH_TIMEOUT(stage.find("playerOverlay")->opacity() == 1.0, kSlow);
        const QRectF area = stage.rectOf(stage.find("playerArea"));
        stage.click(QPointF(area.left() + area.width() * 0.25, area.top() + area.height() * 0.3));
        QVERIFY(stage.state->controlsVisible());
        stage.state->setHideDelayMs(400);
        stage.click(playPause);
        QTRY_VERIFY_WITH_TIMEOUT(!stage.state->player()->isPlaying(), kSlow);

        // Only the timer hides it, restarted by the press: the one before
        // would have kept it up for minutes.
        QTRY_VERIFY_WITH_TIMEOUT(!stage.state->controlsVisible(), kSlow);
        // toggle: shown, then hidden at once.
        stage.state->toggleControls();
        QVERIFY(stage.state->controlsVisible());
        stage.state->toggleControls();
        QVERIFY(!stage.state->controlsVisible());
        // Longer than the hide delay: nothing shows them again meanwhile.
        QTest::qWait(600);
        QVERIFY(!stage.state->controlsVisible());
    }

    void skipButtonsAndSeekBar()
    {
        world->seedCourse(kPlayerCourse, threeLessons());
        PageStage stage(world->providers.get());
        QVERIFY2(openPlaying(stage), qPrintable(stage.errors));
        MediaPlayer *player = stage.state->player();
        QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 0, kSlow);
        QCOMPARE(stage.state->seekMaximum(), double(player->duration() / 1000));
        player->pause();
        player->seek(4000);
        QTRY_COMPARE_WITH_TIMEOUT(player->position(), qint64(4000), kSlow);
        QCOMPARE(stage.state->positionText(), QStringLiteral("00:00:04"));
        QCOMPARE(stage.state->seekValue(), 4.0);

        // Replay 10 at 4 s goes to 0.
        QVERIFY(stage.showControls());
        stage.click(stage.find("replayButton"));
        QTRY_COMPARE_WITH_TIMEOUT(player->position(), qint64(0), kSlow);
        // The seek bar seeks to whole seconds.
        stage.state->seekToSeconds(6.7);
        QTRY_COMPARE_WITH_TIMEOUT(player->position(), qint64(6000), kSlow);
    }

    // The times are shown in whole seconds; mpv reports the position about
    // once a frame. Each report to the page changes something shown.
    void timesReportedWhenTheShownTimesChange()
    {
        world->seedCourse(kPlayerCourse, threeLessons());
        PageStage stage(world->providers.get());
        QVERIFY2(openPlaying(stage), qPrintable(stage.errors));
        MediaPlayer *player = stage.state->player();
        CoursePlayerPageState *state = stage.state;
        auto shown = [state] {
            return QStringList{state->positionText(), state->durationText(),
                               QString::number(state->seekValue()), QString::number(state->seekMaximum())};
        };
        QStringList last = shown();
        int reports = 0;
        int unchanged = 0;
        QObject::connect(state, &CoursePlayerPageState::timesChanged, state, [&] {
            ++reports;
            const QStringList now = shown();
            if (now == last)
                ++unchanged;
            last = now;
        });
        int positions = 0;
        QObject::connect(player, &MediaPlayer::positionChanged, state, [&positions] { ++positions; });

        const qint64 start = player->position();
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= start + 2500, kSlow);
        QVERIFY(positions > 0);
        QVERIFY(reports > 0);
        QCOMPARE(unchanged, 0);
        // The position as a clock shows it, in whole seconds; worked out
        // here by QTime, not by the page's own formatting.
        const qint64 at = player->position();
        QCOMPARE(state->positionText(), QTime(0, 0).addMSecs(int(at)).toString(QStringLiteral("hh:mm:ss")));

        // A seek inside the same second changes nothing shown: the label
        // keeps the whole second, not the nearest one.
        player->pause();
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), kSlow);
        player->seek(4000);
        QTRY_COMPARE_WITH_TIMEOUT(player->position(), qint64(4000), kSlow);
        QCOMPARE(state->positionText(), QStringLiteral("00:00:04"));
        QQuickItem *label = stage.find("positionLabel");
        QVERIFY(label);
        QCOMPARE(label->property("text").toString(), QStringLiteral("00:00:04"));
        const int before = reports;
        player->seek(4600);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 4500 && player->position() < 5000, kSlow);
        QCOMPARE(state->positionText(), QStringLiteral("00:00:04"));
        QCOMPARE(label->property("text").toString(), QStringLiteral("00:00:04"));
        QCOMPARE(reports, before);
        QCOMPARE(unchanged, 0);
    }

    void displayStaysAwakeAndHidingPauses()
    {
        world->seedCourse(kPlayerCourse, threeLessons());
        PageStage stage(world->providers.get());
        QVERIFY2(openPlaying(stage), qPrintable(stage.errors));
        auto *view = qobject_cast<VideoView *>(stage.find("videoView"));
        QVERIFY(view);
        QCOMPARE(view->player(), stage.state->player());
        QTRY_VERIFY_WITH_TIMEOUT(view->keepsDisplayAwake(), kSlow);

        emit qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
        QTRY_VERIFY_WITH_TIMEOUT(!stage.state->player()->isPlaying(), kSlow);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        // Nothing to wait for: a resume would show as playing later; a slow
        // machine only lets less of it show.
        QTest::qWait(500);
        QVERIFY(!stage.state->player()->isPlaying());
        QVERIFY(!view->keepsDisplayAwake());
    }

    // ---------------------------------------------------------------- layout

    void arrangementSwitchesAt800_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("800 is narrow") << 800 << false;
        QTest::newRow("801 is wide") << 801 << true;
    }
    void arrangementSwitchesAt800()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        world->seedCourse(kPlayerCourse, threeLessons());
        PageStage stage(world->providers.get(), QSize(wide ? 700 : 1000, 600));
        QVERIFY2(openPlaying(stage), qPrintable(stage.errors));
        QPointer<QQuickItem> video = stage.find("videoView");
        QVERIFY(video);

        // Resized across the boundary while playing.
        stage.window->resize(width, 600);
        QTRY_COMPARE_WITH_TIMEOUT(stage.page->width(), qreal(width), kSlow);
        const QRectF player = stage.rectOf(stage.find("playerArea"));
        const QRectF panel = stage.rectOf(stage.find("coursePanel"));
        if (wide) {
            QCOMPARE(player, QRectF(0, 0, width * 0.7, 600));
            QCOMPARE(panel, QRectF(width * 0.7, 0, width * 0.3, 600));
        } else {
            QCOMPARE(player, QRectF(0, 0, width, 600 * 0.35));
            QCOMPARE(panel, QRectF(0, 600 * 0.35, width, 600 * 0.65));
        }
        // The same video view goes on playing.
        QCOMPARE(stage.find("videoView"), video.data());
        // Nothing to wait for: a view made anew would make the player load
        // the file again, which shows as a pause; a slow machine only lets
        // less of it show.
        QTest::qWait(300);
        QVERIFY(stage.state->player()->isPlaying());
        QCOMPARE(stage.state->player()->openSerial(), 1);
    }
};

// The app runs its controls in the Material style.
VELNORA_PLAYER_TEST_MAIN(TestCoursePlayerPage, QQuickStyle::setStyle(QStringLiteral("Material")))

#include "tst_course_player_page.moc"
