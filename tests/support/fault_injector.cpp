/*
 * Queued failures, a standing failure, the stall mark and the held calls are kept apart for each
 * operation. Nothing here runs a held call; release only hands it back.
 */
#include "support/fault_injector.h"

namespace velnora::testing {

void FaultInjector::failNext(BackendOp op, const Failure &failure, int times)
{
    for (int i = 0; i < times; ++i)
        m_failNext[op].append(failure);
}

void FaultInjector::failAlways(BackendOp op, std::optional<Failure> failure)
{
    if (failure)
        m_failAlways.insert(op, *failure);
    else
        m_failAlways.remove(op);
}

std::optional<Failure> FaultInjector::takeFailure(BackendOp op)
{
    auto it = m_failNext.find(op);
    // takeFirst can leave an empty list under the key, so a found entry still needs the empty
    // check before the standing failure is tried.
    if (it != m_failNext.end() && !it->isEmpty())
        return it->takeFirst();
    auto always = m_failAlways.constFind(op);
    if (always != m_failAlways.constEnd())
        return always.value();
    return std::nullopt;
}

void FaultInjector::stall(BackendOp op)
{
    m_stalled.insert(op);
}

void FaultInjector::hold(BackendOp op, std::function<void()> perform)
{
    m_held[op].append(std::move(perform));
}

QList<std::function<void()>> FaultInjector::release(BackendOp op)
{
    m_stalled.erase(op);
    return m_held.take(op);
}

}  // namespace velnora::testing
