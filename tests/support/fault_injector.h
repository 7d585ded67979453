#pragma once

#include "core/failure.h"

#include <QList>
#include <QMap>

#include <functional>
#include <optional>
#include <set>
#include <utility>

namespace velnora::testing {

// The operations of the in-memory backend, as faults name them.
enum class BackendOp {
    Initialize,
    SignIn,
    CreateUser,
    SignOut,
    GetDocument,
    SetDocument,
    UpdateDocument,
    Transaction,
    WatchDocument,
    WatchCollection,
};

// Faults on demand for a test backend: failures of chosen operations, calls
// held back (stalled) until released, and stream events held back until
// flushed. It only keeps what was asked for; the backend asks it before it
// carries out a call or sends an event.
class FaultInjector {
public:
    // --- Failures ---------------------------------------------------------
    // The next `times` calls of op fail with failure.
    void failNext(BackendOp op, const Failure &failure, int times);
    // Every call of op fails with failure until cleared with none.
    void failAlways(BackendOp op, std::optional<Failure> failure);
    // The failure the current call of op meets, if any: a failNext one
    // first (used up), else the failAlways one.
    std::optional<Failure> takeFailure(BackendOp op);

    // --- Stalls -----------------------------------------------------------
    void stall(BackendOp op);
    bool isStalled(BackendOp op) const { return m_stalled.count(op) > 0; }
    // Keeps a call of a stalled op until release(op).
    void hold(BackendOp op, std::function<void()> perform);
    // Stops stalling op and hands back its held calls, in order.
    QList<std::function<void()>> release(BackendOp op);
    int stalledCount(BackendOp op) const { return int(m_held.value(op).size()); }

    // --- Held stream events -----------------------------------------------
    void setHoldEvents(bool hold) { m_holdEvents = hold; }
    bool holdsEvents() const { return m_holdEvents; }
    void holdEvent(std::function<void()> event) { m_heldEvents.append(std::move(event)); }
    // The held events, in order; none are held afterwards.
    QList<std::function<void()>> takeHeldEvents() { return std::exchange(m_heldEvents, {}); }
    int heldEventCount() const { return int(m_heldEvents.size()); }

private:
    QMap<BackendOp, QList<Failure>> m_failNext;
    QMap<BackendOp, Failure> m_failAlways;
    std::set<BackendOp> m_stalled;
    QMap<BackendOp, QList<std::function<void()>>> m_held;
    bool m_holdEvents = false;
    QList<std::function<void()>> m_heldEvents;
};

}  // namespace velnora::testing
