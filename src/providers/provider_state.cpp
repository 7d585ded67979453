/*
 * Holds the status, failure and retry rules of a provider, apart from the stream itself. Incoming
 * values and failures enter through acceptValue and acceptFailure, which settle the state and arm
 * or cancel two timers: one restarts the stream after a failure, the other forgives earlier
 * retries once the stream has stayed up.
 */
#include "providers/provider_state.h"

#include <QLoggingCategory>

#include <algorithm>

namespace velnora {

namespace {
// Silent unless enabled (QT_LOGGING_RULES="velnora.providers.debug=true").
Q_LOGGING_CATEGORY(lcProviders, "velnora.providers", QtWarningMsg)
}  // namespace

int ProviderState::retryDelayMs(int retriesMade)
{
    // Doubles per retry made: 0 gives the first delay, 3 gives eight times that, unless the cap is
    // lower. The loop ends once the cap is reached, and min trims an overshoot.
    int delay = kFirstRetryDelayMs;
    for (int i = 0; i < retriesMade && delay < kMaxRetryDelayMs; ++i)
        delay *= 2;
    return std::min(delay, kMaxRetryDelayMs);
}

ProviderState::ProviderState(RetryScheduler *scheduler, QObject *parent)
    : QObject(parent), m_scheduler(scheduler)
{
    Q_ASSERT(scheduler);
}

QString ProviderState::errorText() const
{
    return m_failure ? m_failure->toString() : QString();
}

// A new value can arrive while the status stays Ready with no failure; force makes that case
// signal too. The members are set before the signal, so listeners read the new state.
void ProviderState::setState(Status status, std::optional<Failure> failure, bool force)
{
    const bool sameFailure = failure.has_value() == m_failure.has_value()
        && (!failure || (failure->kind() == m_failure->kind() && failure->toString() == m_failure->toString()));
    const bool changedNow = force || status != m_status || !sameFailure;
    m_status = status;
    m_failure = std::move(failure);
    if (changedNow)
        emit changed();
}

void ProviderState::rebuild()
{
    m_retryTimer.cancel();
    m_steadyTimer.cancel();
    m_retryCount = 0;
    setState(Loading, std::nullopt);
    restartStream();
}

void ProviderState::retryNow()
{
    // Moved out first so that a failure reported from within restartStream finds no active retry
    // timer and can arm the next one.
    Subscription fired = std::move(m_retryTimer);
    ++m_retryCount;
    qCDebug(lcProviders) << objectName() << "retry" << m_retryCount;
    // Still loading, still carrying the failure and the last value.
    restartStream();
}

void ProviderState::acceptValue(bool valueChanged)
{
    m_retryTimer.cancel();
    const bool first = !m_hasValue;
    // After a retry, a repeated value is not yet proof of recovery. With three retries made, the
    // count returns to 0 only after retryDelayMs(3) without a failure; one that comes sooner
    // continues from three.
    if (valueChanged || first || m_retryCount == 0) {
        m_steadyTimer.cancel();
        m_retryCount = 0;
    } else if (!m_steadyTimer.isActive()) {
        m_steadyTimer = m_scheduler->schedule(retryDelayMs(m_retryCount), [this] {
            Subscription fired = std::move(m_steadyTimer);
            m_retryCount = 0;
        });
    }
    m_hasValue = true;
    setState(Ready, std::nullopt, valueChanged || first);
}

void ProviderState::acceptFailure(const Failure &failure)
{
    m_steadyTimer.cancel();
    if (failure.isType()) {
        m_retryTimer.cancel();
        setState(Failed, failure);
        return;
    }
    if (m_retryCount >= kMaxRetries) {
        m_retryTimer.cancel();
        qCDebug(lcProviders) << objectName() << "retries exhausted";
        setState(Failed, failure);
        return;
    }
    // A further failure during the wait updates the state but does not postpone the retry already
    // due.
    if (!m_retryTimer.isActive()) {
        const int delay = retryDelayMs(m_retryCount);
        qCDebug(lcProviders) << objectName() << "retrying in" << delay << "ms";
        m_retryTimer = m_scheduler->schedule(delay, [this] { retryNow(); });
    }
    setState(Loading, failure);
}

}  // namespace velnora
