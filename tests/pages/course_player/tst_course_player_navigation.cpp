// The course player inside the whole app: pushed onto the common navigation
// stack over the home screen, closed by its back control, and its
// next-lesson notice on the app-wide notice host, also after the page is
// gone.

#include "notices/notice_queue.h"
#include "pages/course_player/course_player_page_state.h"
#include "pages/course_player/player_page_stage.h"
#include "player/player_stage.h"
#include "providers/app_providers.h"
#include "navigation/router_provider.h"
#include "support/memory_backend.h"
#include "support/quick_items.h"
#include "support/seed_documents.h"
#include "support/started_app.h"
#include "support/test_support.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;
using namespace velnora::testing;

namespace {
const QString kDomain = QStringLiteral("velnora.test");
const QString kCourse = QStringLiteral("arduino");
const QString kTitle = QStringLiteral("Arduino ile Elektronik Temelleri");
const QColor kBrandGold(0xFD, 0xB9, 0x12);
// Longer than anything the tests do while it runs: the countdown never runs
// out on its own before the test has acted.
constexpr int kCountdownMs = 600000;
}  // namespace

class TestCoursePlayerNavigation : public QObject {
    Q_OBJECT

    Clips clips;
    StartedApp m_app;
    QQuickWindow *m_window = nullptr;

    Router *router() const { return m_app.routers()->router(); }

    void click(QQuickItem *item)
    {
        QVERIFY(item);
        velnora::testing::clickItem(m_window, item);
    }

    // Pushes the player for the course as the home screen does and waits
    // until its first lesson plays.
    CoursePlayerPageState *openPlayer()
    {
        router()->pushPage(QStringLiteral("pages/course_player/CoursePlayerPage.qml"),
                           {{"courseId", kCourse}, {"courseTitle", kTitle}});
        if (!QTest::qWaitFor([&] { return currentPageName(m_window) == "coursePlayerPage"; }, kSlow))
            return nullptr;
        auto *state = currentPage(m_window)->property("playerState").value<CoursePlayerPageState *>();
        if (!state || !QTest::qWaitFor([&] { return state->player() && state->player()->isPlaying(); }, kSlow))
            return nullptr;
        return QTest::qWaitFor([&] { return stackSettled(m_window); }, kSlow) ? state : nullptr;
    }

    // Presses the overlay's back control once no page transition runs and
    // the controls take the press (the hide timer may have hidden them while
    // the page opened).
    bool pressBack(CoursePlayerPageState *state)
    {
        if (!QTest::qWaitFor([&] { return stackSettled(m_window) && controlsReady(state, currentPage(m_window)); },
                             kSlow))
            return false;
        QQuickItem *back = findItem(currentPage(m_window), QStringLiteral("backButton"));
        if (!back)
            return false;
        velnora::testing::clickItem(m_window, back);
        return true;
    }

    static bool runToEnd(CoursePlayerPageState *state)
    {
        MediaPlayer *player = state->player();
        if (!QTest::qWaitFor([&] { return player->duration() > 0; }, kSlow))
            return false;
        player->seek(player->duration() - 300);
        return QTest::qWaitFor([&] { return player->isCompleted(); }, kSlow);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!clips.longPattern().isEmpty());
        auto *backend = new MemoryBackend;
        addStudent(backend, QStringLiteral("ali"), kDomain);
        putLessons(backend, kCourse, {"l1", "l2", "l3"}, [&](const QString &id) {
            return ValueMap{{"title", QStringLiteral("Ders ") + id}, {"videoUrl", clips.longPattern()}};
        });

