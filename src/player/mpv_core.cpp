#include "player/mpv_core.h"

#include <QMetaObject>
#include <QThreadPool>

#include <mpv/client.h>

namespace velnora {

MpvCore::MpvCore(mpv_handle *handle) : m_handle(handle) {}

MpvCore::~MpvCore()
{
    if (!m_handle)
        return;
    mpv_handle *handle = m_handle;
    // Shutting mpv down joins its threads and closes streams, which can take
    // a moment; nobody needs to wait for it.
    if (QThreadPool *pool = QThreadPool::globalInstance())
        pool->start([handle] { mpv_terminate_destroy(handle); });
    else
        mpv_terminate_destroy(handle);  // the program is ending
}

void MpvCore::setOutputListener(QObject *context, std::function<void(bool)> callback)
{
    std::lock_guard lock(m_mutex);
    m_listener = context;
    m_callback = std::move(callback);
}

void MpvCore::clearOutputListener()
{
    std::lock_guard lock(m_mutex);
    m_listener = nullptr;
    m_callback = {};
}

void MpvCore::reportOutput(bool live)
{
    // The listener clears itself (under this lock) before it is destroyed, so
    // posting to it here is safe; a posted call dies with its receiver.
    std::lock_guard lock(m_mutex);
    if (!m_listener || !m_callback)
        return;
    QMetaObject::invokeMethod(m_listener, [callback = m_callback, live] { callback(live); },
                              Qt::QueuedConnection);
}

}  // namespace velnora
