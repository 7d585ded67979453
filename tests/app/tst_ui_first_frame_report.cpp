// FirstFrameReport: the start-up benchmark's measure of the first frame.

#include "app/first_frame_report.h"
#include "support/test_support.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>

using namespace velnora;

class TestFirstFrameReport : public QObject {
    Q_OBJECT

private slots:
    void reportsTheFirstFrameInWhichReadyHeldAndEnds()
    {
        QQuickWindow window;
        window.resize(200, 200);
        std::atomic<bool> ready{false};
        FirstFrameReport report(&window, [&ready] { return ready.load(); });
        QSignalSpy reported(&report, &FirstFrameReport::reported);
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Frames drawn while `ready` does not hold do not count.
        QTRY_VERIFY_WITH_TIMEOUT(swapped.size() >= 1, testing::kSlow);
        window.update();
        QTRY_VERIFY_WITH_TIMEOUT(swapped.size() >= 2, testing::kSlow);
        QVERIFY(testing::queuedCallsRan());
        QCOMPARE(reported.size(), 0);

        // The report ends the running event loop with 0, as it ends the
        // program.
        QEventLoop loop;
        QTimer::singleShot(0, &window, [&] {
            ready.store(true);
            window.update();
        });
        QTimer::singleShot(testing::kSlow, &loop, [&loop] { loop.exit(99); });
        QCOMPARE(loop.exec(), 0);
        QCOMPARE(reported.size(), 1);
        // Counted from the start of the process, which came before this.
        QVERIFY(reported.first().first().toLongLong() > 0);
    }
};

int main(int argc, char *argv[])
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    TestFirstFrameReport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_first_frame_report.moc"
