/*
 * Counts handed-over responses under one mutex; taken() and cancel() both signal the condition
 * variable a blocked reader waits on.
 */
#include "backend/firebase/response_gate.h"

namespace velnora::firebase {

bool ResponseGate::waitForRoom()
{
    std::unique_lock lock(m_mutex);
    if (!m_cancelled && m_queued >= m_capacity) {
        ++m_waiting;
        m_room.wait(lock, [this] { return m_cancelled || m_queued < m_capacity; });
        --m_waiting;
    }
    // Tested after the wait as well, because cancel() ends it too; cancellation wins even when
    // there is room, and nothing is counted then.
    if (m_cancelled)
        return false;
    ++m_queued;
    return true;
}

void ResponseGate::taken()
{
    std::lock_guard lock(m_mutex);
    if (m_queued > 0)
        --m_queued;
    m_room.notify_all();
}

void ResponseGate::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_room.notify_all();
}

bool ResponseGate::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

int ResponseGate::queued() const
{
    std::lock_guard lock(m_mutex);
    return m_queued;
}

int ResponseGate::waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

}  // namespace velnora::firebase
