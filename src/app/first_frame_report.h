#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>

class QQuickWindow;

namespace velnora {

// Measures how long the program took to show something: once the window
// has put on screen a frame in which `ready` held, prints
//     first_frame_ms=<milliseconds since the process started>
// on standard output and ends the program. Used by the start-up benchmark:
// the app does this when started with VELNORA_REPORT_FIRST_FRAME=1.
//
// `ready` runs on the render thread while the UI thread is blocked (the
// scene graph's synchronisation), so it may read the item tree.
class FirstFrameReport : public QObject {
    Q_OBJECT
public:
    FirstFrameReport(QQuickWindow *window, std::function<bool()> ready, QObject *parent = nullptr);

    // Whether the environment asks for the report.
    static bool isAsked();

signals:
    // Just before the line is printed and the program told to end.
    void reported(qint64 ms);

private:
    void finish(qint64 ms);

    QPointer<QQuickWindow> m_window;
    std::function<bool()> m_ready;
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_reported{false};
};

}  // namespace velnora
