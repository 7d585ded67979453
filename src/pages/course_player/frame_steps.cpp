#include "pages/course_player/frame_steps.h"

namespace velnora {

FrameSteps::FrameSteps(QObject *parent) : QObject(parent) {}

void FrameSteps::setWindow(QQuickWindow *window)
{
    disconnect(m_frameConnection);
    m_window = window;
    // frameSwapped comes from the render thread under the threaded render
    // loop; queued, the steps run on the UI thread once the frame is shown.
    if (m_window)
        m_frameConnection = connect(m_window, &QQuickWindow::frameSwapped, this, &FrameSteps::run, Qt::QueuedConnection);
    if (!m_steps.isEmpty() && m_window)
        m_window->update();
}

void FrameSteps::add(std::function<void()> step)
{
    m_steps.append(std::move(step));
    if (m_window) {
        m_window->update();
        return;
    }
    if (m_steps.size() == 1)
        QMetaObject::invokeMethod(this, &FrameSteps::run, Qt::QueuedConnection);
}

void FrameSteps::run()
{
    if (m_steps.isEmpty())
        return;
    const QList<std::function<void()>> steps = std::exchange(m_steps, {});
    for (const auto &step : steps)
        step();
}

}  // namespace velnora
