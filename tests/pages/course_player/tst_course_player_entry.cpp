// The course player in the whole app, opened and closed the ways people do:
// a course card pressed from the keyboard again while the closing player
// still slides away, and the player's keys after the mouse opened the player
// or picked a lesson, and after the countdown moved on.

#include "navigation/router_provider.h"
#include "notices/notice_queue.h"
#include "pages/course_player/course_player_page_state.h"
#include "pages/course_player/player_page_stage.h"
#include "player/player_stage.h"
#include "player/video_view.h"
#include "providers/app_providers.h"
#include "support/memory_backend.h"
#include "support/quick_items.h"
#include "support/seed_documents.h"
#include "support/started_app.h"
#include "support/test_support.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;
using namespace velnora::testing;

namespace {
const QString kDomain = QStringLiteral("velnora.test");
const QString kCourse = QStringLiteral("arduino");
const QString kTitle = QStringLiteral("Arduino ile Elektronik Temelleri");
constexpr int kLongMs = 600000;

}  // namespace

class TestCoursePlayerEntry : public QObject {
    Q_OBJECT

    Clips clips;
    StartedApp m_app;
    QQuickWindow *m_window = nullptr;

    Router *router() const { return m_app.routers()->router(); }
    CoursePlayerPageState *playerState() const
    {
        return currentPageName(m_window) == QLatin1String("coursePlayerPage")
                   ? currentPage(m_window)->property("playerState").value<CoursePlayerPageState *>()
                   : nullptr;
    }

    // The course's card on the home screen, once it is laid out.
    QQuickItem *card()
    {
        QQuickItem *found = nullptr;
        const QString name = QStringLiteral("courseCard:") + kCourse;
        if (!QTest::qWaitFor([&] {
                QQuickItem *strip = findItem(currentPage(m_window), QStringLiteral("catalogueGrid"));
                return (found = strip ? findItem(strip, name) : nullptr) != nullptr;
            },
                             kSlow)
            || !frameDrawn(m_window))
            return nullptr;
        return found;
    }

    // The player is shown, settled and plays lesson `index` (also on a
    // machine that took a while to get there).
    bool playerPlays(int index = 0) const
    {
        CoursePlayerPageState *state = playerState();
        return state && stackSettled(m_window) && state->currentIndex() == index
               && state->player() && state->player()->isPlaying() && state->player()->position() > 300;
    }

    // The player's overlay has hidden itself, as it does after a few seconds
    // without input.
    bool controlsHidden() const
    {
        CoursePlayerPageState *state = playerState();
        return state && !state->controlsVisible();
    }

