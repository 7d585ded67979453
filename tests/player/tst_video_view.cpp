// VideoView: what it draws, when it repaints, how it survives tear-down in
// any order, and what it does for the display and on application state.
// Runs without a session bus (see main), where keeping the display awake
// must fail quietly.

#include "player/player_stage.h"
#include "support/quick_items.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;
using namespace velnora::testing;

// Counts the window system's requests to draw a window again.
class ExposeCounter : public QObject {
public:
    explicit ExposeCounter(QWindow *window) : m_window(window) { window->installEventFilter(this); }
    ~ExposeCounter() override { m_window->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose)
            ++count;
        return false;
    }

private:
    QWindow *m_window;
};

class TestVideoView : public QObject {
    Q_OBJECT

    Clips clips;

    // The picture area of a 16:9 clip in the 400x400 view is 400x225,
    // from y = 87.5 to y = 312.5.
    static bool showsBands(const QImage &image)
    {
        return isRed(image.pixelColor(200, 140)) && isBlue(image.pixelColor(200, 260))
               && isRed(image.pixelColor(4, 140)) && isBlue(image.pixelColor(395, 260));
    }

    // Some of the test pattern is visible in the picture area.
    static bool showsPicture(const QImage &image)
    {
        int coloured = 0;
        for (int x = 20; x < 400; x += 40) {
            for (int y = 100; y < 300; y += 40) {
                if (!isBlack(image.pixelColor(x, y)))
                    ++coloured;
            }
        }
        return coloured > 10;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!clips.bands().isEmpty());
        QVERIFY(!clips.longPattern().isEmpty());
    }

    void drawsTheFrameFittedCentredOnBlack()
    {
        Stage stage;
        stage.player->open(clips.bands());
        // Paused at the start, the first frame is shown.
        QTRY_VERIFY_WITH_TIMEOUT(showsBands(stage.window->grabWindow()), kSlow);
        const QImage image = stage.window->grabWindow();
        // Upright, and black above and below (letterbox).
        for (int x : {2, 200, 397}) {
            QVERIFY(isBlack(image.pixelColor(x, 3)));
            QVERIFY(isBlack(image.pixelColor(x, 80)));
            QVERIFY(isBlack(image.pixelColor(x, 320)));
            QVERIFY(isBlack(image.pixelColor(x, 396)));
        }

        // A wide item: black left and right (pillarbox); the picture is
        // 355.6x200, from x = 22.2 to x = 377.8.
        stage.view->setSize(QSizeF(400, 200));
        QTRY_VERIFY_WITH_TIMEOUT(isBlack(stage.pixel(10, 50)), kSlow);
        const QImage wide = stage.window->grabWindow();
        QVERIFY(isBlack(wide.pixelColor(10, 150)));
        QVERIFY(isBlack(wide.pixelColor(390, 50)));
        QVERIFY(isRed(wide.pixelColor(40, 50)));
        QVERIFY(isBlue(wide.pixelColor(360, 150)));
        // Below the item the window shows through: the view covers only itself.
        QCOMPARE(wide.pixelColor(200, 300), QColor(Qt::darkGreen));
    }

    // The view drawn beneath the scene covers its own rectangle wherever it
    // lies in the window, and follows it when it moves.
    void followsTheViewAcrossTheWindow()
    {
        Stage stage;
        stage.view->setPosition(QPointF(100, 60));
        stage.view->setSize(QSizeF(200, 200));
        stage.player->open(clips.bands());
        // The picture is 200x112.5, from y = 103.75 to y = 216.25.
        QTRY_VERIFY_WITH_TIMEOUT(isRed(stage.pixel(200, 130)), kSlow);
        QImage image = stage.window->grabWindow();
        QVERIFY(isBlue(image.pixelColor(104, 190)));
        QVERIFY(isBlue(image.pixelColor(296, 190)));
        QVERIFY(isBlack(image.pixelColor(200, 70)));
        QVERIFY(isBlack(image.pixelColor(200, 250)));
        for (QPoint outside : {QPoint(50, 50), QPoint(96, 130), QPoint(304, 190), QPoint(200, 56), QPoint(200, 264),
                               QPoint(350, 350)})
            QCOMPARE(image.pixelColor(outside), QColor(Qt::darkGreen));

        // Moved and resized: 400x200 at the bottom, the picture from
        // x = 22.2 to x = 377.8.
        stage.view->setPosition(QPointF(0, 200));
        stage.view->setSize(QSizeF(400, 200));
        QTRY_VERIFY_WITH_TIMEOUT(isRed(stage.pixel(40, 250)), kSlow);
        image = stage.window->grabWindow();
        QVERIFY(isBlue(image.pixelColor(360, 350)));
        QVERIFY(isBlack(image.pixelColor(10, 250)));
        QVERIFY(isBlack(image.pixelColor(390, 350)));
        for (QPoint outside : {QPoint(200, 130), QPoint(200, 190), QPoint(10, 10)})
            QCOMPARE(image.pixelColor(outside), QColor(Qt::darkGreen));
    }

    // A window draws one view beneath its scene; views that come meanwhile
    // wait, and once the holder goes the newest of them draws in its place
    // (a page opened while the one before still slides away).
    void laterViewsWaitForTheWindow()
    {
        Stage stage;
        stage.player->open(clips.bands());
        QTRY_VERIFY_WITH_TIMEOUT(showsBands(stage.window->grabWindow()), kSlow);
        QVERIFY(stage.view->isDrawing());

        const auto addView = [&](MediaPlayer *player) {
            auto *view = new VideoView(stage.window->contentItem());
            view->setSize(QSizeF(400, 400));
            view->setPlayer(player);
            return QPointer<VideoView>(view);
        };
        MediaPlayer older;
        MediaPlayer newer;
        QPointer<VideoView> olderView = addView(&older);
        QPointer<VideoView> newerView = addView(&newer);
        older.open(clips.solid(QStringLiteral("red")));
        newer.open(clips.longPattern());
        newer.play();
        QVERIFY(!olderView->isDrawing() && !olderView->holdsWindow());
        QVERIFY(!newerView->isDrawing() && !newerView->holdsWindow());
        QVERIFY(frameDrawn(stage.window.get()));
        QVERIFY(showsBands(stage.window->grabWindow()));

        delete stage.view;
        QTRY_VERIFY_WITH_TIMEOUT(newerView->isDrawing(), kSlow);
        QVERIFY(!olderView->holdsWindow());
        QTRY_VERIFY_WITH_TIMEOUT(newer.isPlaying() && newer.position() > 300, kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(showsPicture(stage.window->grabWindow()), kSlow);

        // Moved out of the window, the holder lets go as well.
        newerView->setParentItem(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(olderView->isDrawing(), kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(isRed(stage.pixel(200, 200)), kSlow);
        delete newerView;
        delete olderView;
        older.dispose();
        newer.dispose();
    }

    void drawsBlackWithoutAFile()
    {
        Stage stage;
        QTRY_VERIFY_WITH_TIMEOUT(isBlack(stage.pixel(200, 200)), kSlow);
        stage.view->setPlayer(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(isBlack(stage.pixel(200, 200)), kSlow);
    }

    void repaintsOnlyForNewFrames()
    {
        Stage stage;
        int frames = 0;
        connect(stage.window.get(), &QQuickWindow::frameSwapped, this, [&] { ++frames; });
        stage.player->open(clips.longPattern());
        QTRY_VERIFY_WITH_TIMEOUT(showsPicture(stage.window->grabWindow()), kSlow);

        // Paused: the window goes idle and stays so (a slow machine only
        // draws less). Other tests' windows share the display; the window
        // system may ask for the picture again when one uncovers it, and
        // each such request may cost a frame or two.
        QVERIFY(restsFor([&] { return frames; }, 500));
        ExposeCounter exposes(stage.window.get());
        frames = 0;
        QTest::qWait(1500);
        QVERIFY2(frames <= 3 + 2 * exposes.count,
                 qPrintable(QStringLiteral("%1 frames, %2 exposes").arg(frames).arg(exposes.count)));

        // Playing 25 frames a second: repaints follow the video's frames, not
        // a clock of their own (Qt's single-threaded loop draws twice for
        // each; a window without vsync would otherwise draw hundreds). Counted
        // over two seconds of the video once it runs, so a slow machine that
        // shows fewer frames only draws less.
        stage.player->play();
        QTRY_VERIFY_WITH_TIMEOUT(stage.player->isPlaying(), kSlow);
        const qint64 started = stage.player->position();
        QTRY_VERIFY_WITH_TIMEOUT(stage.player->position() > started + 300, kSlow);
        const qint64 from = stage.player->position();
        frames = 0;
        QTRY_VERIFY_WITH_TIMEOUT(stage.player->position() >= from + 2000, kSlow);
        const qint64 videoFrames = (stage.player->position() - from) / 40;
        QVERIFY2(frames > 0 && frames <= 2 * videoFrames + 10,
                 qPrintable(QStringLiteral("%1 repaints for %2 frames").arg(frames).arg(videoFrames)));
    }

    void keepsTheVideoWhenTheViewIsReplaced()
    {
        Stage stage;
        QSignalSpy errors(stage.player.get(), &MediaPlayer::error);
        stage.player->open(clips.longPattern());
        stage.player->play();
        QTRY_VERIFY_WITH_TIMEOUT(stage.player->position() > 1000, kSlow);
        const int serial = stage.player->openSerial();

        delete stage.view;
        // The view stays away a while (what mpv does meanwhile must not
        // break the file; a slow machine only lets it do less).
        QTest::qWait(300);
        const qint64 before = stage.player->position();
        stage.view = stage.addView();

        QTRY_VERIFY_WITH_TIMEOUT(stage.player->isPlaying() && stage.player->position() > before + 500,
                                 kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(showsPicture(stage.window->grabWindow()), kSlow);
        QCOMPARE(stage.player->openSerial(), serial);
        QCOMPARE(stage.player->duration(), 10000);
        QCOMPARE(errors.size(), 0);
        // It went on from where it was.
        QVERIFY(stage.player->position() >= before);
    }

    void survivesTearDownInAnyOrder_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("window, then player") << "window";
        QTest::newRow("player destroyed while shown") << "player";
        QTest::newRow("player disposed while shown") << "dispose";
        QTest::newRow("view, then player") << "view";
        QTest::newRow("player swapped out") << "swap";
    }
    void survivesTearDownInAnyOrder()
    {
        QFETCH(QString, order);
        auto stage = std::make_unique<Stage>();
        stage->player->open(clips.longPattern());
        stage->player->play();
        QTRY_VERIFY_WITH_TIMEOUT(stage->player->isPlaying() && stage->player->position() > 300, kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(showsPicture(stage->window->grabWindow()), kSlow);

        // The waits below let the tear-down run its course; nothing may
        // crash or draw meanwhile (a slow machine only lets less of it run).
        if (order == "window") {
            stage->window.reset();
            QTest::qWait(300);
            stage->player->seek(100);  // still usable without a view
            QTest::qWait(300);
            stage->player.reset();
        } else if (order == "player") {
            stage->player.reset();
            QVERIFY(!stage->view->player());
            QTRY_VERIFY_WITH_TIMEOUT(isBlack(stage->pixel(200, 200)), kSlow);
        } else if (order == "dispose") {
            stage->player->dispose();
            QTRY_VERIFY_WITH_TIMEOUT(isBlack(stage->pixel(200, 200)), kSlow);
            QTest::qWait(300);
            QVERIFY(isBlack(stage->pixel(200, 200)));
        } else if (order == "view") {
            delete stage->view;
            QTest::qWait(300);
            stage->player.reset();
            QTest::qWait(300);
        } else if (order == "swap") {
            MediaPlayer other;
            stage->view->setPlayer(&other);
            other.open(clips.bands());
            QTRY_VERIFY_WITH_TIMEOUT(showsBands(stage->window->grabWindow()), kSlow);
            stage->view->setPlayer(stage->player.get());
            QTRY_VERIFY_WITH_TIMEOUT(!isRed(stage->pixel(200, 140)), kSlow);
        }
        stage.reset();
        QTest::qWait(200);
    }

    void keepsTheDisplayAwakeWhilePlaying()
    {
        Stage stage;
        QVERIFY(!stage.view->keepsDisplayAwake());
        stage.player->open(clips.longPattern());
        stage.player->play();
        QTRY_VERIFY_WITH_TIMEOUT(stage.player->isPlaying(), kSlow);
        QVERIFY(stage.view->keepsDisplayAwake());
        stage.player->pause();
        QTRY_VERIFY_WITH_TIMEOUT(!stage.player->isPlaying(), kSlow);
        QVERIFY(!stage.view->keepsDisplayAwake());
        stage.player->play();
        QTRY_VERIFY_WITH_TIMEOUT(stage.view->keepsDisplayAwake(), kSlow);
        stage.player->dispose();
        QVERIFY(!stage.view->keepsDisplayAwake());
    }

    void pausesWhenTheApplicationGoesAway_data()
    {
        QTest::addColumn<Qt::ApplicationState>("state");
        QTest::addColumn<bool>("pauses");
        QTest::newRow("hidden") << Qt::ApplicationHidden << true;
        QTest::newRow("suspended") << Qt::ApplicationSuspended << true;
        QTest::newRow("inactive") << Qt::ApplicationInactive << false;
    }
    void pausesWhenTheApplicationGoesAway()
    {
        QFETCH(Qt::ApplicationState, state);
        QFETCH(bool, pauses);
        Stage stage;
        stage.player->open(clips.longPattern());
        stage.player->play();
        QTRY_VERIFY_WITH_TIMEOUT(stage.player->isPlaying(), kSlow);

        emit qGuiApp->applicationStateChanged(state);
        if (pauses)
            QTRY_VERIFY_WITH_TIMEOUT(!stage.player->isPlaying(), kSlow);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        // Nothing to wait for: a wrong pause or resume would show later; a
        // slow machine only lets less of it show.
        QTest::qWait(700);
        QCOMPARE(stage.player->isPlaying(), !pauses);  // never resumed on return
    }

    void createdFromQml()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Velnora\n"
                          "Item { property alias player: p\n"
                          "  MediaPlayer { id: p }\n"
                          "  VideoView { objectName: 'view'; player: p; anchors.fill: parent } }",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *player = root->property("player").value<MediaPlayer *>();
        QVERIFY(player);
        auto *view = root->findChild<VideoView *>("view");
        QVERIFY(view);
        QCOMPARE(view->player(), player);
    }
};

VELNORA_PLAYER_TEST_MAIN(TestVideoView, qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velnora-bus"))
#include "tst_video_view.moc"
