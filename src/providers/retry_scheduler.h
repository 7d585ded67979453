#pragma once

#include "core/subscription.h"

#include <functional>

namespace velnora {

// Where the providers' retry delays come from. The default runs on the UI
// thread's timers; tests put in a source they can step by hand.
class RetryScheduler {
public:
    virtual ~RetryScheduler() = default;

    // Calls fire once, on the UI thread, about delayMs from now. Cancelling
    // (or dropping) the returned handle before then means fire is never
    // called; once fire has run the handle is inert.
    virtual Subscription schedule(int delayMs, std::function<void()> fire) = 0;
};

// Single-shot QTimers on the calling (UI) thread.
class TimerRetryScheduler : public RetryScheduler {
public:
    Subscription schedule(int delayMs, std::function<void()> fire) override;
};

}  // namespace velnora
