#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

#include <functional>

namespace velnora {

// Steps that wait until the next frame of a window has been shown, then run
// on the UI thread in the order they were added.
//
// A step never depends on a frame that cannot come: without a window, while
// the window is hidden, minimised or not exposed (covered by the system, or
// not yet mapped), the steps run on the next turn of the event loop instead,
// and steps already waiting run as soon as the window stops being able to
// draw. As a last guard, steps that waited kMaxWaitMs without a frame (a
// compositor that stops frame callbacks for a covered window while it still
// counts as exposed) run then.
class FrameSteps : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxWaitMs = 1000;

    explicit FrameSteps(QObject *parent = nullptr);

    QQuickWindow *window() const { return m_window; }
    // Steps that were waiting for a frame of the old window (or for any
    // window) wait for one of the new window.
    void setWindow(QQuickWindow *window);

    void add(std::function<void()> step);
    // Drops the steps still waiting.
    void clear();
    int waiting() const { return int(m_steps.size()); }

    // Whether the window can show a frame now: there is one, and it is
    // visible, not minimised and exposed.
    bool frameCanCome() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void run();
    // Asks for the next frame, or runs the waiting steps on the next turn
    // when no frame can come.
    void schedule();

    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_frameConnection;
    QMetaObject::Connection m_visibilityConnection;
    QList<std::function<void()>> m_steps;
    QTimer m_maxWait;
    bool m_runQueued = false;
};

}  // namespace velnora
