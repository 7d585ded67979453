#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <functional>

namespace velnora {

// Steps that wait until the next frame of a window has been shown, then run
// on the UI thread in the order they were added. Without a window there is
// no frame to wait for; the steps run on the next turn of the event loop.
class FrameSteps : public QObject {
    Q_OBJECT

public:
    explicit FrameSteps(QObject *parent = nullptr);

    QQuickWindow *window() const { return m_window; }
    // Steps that were waiting for a frame of the old window (or for any
    // window) wait for one of the new window.
    void setWindow(QQuickWindow *window);

    void add(std::function<void()> step);
    // Drops the steps still waiting.
    void clear() { m_steps.clear(); }

private:
    void run();

    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_frameConnection;
    QList<std::function<void()>> m_steps;
};

}  // namespace velnora
