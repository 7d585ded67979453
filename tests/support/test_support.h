#pragma once

#include "core/failure.h"

#include <QFuture>
#include <QTest>

#include <optional>

namespace velnora {

// QCOMPARE shows a failure code by its text.
inline char *toString(errc code)
{
    const QString text = errcText(code);
    return qstrdup(text.isEmpty() ? "(other)" : qPrintable(text));
}

}  // namespace velnora

namespace velnora::testing {

// Generous: the tests share two slow cores and draw with a software renderer.
// Only a wait whose state never comes runs this long.
constexpr int kSlow = 30000;

// Runs the event loop until the future finishes (or the timeout passes).
template <class T>
bool waitFor(const QFuture<T> &future, int timeoutMs = 10000)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs);
}

// "127.0.0.1:<port>" for a port on which nothing listens (empty when no
// port could be had).
QString closedPort();

// Runs the event loop until every call queued on this thread before now has
// run (QTimer::singleShot(0, ...), queued connections, Qt.callLater): a call
// queued now comes after them. Calls that those queue in turn are not waited
// for.
bool queuedCallsRan(int timeoutMs = kSlow);

// Turns Qt's accessibility on, as a screen reader would, with its events
// going nowhere: the tests read the accessible interfaces directly.
void activateAccessibility();

// Whether the future ended with a failure. Blocks this thread until it has
// finished, without running its event loop: for a future that has finished
// or finishes on another thread.
inline bool failed(QFuture<void> future)
{
    try {
        future.waitForFinished();
    } catch (...) {
        return true;
    }
    return false;
}

// The failure a future ended with, if any. Runs the event loop until it
// finishes, since completions arrive on this thread.
template <class T>
std::optional<Failure> failureOf(QFuture<T> future, int timeoutMs = 10000)
{
    if (!waitFor(future, timeoutMs))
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
