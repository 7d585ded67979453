/*
 * Keeps timers as shared entries in request order. Firing takes an entry out, while cancelling
 * only marks it done, for fireNext() to drop later.
 */
#include "support/fake_retry_scheduler.h"

namespace velnora::testing {

Subscription FakeRetryScheduler::schedule(int delayMs, std::function<void()> fire)
{
    m_requested << delayMs;
    auto entry = std::make_shared<Entry>(Entry{delayMs, std::move(fire)});
    m_entries << entry;
    // Weak, so cancelling after the entry is gone does nothing.
    std::weak_ptr<Entry> weak = entry;
    return Subscription([weak] {
        if (auto e = weak.lock())
            e->done = true;
    });
}

int FakeRetryScheduler::pendingCount() const
{
    int n = 0;
    for (const auto &e : m_entries)
        n += e->done ? 0 : 1;
    return n;
}

bool FakeRetryScheduler::fireNext()
{
    while (!m_entries.isEmpty()) {
        std::shared_ptr<Entry> e = m_entries.takeFirst();
        if (e->done)
            continue;
        // Marked before the call, so pendingCount() and nested fireNext() calls inside fire() no
        // longer see this timer.
        e->done = true;
        auto fire = std::move(e->fire);
        fire();
        return true;
    }
    return false;
}

}  // namespace velnora::testing