        QVERIFY(m_app.start(backend, kDomain));
        m_window = m_app.window();
        QVERIFY(waitFor(m_app.providers()->authServiceProvider()->signIn(QStringLiteral("ali"),
                                                                       QStringLiteral("secret1"))));
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/home"), kSlow);
        QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), QStringLiteral("homePage"), kSlow);
    }

    void init()
    {
        NoticeQueue::instance()->clear();
        QTRY_COMPARE_WITH_TIMEOUT(router()->depth(), 1, kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_window) && currentPageName(m_window) == "homePage", kSlow);
    }

    void cleanupTestCase() { m_app.stop(); }

    // The back control, Escape and Alt+Left close the page the same way.
    void backControlPopsThePage_data()
    {
        QTest::addColumn<int>("key");  // 0: the back control is pressed
        QTest::addColumn<int>("modifiers");
        QTest::newRow("back control") << 0 << int(Qt::NoModifier);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Alt+Left") << int(Qt::Key_Left) << int(Qt::AltModifier);
    }
    void backControlPopsThePage()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        CoursePlayerPageState *state = openPlayer();
        QVERIFY(state);
        QPointer<CoursePlayerPageState> alive(state);
        QCOMPARE(router()->depth(), 2);
        QCOMPARE(state->courseTitle(), kTitle);

        if (key == 0) {
            QVERIFY(pressBack(state));
        } else {
            // The page has the keyboard once it is shown.
            QTRY_VERIFY_WITH_TIMEOUT(currentPage(m_window)->hasActiveFocus(), kSlow);
            QTest::keyClick(m_window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        }
        QTRY_COMPARE_WITH_TIMEOUT(router()->depth(), 1, kSlow);
        QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), QStringLiteral("homePage"), kSlow);
        // The page and its player are gone once the transition is over.
        QTRY_VERIFY_WITH_TIMEOUT(!alive, kSlow);
    }

    // In the whole app the video shows through the window, the navigation
    // stack and the page; once the page is closed the home screen looks as
    // it did before, with nothing of the video left.
    void theVideoShowsOnlyWhileThePageIsUp()
    {
        // The home screen at rest (its catalogue no longer loading).
        QQuickItem *spinner = findItem(currentPage(m_window), QStringLiteral("homeSpinner"));
        QTRY_VERIFY_WITH_TIMEOUT(!spinner || !spinner->isVisible(), kSlow);
        const QImage home = m_window->grabWindow();
        CoursePlayerPageState *state = openPlayer();
        QVERIFY(state);
        QPointer<CoursePlayerPageState> alive(state);
        if (state->controlsVisible())
            state->toggleControls();
        QQuickItem *area = findItem(currentPage(m_window), QStringLiteral("playerArea"));
        QVERIFY(area);
        const QRect rect = area->mapRectToScene(QRectF(0, 0, area->width(), area->height())).toRect();
        // Some of the test pattern's colours in the middle of the area.
        const auto coloured = [&](const QImage &image) {
            int count = 0;
            for (int x = rect.left() + rect.width() / 8; x < rect.right(); x += rect.width() / 8) {
                const QColor c = image.pixelColor(x, rect.center().y());
                if (qMax(c.red(), qMax(c.green(), c.blue())) - qMin(c.red(), qMin(c.green(), c.blue())) > 100)
                    ++count;
            }
            return count;
        };
        QTRY_VERIFY_WITH_TIMEOUT(coloured(m_window->grabWindow()) >= 4, kSlow);

        QVERIFY(pressBack(state));
        QTRY_VERIFY_WITH_TIMEOUT(!alive && stackSettled(m_window) && currentPageName(m_window) == "homePage", kSlow);
        const QImage after = m_window->grabWindow();
        for (int x = rect.left() + 4; x < rect.right(); x += rect.width() / 6) {
            for (int y = rect.top() + 4; y < rect.bottom(); y += rect.height() / 6)
                QCOMPARE(after.pixelColor(x, y), home.pixelColor(x, y));
        }
    }

    void countdownNoticeAndItsCancel()
    {
        CoursePlayerPageState *state = openPlayer();
        QVERIFY(state);
        state->setNextLessonDelayMs(kCountdownMs);
        QVERIFY(runToEnd(state));

        QTRY_VERIFY_WITH_TIMEOUT(NoticeQueue::instance()->current(), kSlow);
        Notice *notice = NoticeQueue::instance()->current();
        QCOMPARE(notice->text(), QStringLiteral("Sonraki derse geçiliyor..."));
        QCOMPARE(notice->textWeight(), 500);
        QCOMPARE(notice->kind(), Notice::Countdown);
        QVERIFY(notice->floating());
        // The bar lasts as long as the countdown.
        QCOMPARE(notice->duration(), kCountdownMs);
        QCOMPARE(notice->actionLabel(), QStringLiteral("İPTAL"));
        QCOMPARE(notice->actionWeight(), 700);
        QCOMPARE(notice->actionPadding(), 10.0);
        QCOMPARE(notice->leading(), QStringLiteral("progressRing"));
        QCOMPARE(notice->margin(), 20.0);
        QCOMPARE(notice->radius(), 12.0);
        QCOMPARE(notice->elevation(), 0.0);
        // As the window draws it: a dark bar, ring and "İPTAL" in brand gold.
        QQuickItem *bar = m_window->findChild<QQuickItem *>(QStringLiteral("noticeBar"));
        QVERIFY(bar);
        QCOMPARE(bar->property("color").value<QColor>(), QColor(0x33, 0x33, 0x33));
        QCOMPARE(findItem(bar, QStringLiteral("noticeRing"))->property("color").value<QColor>(), kBrandGold);
        QCOMPARE(findItem(bar, QStringLiteral("noticeAction"))
                     ->property("contentItem").value<QQuickItem *>()->property("color").value<QColor>(),
                 kBrandGold);

        // "İPTAL" on the bar, once the bar has faded in (laid out and drawn).
        QQuickItem *action = m_window->findChild<QQuickItem *>(QStringLiteral("noticeAction"));
        QVERIFY(action);
        QTRY_VERIFY_WITH_TIMEOUT(bar->opacity() == 1.0 && action->isVisible() && action->isEnabled(), kSlow);
        const QString dir = qEnvironmentVariable("VELNORA_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            QVERIFY(m_window->grabWindow().save(QDir(dir).filePath(QStringLiteral("player-next-lesson.png"))));
        click(action);
        QTRY_VERIFY_WITH_TIMEOUT(!NoticeQueue::instance()->current(), kSlow);
        // The countdown is stopped, not merely hidden: the ended lesson stays.
        QVERIFY(!state->countdownRunning());
        QCOMPARE(state->currentIndex(), 0);
        QVERIFY(state->player()->isCompleted());

        QVERIFY(pressBack(state));
        QTRY_COMPARE_WITH_TIMEOUT(router()->depth(), 1, kSlow);
    }

    void noticeOutlivesTheClosedPage()
    {
        CoursePlayerPageState *state = openPlayer();
        QVERIFY(state);
        state->setNextLessonDelayMs(kCountdownMs);
        QVERIFY(runToEnd(state));
        QTRY_VERIFY_WITH_TIMEOUT(NoticeQueue::instance()->current(), kSlow);
        QPointer<Notice> notice = NoticeQueue::instance()->current();
        QPointer<CoursePlayerPageState> alive(state);

        // Back to the home screen while the countdown runs: the bar stays.
        QVERIFY(pressBack(state));
        QTRY_VERIFY_WITH_TIMEOUT(!alive, kSlow);
        QCOMPARE(NoticeQueue::instance()->current(), notice.data());
        QCOMPARE(router()->depth(), 1);

        // Its "İPTAL" now does nothing: the bar stays up until its time is
        // over, and nothing opens.
        QQuickItem *bar = m_window->findChild<QQuickItem *>(QStringLiteral("noticeBar"));
        QQuickItem *action = m_window->findChild<QQuickItem *>(QStringLiteral("noticeAction"));
        QVERIFY(bar && action);
        QTRY_VERIFY_WITH_TIMEOUT(bar->opacity() == 1.0 && action->isVisible() && action->isEnabled(), kSlow);
        QSignalSpy pressed(notice.data(), &Notice::actionTriggered);
        click(action);
        QTRY_COMPARE_WITH_TIMEOUT(pressed.count(), 1, kSlow);
        QVERIFY(queuedCallsRan());
        QVERIFY(notice);
        QVERIFY(!notice->isClosed());
        QCOMPARE(NoticeQueue::instance()->current(), notice.data());
        QCOMPARE(router()->depth(), 1);
        QCOMPARE(currentPageName(m_window), QStringLiteral("homePage"));
    }
};

// The app runs its controls in the Material style.
VELNORA_PLAYER_TEST_MAIN(TestCoursePlayerNavigation, QQuickStyle::setStyle(QStringLiteral("Material")))

#include "tst_course_player_navigation.moc"
