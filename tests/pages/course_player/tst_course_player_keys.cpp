// The course player's keyboard and what screen readers see of it: key
// presses on a real window and their effect, the keys without a window, no
// key while a text input has the focus, and the accessible names, roles and
// actions of the controls.

#include "pages/course_player/player_page_stage.h"

#include <QAccessible>
#include <QFont>
#include <QKeySequence>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;
using namespace velnora::testing;

namespace {
constexpr int kLongMs = 600000;

}  // namespace

class TestCoursePlayerKeys : public QObject {
    Q_OBJECT

    Clips clips;
    std::unique_ptr<PlayerWorld> world;

    // Three lessons of 30 s each; the first one finished.
    QList<LessonSeed> threeLessons() { return threeLessonsOf(clips.pattern30(), QStringLiteral("00:30")); }

    // Opens the page, waits until the first lesson plays, then pauses it
    // at `positionMs` with the overlay hidden and the "Hakkında" tab up.
    static bool openPaused(PageStage &stage, qint64 positionMs)
    {
        if (!openPlaying(stage))
            return false;
        MediaPlayer *player = stage.state->player();
        player->pause();
        player->seek(positionMs);
        if (!QTest::qWaitFor([&] { return !player->isPlaying() && player->position() == positionMs; }, kSlow))
            return false;
        stage.state->setHideDelayMs(kLongMs);
        if (stage.state->controlsVisible())
            stage.state->toggleControls();
        stage.state->setTabIndex(1);
        stage.page->forceActiveFocus();
        return !stage.state->controlsVisible() && stage.page->hasActiveFocus();
    }

    static QAccessibleInterface *accessible(QQuickItem *item)
    {
        return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    }

private slots:
    void initTestCase()
    {
        QGuiApplication::setFont(QFont(QStringList{QStringLiteral("Roboto"), QStringLiteral("DejaVu Sans")}));
        QVERIFY(!clips.pattern30().isEmpty());
        activateAccessibility();
    }

    void init()
    {
        world = std::make_unique<PlayerWorld>();
        QVERIFY(world->signIn());
        world->seedCourse(kPlayerCourse, threeLessons());
    }

    void cleanup() { world.reset(); }

    // Keys pressed on the window, from a lesson paused at `start` with the
    // controls hidden and the "Hakkında" tab up. Every key shows the
    // controls again.
    void keys_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("position");  // where the player is afterwards
        QTest::addColumn<bool>("playing");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("selected");  // -1: no selection drawn
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("closes");

