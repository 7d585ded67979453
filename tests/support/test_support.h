#pragma once

#include "core/failure.h"

#include <QFuture>
#include <QTest>

#include <optional>

namespace velnora::testing {

// Runs the event loop until the future finishes (or the timeout passes).
template <class T>
bool waitFor(const QFuture<T> &future, int timeoutMs = 10000)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs);
}

// The failure a future ended with, if any. Runs the event loop until it
// finishes, since completions arrive on this thread.
template <class T>
std::optional<Failure> failureOf(QFuture<T> future)
{
    if (!waitFor(future))
        return Failure::backend(QStringLiteral("TIMEOUT"), QStringLiteral("the operation did not finish"));
    try {
        future.waitForFinished();  // finished already; rethrows its failure
        if constexpr (!std::is_void_v<T>)
            (void)future.result();
    } catch (const Failure &f) {
        return f;
    } catch (...) {
        return failureFrom(std::current_exception());
    }
    return std::nullopt;
}

}  // namespace velnora::testing
