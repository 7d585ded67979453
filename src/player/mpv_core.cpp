#include "player/mpv_core.h"

#include "player/player_setup.h"

#include <QMetaObject>
#include <QThreadPool>

#include <mpv/client.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velnora {

namespace {

// Shuts mpv down, then gives the memory that mpv's threads and its video
// output freed back to the system. glibc keeps freed memory in its arenas
// for reuse, and what a player's decoder and render buffers leave there is
// rarely reused whole by the next player: without the trim the resident size
// creeps up with every player opened and closed, though the memory in use
// stays level.
void destroyHandle(mpv_handle *handle)
{
    mpv_terminate_destroy(handle);
    releaseFrameWorkMemory();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace

MpvCore::MpvCore(mpv_handle *handle) : m_handle(handle)
{
    if (m_handle)
        holdFrameWorkMemory();
}

MpvCore::~MpvCore()
{
    if (!m_handle)
        return;
    mpv_handle *handle = m_handle;
    // Shutting mpv down joins its threads and closes streams, which can take
    // a moment; nobody needs to wait for it.
    if (QThreadPool *pool = QThreadPool::globalInstance())
        pool->start([handle] { destroyHandle(handle); });
    else
        destroyHandle(handle);  // the program is ending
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
