/*
 * Times the first useful frame in two stages: synchronisation arms the report once the readiness
 * test holds, and the next buffer swap takes the time. The handlers run on the render thread and
 * share atomic flags; finishing is queued to this object's own thread.
 */
#include "app/first_frame_report.h"

#include "core/process_clock.h"

#include <QCoreApplication>
#include <QQuickWindow>

#include <cstdio>

namespace velnora {

FirstFrameReport::FirstFrameReport(QQuickWindow *window, std::function<bool()> ready, QObject *parent)
    : QObject(parent), m_window(window), m_ready(std::move(ready))
{
    if (!window)
        return;
    // Both on the render thread: the frame synchronised after `ready` held
    // is the one whose swap counts.
    connect(window, &QQuickWindow::beforeSynchronizing, this, [this] {
        // Once armed, the test is not called again; a null test arms at the first frame.
        if (!m_armed.load() && (!m_ready || m_ready()))
            m_armed.store(true);
    }, Qt::DirectConnection);
    connect(window, &QQuickWindow::frameSwapped, this, [this] {
        // The exchange lets one swap report, however many follow.
        if (!m_armed.load() || m_reported.exchange(true))
            return;
        // Read before queuing, so a busy event loop adds nothing to the figure.
        const qint64 ms = msSinceProcessStart();
        QMetaObject::invokeMethod(this, [this, ms] { finish(ms); }, Qt::QueuedConnection);
    }, Qt::DirectConnection);
    window->update();
}

bool FirstFrameReport::isAsked()
{
    return qEnvironmentVariable("VELNORA_REPORT_FIRST_FRAME") == QLatin1String("1");
}

void FirstFrameReport::finish(qint64 ms)
{
    emit reported(ms);
    std::printf("first_frame_ms=%lld\n", static_cast<long long>(ms));
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

}  // namespace velnora