        QTest::newRow("Space plays") << "Space" << qint64(5000) << qint64(-1) << true << 0 << -1 << 1 << 0;
        QTest::newRow("Space twice pauses again")
            << "Space, Space" << qint64(5000) << qint64(-1) << false << 0 << -1 << 1 << 0;
        QTest::newRow("Left: 10 s back") << "Left" << qint64(15000) << qint64(5000) << false << 0 << -1 << 1 << 0;
        QTest::newRow("Left at 4 s: to 0") << "Left" << qint64(4000) << qint64(0) << false << 0 << -1 << 1 << 0;
        QTest::newRow("Right: 10 s forward")
            << "Right" << qint64(5000) << qint64(15000) << false << 0 << -1 << 1 << 0;
        QTest::newRow("Shift+Left: nothing")
            << "Shift+Left" << qint64(15000) << qint64(15000) << false << 0 << -1 << 1 << 0;
        QTest::newRow("A: nothing") << "A" << qint64(15000) << qint64(15000) << false << 0 << -1 << 1 << 0;
        QTest::newRow("Down selects the next lesson")
            << "Down" << qint64(5000) << qint64(5000) << false << 0 << 1 << 0 << 0;
        QTest::newRow("Down stops at the last")
            << "Down, Down, Down" << qint64(5000) << qint64(5000) << false << 0 << 2 << 0 << 0;
        QTest::newRow("Up stops at the first") << "Down, Up, Up" << qint64(5000) << qint64(5000) << false << 0 << 0
                                               << 0 << 0;
        QTest::newRow("Return opens the selected")
            << "Down, Down, Return" << qint64(5000) << qint64(-1) << true << 2 << -1 << 0 << 0;
        QTest::newRow("Return on the current lesson")
            << "Return" << qint64(5000) << qint64(5000) << false << 0 << -1 << 1 << 0;
        QTest::newRow("Escape closes") << "Escape" << qint64(5000) << qint64(5000) << false << 0 << -1 << 1 << 1;
        QTest::newRow("Alt+Left closes") << "Alt+Left" << qint64(15000) << qint64(15000) << false << 0 << -1 << 1
                                         << 1;
    }
    void keys()
    {
        QFETCH(QString, keys);
        QFETCH(qint64, start);
        QFETCH(qint64, position);
        QFETCH(bool, playing);
        QFETCH(int, current);
        QFETCH(int, selected);
        QFETCH(int, tab);
        QFETCH(int, closes);

        PageStage stage(world->providers.get());
        QVERIFY2(openPaused(stage, start), qPrintable(stage.errors));
        MediaPlayer *player = stage.state->player();
        const int opened = player->openSerial();
        QSignalSpy closeRequests(stage.state->keys(), &PlayerKeys::closeRequested);

        QTest::keySequence(stage.window.get(), QKeySequence::fromString(keys));

        QTRY_COMPARE_WITH_TIMEOUT(player->isPlaying(), playing, kSlow);
        if (position >= 0)
            QTRY_COMPARE_WITH_TIMEOUT(player->position(), position, kSlow);
        QCOMPARE(stage.state->currentIndex(), current);
        QCOMPARE(player->openSerial(), current == 0 ? opened : opened + 1);
        QCOMPARE(stage.state->keys()->selectionShown(), selected >= 0);
        if (selected >= 0) {
            QCOMPARE(stage.state->keys()->selectedIndex(), selected);
            // The outline is drawn on that row only.
            for (int row = 0; row < 3; ++row) {
                QQuickItem *outline = stage.lessonRow(row)->findChild<QQuickItem *>("selectionOutline");
                QCOMPARE(outline->isVisible(), row == selected);
            }
        } else {
            QCOMPARE(stage.state->keys()->selectedIndex(), current);
        }
        QCOMPARE(stage.state->tabIndex(), tab);
        QCOMPARE(closeRequests.count(), closes);
        QVERIFY(stage.state->controlsVisible());
        QVERIFY(stage.state->_hideTimer().isActive());
    }

    // F11 makes the window full screen and takes it back; a page that goes
    // while full screen gives the window its previous visibility back.
    void f11TogglesFullScreen()
    {
        {
            PageStage stage(world->providers.get());
            QVERIFY2(openPaused(stage, 5000), qPrintable(stage.errors));
            QCOMPARE(stage.window->visibility(), QWindow::Windowed);
            QTest::keyClick(stage.window.get(), Qt::Key_F11);
            QTRY_COMPARE_WITH_TIMEOUT(stage.window->visibility(), QWindow::FullScreen, kSlow);
            QTest::keyClick(stage.window.get(), Qt::Key_F11);
            QTRY_COMPARE_WITH_TIMEOUT(stage.window->visibility(), QWindow::Windowed, kSlow);

            QTest::keyClick(stage.window.get(), Qt::Key_F11);
            QTRY_COMPARE_WITH_TIMEOUT(stage.window->visibility(), QWindow::FullScreen, kSlow);
            stage.state->tearDown();
            QTRY_COMPARE_WITH_TIMEOUT(stage.window->visibility(), QWindow::Windowed, kSlow);
        }
    }

    // The keys act on the state alone, without a window or a page.
    void keysWithoutWindow()
    {
        CoursePlayerPageState state(world->providers.get());
        state.setCourseId(kPlayerCourse);
        state.setHideDelayMs(kLongMs);
        state.setUp();
        QTRY_COMPARE_WITH_TIMEOUT(state.content(), CoursePlayerPageState::Lessons, kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(state.playbackStarted(), kSlow);
        QSignalSpy closeRequests(state.keys(), &PlayerKeys::closeRequested);

        state.toggleControls();
        QVERIFY(!state.controlsVisible());
        QVERIFY(!state.handleKey(Qt::Key_A, Qt::NoModifier));
        QVERIFY(state.controlsVisible());

        QVERIFY(state.handleKey(Qt::Key_Down, Qt::NoModifier));
        QVERIFY(state.handleKey(Qt::Key_Down, Qt::NoModifier, true));
        QCOMPARE(state.keys()->selectedIndex(), 2);
        // Held keys other than the seeks and the selection do nothing more.
        QVERIFY(state.handleKey(Qt::Key_Return, Qt::NoModifier, true));
        QCOMPARE(state.currentIndex(), 0);
        // The keypad's Enter opens the selection as Return does.
        QVERIFY(state.handleKey(Qt::Key_Enter, Qt::KeypadModifier));
        QCOMPARE(state.currentIndex(), 2);
        QVERIFY(!state.keys()->selectionShown());
        // No window to make full screen: taken, nothing done.
        QVERIFY(state.handleKey(Qt::Key_F11, Qt::NoModifier));
        QVERIFY(state.handleKey(Qt::Key_Escape, Qt::NoModifier));
        QCOMPARE(closeRequests.count(), 1);

        // Once torn down, no key acts.
        state.tearDown();
        QVERIFY(!state.handleKey(Qt::Key_Escape, Qt::NoModifier));
        QCOMPARE(closeRequests.count(), 1);
    }

    // While an input that takes text has the focus, the keys are its own:
    // nothing reaches the player, the selection or the back path.
    void noKeyWhileTextHasFocus()
    {
        PageStage stage(world->providers.get());
        QVERIFY2(openPaused(stage, 15000), qPrintable(stage.errors));
        QQmlComponent component(&stage.engine);
        component.setData("import QtQuick\nTextInput { width: 100; height: 20 }", QUrl());
        auto *input = qobject_cast<QQuickItem *>(component.create());
        QVERIFY(input);
        input->setParentItem(stage.page);
        input->forceActiveFocus();
        QVERIFY(input->hasActiveFocus());
        QSignalSpy closeRequests(stage.state->keys(), &PlayerKeys::closeRequested);

        QTest::keySequence(stage.window.get(), QKeySequence::fromString("Space, Left, Down, Return, Escape, F11"));
        QVERIFY(!stage.state->handleKey(Qt::Key_Escape, Qt::NoModifier));

        QCOMPARE(input->property("text").toString(), QStringLiteral(" "));
        // Nothing to wait for: a key that got through would have acted at
        // once (the state's actions run in the key's handler); the frame only
        // lets a seek show.
        QVERIFY(frameDrawn(stage.window.get()));
        QVERIFY(!stage.state->player()->isPlaying());
        QCOMPARE(stage.state->player()->position(), qint64(15000));
        QVERIFY(!stage.state->keys()->selectionShown());
        QCOMPARE(stage.state->currentIndex(), 0);
        QCOMPARE(closeRequests.count(), 0);
        QCOMPARE(stage.window->visibility(), QWindow::Windowed);
        QVERIFY(!stage.state->controlsVisible());
        delete input;
    }

    // What a screen reader is told about each control.
    void accessibleControls_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("press");  // has a press action

        const int button = QAccessible::Button;
        QTest::newRow("back") << "backButton" << button << "Geri" << "" << true;
        QTest::newRow("play (paused)") << "playPauseButton" << button << "Oynat" << "" << true;
        QTest::newRow("10 s back") << "replayButton" << button << "10 saniye geri" << "" << true;
        QTest::newRow("10 s forward") << "forwardButton" << button << "10 saniye ileri" << "" << true;
        QTest::newRow("seek bar") << "seekBar" << int(QAccessible::Slider) << "Oynatma konumu"
                                  << "00:00:05 / 00:00:30" << false;
        QTest::newRow("tab Dersler") << "tab 0" << int(QAccessible::PageTab) << "Dersler" << "" << true;
        QTest::newRow("tab Hakkında") << "tab 1" << int(QAccessible::PageTab) << "Hakkında" << "" << true;
        QTest::newRow("lesson list") << "lessonList" << int(QAccessible::List) << "Dersler" << "" << false;
        QTest::newRow("finished lesson") << "row 0" << int(QAccessible::ListItem) << "Giriş, 00:30, tamamlandı"
                                         << "" << true;
        QTest::newRow("lesson") << "row 1" << int(QAccessible::ListItem) << "Devreler, 00:30" << "" << true;
    }
    void accessibleControls()
    {
        QFETCH(QString, item);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(bool, press);

        world->backend->putDocument(QStringLiteral("users/") + world->uid,
                                    [&] {
                                        UserModel profile;
                                        profile.uid = world->uid;
                                        profile.username = QStringLiteral("ogrenci");
                                        profile.completedLessons.insert(kPlayerCourse, {QStringLiteral("l1")});
                                        return profile.toMap();
                                    }());
        PageStage stage(world->providers.get());
        QVERIFY2(openPaused(stage, 5000), qPrintable(stage.errors));
        stage.state->setTabIndex(0);
        QVERIFY(stage.showControls());
        QTRY_VERIFY_WITH_TIMEOUT(stage.state->lessons()->isCompleted(0), kSlow);

        QQuickItem *target = nullptr;
        if (item.startsWith("row ")) {
            target = stage.lessonRow(item.mid(4).toInt());
        } else if (item.startsWith("tab ")) {
            // The tabs sit in the tab bar's own list, found by drawing order.
            target = findItem(stage.find("panelTabs"), item.mid(4) == "0" ? "lessonsTab" : "aboutTab");
        } else {
            target = stage.find(item.toLatin1().constData());
        }
        QVERIFY2(target, qPrintable(item));
        QAccessibleInterface *iface = accessible(target);
        QVERIFY(iface);
        QCOMPARE(int(iface->role()), role);
        QTRY_COMPARE_WITH_TIMEOUT(iface->text(QAccessible::Name), name, kSlow);
        QCOMPARE(iface->text(QAccessible::Description), description);
        QVERIFY(!iface->state().invisible);
        QAccessibleActionInterface *actions = iface->actionInterface();
        QCOMPARE(actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()), press);
    }

    // A screen reader is told the page's name, the course's title, and reads
    // the seek bar's range and value in whole seconds of the clip.
    void pageAndSeekBarRange()
    {
        PageStage stage(world->providers.get());
        QVERIFY2(openPaused(stage, 5000), qPrintable(stage.errors));
        QAccessibleInterface *page = accessible(stage.page);
        QVERIFY(page);
        QCOMPARE(page->role(), QAccessible::PageTab);
        QCOMPARE(page->text(QAccessible::Name), kPlayerCourseTitle);

        QVERIFY(stage.showControls());
        QAccessibleInterface *bar = accessible(stage.find("seekBar"));
        QVERIFY(bar);
        QAccessibleValueInterface *value = bar->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->minimumValue().toDouble(), 0.0);
        QCOMPARE(value->maximumValue().toDouble(), 30.0);
        QCOMPARE(value->currentValue().toDouble(), 5.0);
        stage.state->player()->seek(17500);
        QTRY_COMPARE_WITH_TIMEOUT(value->currentValue().toDouble(), 17.0, kSlow);
        QCOMPARE(value->maximumValue().toDouble(), 30.0);
    }

    // The accessible actions do what a tap does, and the play button's name
    // follows the player.
    void accessibleActionsAct()
    {
        PageStage stage(world->providers.get());
        QVERIFY2(openPaused(stage, 15000), qPrintable(stage.errors));
        QVERIFY(stage.showControls());
        MediaPlayer *player = stage.state->player();

        QAccessibleInterface *play = accessible(stage.find("playPauseButton"));
        QVERIFY(play);
        play->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), kSlow);
        QTRY_COMPARE_WITH_TIMEOUT(play->text(QAccessible::Name), QStringLiteral("Duraklat"), kSlow);
        play->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), kSlow);
        QTRY_COMPARE_WITH_TIMEOUT(play->text(QAccessible::Name), QStringLiteral("Oynat"), kSlow);

        const qint64 at = player->position();
        accessible(stage.find("replayButton"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE_WITH_TIMEOUT(player->position(), qMax<qint64>(0, at - 10000), kSlow);

        accessible(stage.lessonRow(1))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE_WITH_TIMEOUT(stage.state->currentIndex(), 1, kSlow);

        QQuickItem *about = findItem(stage.find("panelTabs"), "aboutTab");
        accessible(about)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE_WITH_TIMEOUT(stage.state->tabIndex(), 1, kSlow);

        QSignalSpy back(stage.find("playerArea"), SIGNAL(backRequested()));
        accessible(stage.find("backButton"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(back.count(), 1);
    }
};

// The app runs its controls in the Material style.
VELNORA_PLAYER_TEST_MAIN(TestCoursePlayerKeys, QQuickStyle::setStyle(QStringLiteral("Material")))

#include "tst_course_player_keys.moc"
