// The course player page where nothing draws or the profile is away: a
// lesson reached at 90 % is recorded even when its window shows no frames,
// the lesson list shows no marks from a profile that is not there now, and
// the page's timers keep their time.

#include "pages/course_player/player_page_stage.h"

#include "notices/notice_queue.h"

#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;
using namespace velnora::testing;

class TestCoursePlayerState : public QObject {
    Q_OBJECT

    Clips clips;
    std::unique_ptr<PlayerWorld> world;

    QList<LessonSeed> threeLessons() { return threeLessonsOf(clips.longPattern(), QStringLiteral("00:10")); }

    int transactions() const { return world->backend->calls(MemoryBackend::Op::Transaction); }

private slots:
    void initTestCase() { QVERIFY(!clips.longPattern().isEmpty()); }

    void init()
    {
        world = std::make_unique<PlayerWorld>();
        QVERIFY(world->signIn());
    }

    void cleanup() { world.reset(); }

    // A minimised, hidden or unmapped window draws no frame while the
    // lesson plays on; the completion must not wait for one.
    void completionWithoutFrames_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("window hidden") << "hidden";
        QTest::newRow("no window") << "none";
    }
    void completionWithoutFrames()
    {
        QFETCH(QString, how);
        world->seedCourse(kPlayerCourse, threeLessons());
        PageStage stage(world->providers.get());
        QVERIFY2(openPlaying(stage), qPrintable(stage.errors));
        if (how == QStringLiteral("hidden")) {
            stage.window->hide();
            QTRY_VERIFY_WITH_TIMEOUT(!stage.window->isExposed(), kSlow);
        } else {
            stage.state->setWindow(nullptr);
        }
        QCOMPARE(transactions(), 0);

        // The lesson reaches 95 % while nothing is drawn.
        MediaPlayer *player = stage.state->player();
        stage.state->_checkVideoProgress(player->duration() * 95 / 100);
        QTRY_VERIFY_WITH_TIMEOUT(stage.state->completionRecorded(), kSlow);
        QTRY_COMPARE_WITH_TIMEOUT(world->completedLessons(kPlayerCourse), QStringList{"l1"}, kSlow);
        QCOMPARE(transactions(), 1);
    }

    void noMarksWhileTheProfileIsAway()
    {
        world->seedCourse(kPlayerCourse, threeLessons());
        const QString profilePath = QStringLiteral("users/") + world->uid;
        ValueMap profile = world->backend->document(profilePath).value();
        profile.insert(QStringLiteral("completedLessons"), ValueMap{{kPlayerCourse, ValueList{Value("l1")}}});
        world->backend->putDocument(profilePath, profile);

        PageStage stage(world->providers.get());
        QVERIFY2(stage.open(kPlayerCourse, kPlayerCourseTitle), qPrintable(stage.errors));
        QTRY_VERIFY_WITH_TIMEOUT(stage.state->lessons()->isCompleted(0), kSlow);

        // The profile's watch breaks and keeps failing: the provider waits
        // for its retries, still carrying the last profile, which may be out
        // of date by now. No lesson shows as finished meanwhile.
        auto *user = world->providers->currentUserProvider();
        const Failure unavailable = Failure::backend(errc::Unavailable, QStringLiteral("unreachable"));
        world->backend->failAlways(MemoryBackend::Op::WatchDocument, unavailable);
        world->backend->failWatches(profilePath, unavailable);
        QTRY_VERIFY_WITH_TIMEOUT(user->status() != ProviderState::Ready, kSlow);
        QVERIFY(user->value() && *user->value());
        QVERIFY(!stage.state->lessons()->isCompleted(0));

        // Once the profile is back, so is its mark.
        world->backend->failAlways(MemoryBackend::Op::WatchDocument, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(user->status() == ProviderState::Ready, kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(stage.state->lessons()->isCompleted(0), kSlow);
    }

    // The controls hide 3 s after they show, and the next lesson opens 10 s
    // after a lesson ends (the countdown bar shows for as long); both timers
    // run to the millisecond rather than within the 5 % a coarse timer may
    // drift. The timers are looked at as they run with the page's own
    // lengths, so that nothing waits for 10 s.
    void timersArePrecise()
    {
        world->seedCourse(kPlayerCourse, threeLessons());
        PageStage stage(world->providers.get());
        QVERIFY2(openPlaying(stage), qPrintable(stage.errors));
        CoursePlayerPageState *state = stage.state;

        // Shown again (or their timer restarted) from here, however long the
        // page took to open.
        if (state->controlsVisible())
            state->resetHideTimer();
        else
            state->toggleControls();
        QVERIFY(state->controlsVisible());
        const QTimer &hide = state->_hideTimer();
        QVERIFY(hide.isActive());
        QCOMPARE(hide.interval(), 3000);
        QCOMPARE(hide.timerType(), Qt::PreciseTimer);

        // The lesson ends; the countdown runs with its own length.
        MediaPlayer *player = state->player();
        player->seek(player->duration() - 300);
        QTRY_VERIFY_WITH_TIMEOUT(player->isCompleted(), kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(state->countdownRunning(), kSlow);
        const QTimer &countdown = state->_nextLessonTimer();
        QVERIFY(countdown.isActive());
        QCOMPARE(countdown.interval(), 10000);
        QCOMPARE(countdown.timerType(), Qt::PreciseTimer);
        Notice *bar = NoticeQueue::instance()->current();
        QVERIFY(bar && bar->kind() == Notice::Countdown);
        QCOMPARE(bar->duration(), 10000);
        state->cancelCountdown();
        QVERIFY(!state->countdownRunning());
    }
};

// The app runs its controls in the Material style.
VELNORA_PLAYER_TEST_MAIN(TestCoursePlayerState, QQuickStyle::setStyle(QStringLiteral("Material")))

#include "tst_course_player_state.moc"