    bool backHome() const
    {
        return currentPageName(m_window) == QLatin1String("homePage") && stackSettled(m_window)
               && router()->depth() == 1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!clips.pattern30().isEmpty());
        activateAccessibility();
        auto *backend = new MemoryBackend;
        addStudent(backend, QStringLiteral("ali"), kDomain);
        backend->putDocument(QStringLiteral("courses/") + kCourse, ValueMap{{"title", kTitle}});
        putLessons(backend, kCourse, {"l1", "l2", "l3"}, [&](const QString &id) {
            return ValueMap{{"title", QStringLiteral("Ders ") + id}, {"videoUrl", clips.pattern30()}};
        });
        QVERIFY(waitFor(backend->signInWithEmailAndPassword(QStringLiteral("ali@") + kDomain,
                                                            QStringLiteral("secret1"))));
        QVERIFY(m_app.start(backend, kDomain));
        m_window = m_app.window();
        QTRY_VERIFY_WITH_TIMEOUT(backHome(), kSlow);
    }

    void init()
    {
        NoticeQueue::instance()->clear();
        QTRY_VERIFY_WITH_TIMEOUT(backHome(), kSlow);
    }

    // A test that failed half-way leaves no player behind for the next one.
    void cleanup()
    {
        while (router()->depth() > 1)
            router()->pop();
    }

    void cleanupTestCase() { m_app.stop(); }

    // Return on the focused card opens the player; Escape closes it, and
    // right away, while the player still slides away, the card is pressed
    // again (by a key or a screen reader). The new player plays: its video
    // view takes the window once the closing one has let go of it.
    void reopenedWhileTheClosingPlayerSlidesAway_data()
    {
        QTest::addColumn<int>("key");  // 0: a screen reader's press
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("press action") << 0;
    }
    void reopenedWhileTheClosingPlayerSlidesAway()
    {
        QFETCH(int, key);
        QQuickItem *courseCard = card();
        QVERIFY(courseCard);
        courseCard->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(courseCard->hasActiveFocus());

        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(playerState() && stackSettled(m_window) && currentPage(m_window)->hasActiveFocus(),
                                 kSlow);
        QPointer<QQuickItem> first = currentPage(m_window);

        QTest::keyClick(m_window, Qt::Key_Escape);
        // No event loop turn in between: the closing slide has only begun.
        QVERIFY(!stackSettled(m_window));
        QVERIFY(first);
        if (key == 0) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(courseCard);
            QVERIFY(iface && iface->actionInterface());
            iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else {
            QTest::keyClick(m_window, Qt::Key(key));
        }

        QTRY_VERIFY_WITH_TIMEOUT(!first && playerState(), kSlow);
        QCOMPARE(router()->depth(), 2);
        CoursePlayerPageState *state = playerState();
        QTRY_VERIFY_WITH_TIMEOUT(playerPlays(), kSlow);
        auto *view = currentPage(m_window)->findChild<VideoView *>(QStringLiteral("videoView"));
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->isDrawing(), kSlow);
        // It records the lesson as any player does.
        state->setNextLessonDelayMs(kLongMs);
        state->player()->seek(state->player()->duration() - 500);
        QTRY_VERIFY_WITH_TIMEOUT(state->completionRecorded(), kSlow);

        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(backHome(), kSlow);
    }

    // Return, Escape and Return again on the focused card, each key before
    // the slide of the one before has ended (or before it has even begun),
    // or all of them handed over together as a busy machine does: one
    // player is left on the stack, and it plays. When the keys come one by
    // one, Escape closes the player that is still coming in and the second
    // Return opens another; when they come together, the card's first open
    // covers the card before the second one's turn, which then opens nothing.
    void openCloseOpenWithoutWaiting_data()
    {
        QTest::addColumn<QString>("between");
        QTest::newRow("no turn of the event loop between") << "nothing";
        QTest::newRow("a frame between") << "frame";
        QTest::newRow("handed over together") << "together";
    }
    void openCloseOpenWithoutWaiting()
    {
        QFETCH(QString, between);
        QQuickItem *courseCard = card();
        QVERIFY(courseCard);
        courseCard->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(courseCard->hasActiveFocus());

        const QList<Qt::Key> keys{Qt::Key_Return, Qt::Key_Escape, Qt::Key_Return};
        QList<QPointer<QQuickItem>> players;
        if (between == QLatin1String("together")) {
            // Queued behind one another, as input that waited for a busy
            // event loop: none is handled before all have arrived.
            for (Qt::Key key : keys) {
                QCoreApplication::postEvent(m_window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
                QCoreApplication::postEvent(m_window, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
            }
        } else {
            for (Qt::Key key : keys) {
                QTest::keyClick(m_window, key);
                if (currentPageName(m_window) == QLatin1String("coursePlayerPage")
                    && !players.contains(QPointer<QQuickItem>(currentPage(m_window))))
                    players << currentPage(m_window);
                if (between == QLatin1String("frame"))
                    QVERIFY(frameDrawn(m_window));
            }
            QCOMPARE(players.size(), 2);
        }

        QTRY_VERIFY_WITH_TIMEOUT(playerPlays(), kSlow);
        QCOMPARE(router()->depth(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(findItems(navigationStack(m_window), QStringLiteral("coursePlayerPage")).size(), 1,
                                  kSlow);
        if (!players.isEmpty()) {
            QVERIFY(!players.first());
            QCOMPARE(players.last().data(), currentPage(m_window));
        }
        auto *view = currentPage(m_window)->findChild<VideoView *>(QStringLiteral("videoView"));
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->isDrawing(), kSlow);

        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(backHome(), kSlow);
    }

    // Whatever the mouse did last, once the overlay has hidden itself the
    // player's keys work as with the keyboard alone: Space pauses, Right
    // and Left skip 10 s, Down selects the next lesson, and Escape or
    // Alt+Left close the player.
    void keysAfterTheMouse_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("closeKey");
        QTest::addColumn<int>("closeModifiers");
        for (const char *before : {"card clicked", "lesson row clicked", "next lesson by the countdown"}) {
            QTest::addRow("%s, Escape", before) << before << int(Qt::Key_Escape) << int(Qt::NoModifier);
            QTest::addRow("%s, Alt+Left", before) << before << int(Qt::Key_Left) << int(Qt::AltModifier);
        }
    }
    void keysAfterTheMouse()
    {
        QFETCH(QString, before);
        QFETCH(int, closeKey);
        QFETCH(int, closeModifiers);

        QQuickItem *courseCard = card();
        QVERIFY(courseCard);
        // Scrolled so that the card's button shows.
        QQuickItem *button = findItem(courseCard, QStringLiteral("cardButton"));
        QQuickItem *scroller = findItem(currentPage(m_window), QStringLiteral("homeScroller"));
        QVERIFY(button && scroller);
        const qreal below = button->mapToScene(QPointF(0, button->height())).y() - (m_window->height() - 40);
        if (below > 0)
            scroller->setProperty("contentY", scroller->property("contentY").toReal() + below);
        QVERIFY(frameDrawn(m_window));
        clickItem(m_window, button);
        QTRY_VERIFY_WITH_TIMEOUT(playerPlays(0), kSlow);
        CoursePlayerPageState *state = playerState();
        state->setNextLessonDelayMs(50);
        state->setHideDelayMs(300);

        int lesson = 0;
        if (before == QLatin1String("lesson row clicked")) {
            QQuickItem *list = findItem(currentPage(m_window), QStringLiteral("lessonList"));
            QVERIFY(list);
            QQuickItem *row = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(
                (row = [&]() -> QQuickItem * {
                    for (QQuickItem *item : list->property("contentItem").value<QQuickItem *>()->childItems()) {
                        if (item->property("index").toInt() == 1 && item->property("title").isValid())
                            return item;
                    }
                    return nullptr;
                }()),
                kSlow);
            clickItem(m_window, row);
            lesson = 1;
        } else if (before == QLatin1String("next lesson by the countdown")) {
            state->player()->seek(state->player()->duration() - 300);
            lesson = 1;
        }
        QTRY_VERIFY_WITH_TIMEOUT(playerPlays(lesson) && controlsHidden(), kSlow);
        MediaPlayer *player = state->player();

        QTest::keyClick(m_window, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), kSlow);
        const qint64 paused = player->position();
        QTest::keyClick(m_window, Qt::Key_Right);
        QTRY_COMPARE_WITH_TIMEOUT(player->position(), paused + 10000, kSlow);
        QTest::keyClick(m_window, Qt::Key_Left);
        QTRY_COMPARE_WITH_TIMEOUT(player->position(), paused, kSlow);
        QTest::keyClick(m_window, Qt::Key_Down);
        QVERIFY(state->keys()->selectionShown());
        QCOMPARE(state->keys()->selectedIndex(), lesson + 1);

        QTest::keyClick(m_window, Qt::Key(closeKey), Qt::KeyboardModifiers(closeModifiers));
        QTRY_VERIFY_WITH_TIMEOUT(backHome(), kSlow);
    }
};

// The app runs its controls in the Material style, and Qt Quick on OpenGL.
VELNORA_PLAYER_TEST_MAIN(TestCoursePlayerEntry, QQuickStyle::setStyle(QStringLiteral("Material")))
#include "tst_course_player_entry.moc"
