// Steps that wait for the next frame of the course player's window, and run
// without one when no frame can come.

#include "pages/course_player/frame_steps.h"
#include "support/quick_items.h"
#include "support/test_support.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

#include <atomic>
#include <memory>

using namespace velnora;
using namespace velnora::testing;

// Tries FrameSteps with a real QQuickWindow that draws, with none that can draw, and with one
// hidden while a step waits. The steps only count or list their runs, and the tests turn the event
// loop until the expected result shows. Where no frame can come, the result is compared again
// after queuedCallsRan(), so that a step run twice would show.
class TestFrameSteps : public QObject {
    Q_OBJECT

    static std::unique_ptr<QQuickWindow> shownWindow()
    {
        auto window = std::make_unique<QQuickWindow>();
        window->resize(320, 240);
        window->show();
        // Exposure alone does not prove that a frame was drawn, so one is awaited too. On failure
        // the caller gets nullptr, and its QVERIFY ends the test.
        if (!QTest::qWaitForWindowExposed(window.get()) || !frameDrawn(window.get()))
            return nullptr;
        return window;
    }

private slots:
    void waitsForAFrameOfAShownWindow()
    {
        std::unique_ptr<QQuickWindow> window = shownWindow();
        QVERIFY(window);
        FrameSteps steps;
        steps.setWindow(window.get());
        QVERIFY(steps.frameCanCome());

        // frameSwapped may be emitted on the scene graph's render thread; the direct connection
        // sets the flag there, so it has to be atomic.
        std::atomic<bool> framed = false;
        connect(window.get(), &QQuickWindow::frameSwapped, this, [&] { framed = true; }, Qt::DirectConnection);
        int ran = 0;
        steps.add([&] {
            // A failing QVERIFY leaves only the lambda, before the count, so ran stays 0 and the
            // wait below fails too.
            QVERIFY(framed);
            ++ran;
        });
        QCOMPARE(ran, 0);
        QTRY_COMPARE_WITH_TIMEOUT(ran, 1, kSlow);
        QCOMPARE(steps.waiting(), 0);
    }

    void runsWhenNoFrameCanCome_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("no window") << "none";
        QTest::newRow("window never shown") << "unshown";
        QTest::newRow("window hidden") << "hidden";
    }
    void runsWhenNoFrameCanCome()
    {
        QFETCH(QString, window);
        // Stays null for "none", so setWindow() gets nullptr.
        std::unique_ptr<QQuickWindow> w;
        if (window == QStringLiteral("unshown")) {
            w = std::make_unique<QQuickWindow>();
        } else if (window == QStringLiteral("hidden")) {
            w = shownWindow();
            QVERIFY(w);
            w->hide();
            QTRY_VERIFY_WITH_TIMEOUT(!w->isExposed(), kSlow);
        }
        FrameSteps steps;
        steps.setWindow(w.get());
        QVERIFY(!steps.frameCanCome());

        QList<int> ran;
        steps.add([&] { ran << 1; });
        steps.add([&] { ran << 2; });
        QTRY_COMPARE_WITH_TIMEOUT(ran, (QList<int>{1, 2}), kSlow);
        QVERIFY(queuedCallsRan());
        QCOMPARE(ran, (QList<int>{1, 2}));
    }

    void waitingStepRunsOnceTheWindowHides()
    {
        std::unique_ptr<QQuickWindow> window = shownWindow();
        QVERIFY(window);
        FrameSteps steps;
        steps.setWindow(window.get());
        int ran = 0;
        steps.add([&] { ++ran; });
        // Hidden before the frame it asked for: it runs all the same, once.
        window->hide();
        QTRY_COMPARE_WITH_TIMEOUT(ran, 1, kSlow);
        QVERIFY(queuedCallsRan());
        QCOMPARE(ran, 1);
    }

    void clearedStepsNeverRun()
    {
        FrameSteps steps;
        int ran = 0;
        // With no window set, this step needs no frame to run; it is cleared before the event loop
        // turns.
        steps.add([&] { ++ran; });
        steps.clear();
        QVERIFY(queuedCallsRan());
        QCOMPARE(ran, 0);
    }
};

QTEST_MAIN(TestFrameSteps)
#include "tst_frame_steps.moc"
