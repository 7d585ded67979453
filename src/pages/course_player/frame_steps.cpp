#include "pages/course_player/frame_steps.h"

#include <QEvent>

namespace velnora {

FrameSteps::FrameSteps(QObject *parent) : QObject(parent)
{
    m_maxWait.setSingleShot(true);
    m_maxWait.setInterval(kMaxWaitMs);
    connect(&m_maxWait, &QTimer::timeout, this, &FrameSteps::run);
}

void FrameSteps::setWindow(QQuickWindow *window)
{
    disconnect(m_frameConnection);
    disconnect(m_visibilityConnection);
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window) {
        // frameSwapped comes from the render thread under the threaded
        // render loop; queued, the steps run on the UI thread once the frame
        // is shown.
        m_frameConnection =
            connect(m_window, &QQuickWindow::frameSwapped, this, &FrameSteps::run, Qt::QueuedConnection);
        // Hidden or minimised: the frame the steps wait for may never come.
        m_visibilityConnection = connect(m_window, &QWindow::visibilityChanged, this, [this] {
            if (!m_steps.isEmpty() && !frameCanCome())
                schedule();
        });
        // Exposure has no signal of its own; its event tells.
        m_window->installEventFilter(this);
    }
    if (!m_steps.isEmpty())
        schedule();
}

bool FrameSteps::frameCanCome() const
{
    if (!m_window || !m_window->isVisible() || !m_window->isExposed())
        return false;
    const QWindow::Visibility visibility = m_window->visibility();
    return visibility != QWindow::Hidden && visibility != QWindow::Minimized;
}

bool FrameSteps::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Expose && !m_steps.isEmpty()) {
        // The window's own handling of the event comes first; look at the
        // outcome on the next turn.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_steps.isEmpty() && !frameCanCome())
                    schedule();
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void FrameSteps::add(std::function<void()> step)
{
    m_steps.append(std::move(step));
    schedule();
}

void FrameSteps::clear()
{
    m_steps.clear();
    m_maxWait.stop();
}

void FrameSteps::schedule()
{
    if (frameCanCome()) {
        m_window->update();
        if (!m_maxWait.isActive())
            m_maxWait.start();
        return;
    }
    if (m_runQueued)
        return;
    m_runQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_runQueued = false;
            run();
        },
        Qt::QueuedConnection);
}

void FrameSteps::run()
{
    m_maxWait.stop();
    if (m_steps.isEmpty())
        return;
    const QList<std::function<void()>> steps = std::exchange(m_steps, {});
    for (const auto &step : steps)
        step();
}

}  // namespace velnora
