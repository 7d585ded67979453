#pragma once

#include <condition_variable>
#include <mutex>

namespace velnora::firebase {

// Holds back the thread that reads a stream while the thread that takes its
// responses is behind: at most `capacity` responses are handed over and not
// yet taken. The reader asks for room before it hands one over and waits
// while there is none; the taker says when it took one; cancel() lets a
// waiting reader go (it then stops).
class ResponseGate {
public:
    explicit ResponseGate(int capacity) : m_capacity(capacity) {}

    // Waits until a response may be handed over and counts it as handed;
    // false once cancelled.
    bool waitForRoom();
    // One handed response was taken.
    void taken();
    void cancel();

    bool isCancelled() const;
    // Handed over and not yet taken.
    int queued() const;
    // Readers waiting for room now.
    int waiting() const;

private:
    const int m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_room;
    int m_queued = 0;
    int m_waiting = 0;
    bool m_cancelled = false;
};

}  // namespace velnora::firebase
