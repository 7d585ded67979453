#pragma once

#include "providers/retry_scheduler.h"

#include <QList>

#include <functional>
#include <memory>

namespace velnora::testing {

// A retry source stepped by hand: it records every requested delay and fires
// only when told to.
class FakeRetryScheduler : public RetryScheduler {
public:
    Subscription schedule(int delayMs, std::function<void()> fire) override;

    // Every delay asked for so far, in order.
    const QList<int> &requestedDelays() const { return m_requested; }
    // Timers neither fired nor cancelled.
    int pendingCount() const;
    // Fires the oldest pending timer; false when none is pending.
    bool fireNext();

private:
    struct Entry {
        int delayMs;
        std::function<void()> fire;
        bool done = false;
    };
    QList<int> m_requested;
    QList<std::shared_ptr<Entry>> m_entries;
};

}  // namespace velnora::testing
