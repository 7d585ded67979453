#pragma once

#include "core/failure.h"

#include <QFuture>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPromise>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace velnora {

// What a job run on a worker thread came to: its value or its failure.
template <class R>
struct Outcome {
    using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    std::optional<Stored> value;
    std::optional<Failure> failure;
};

// Runs job(args...) and keeps what it returns or throws.
template <class R, class Job, class... Args>
Outcome<R> runJob(Job &job, Args &...args)
{
    Outcome<R> out;
    try {
        if constexpr (std::is_void_v<R>) {
            job(args...);
            out.value.emplace();
        } else {
            out.value.emplace(job(args...));
        }
    } catch (...) {
        out.failure = failureFrom(std::current_exception());
    }
    return out;
}

template <class T>
void settleFailure(QPromise<T> &promise, const Failure &failure)
{
    promise.setException(failure);
    promise.finish();
}

// A future that has already failed with failure.
template <class T>
QFuture<T> failedFuture(const Failure &failure)
{
    QPromise<T> promise;
    promise.start();
    settleFailure(promise, failure);
    return promise.future();
}

// The calls of a backend object whose work runs on worker threads, kept on
// the thread that owns the object (`owner`): each call's promise waits here
// under an id until its outcome has come back, and every completion reaches
// the owner's thread on a later turn of its event loop, never inside the
// call. When the owner goes, whatever is still pending fails (failAll); a
// completion that arrives after the owner is gone is dropped.
//
// Only deliver() may be called from another thread.
class PendingCalls {
public:
    explicit PendingCalls(QObject *owner) : m_owner(owner) {}
    PendingCalls(const PendingCalls &) = delete;
    PendingCalls &operator=(const PendingCalls &) = delete;

    // A started promise, pending under a new id (stored in *id).
    template <class T>
    std::shared_ptr<QPromise<T>> add(quint64 *id);
    bool contains(quint64 id) const { return m_fail.contains(id); }
    // Ends the wait for call id: true when it was still pending, and its
    // promise is then the caller's to settle.
    bool take(quint64 id) { return m_fail.remove(id); }

    // A pending call that fails with failure on a later turn, as every
    // completion arrives.
    template <class T>
    QFuture<T> failLater(const Failure &failure);

    // Hands a job's outcome to done(outcome) on the owner's thread, on a
    // later turn. Called on any thread.
    template <class R, class Done>
    void deliver(Outcome<R> outcome, Done done) const;

    // Settles call id's promise with its job's outcome, unless the call is no
    // longer pending: the job's failure, or else the result of finish(value)
    // (finish() for a job without a value; nothing is added to a promise
    // without a value), or what finish throws.
    template <class T, class R, class Finish>
    void settle(quint64 id, QPromise<T> &promise, Outcome<R> &outcome, Finish &finish);

    // Fails every call still pending with failure; the owner is closing.
    void failAll(const Failure &failure);

private:
    QObject *m_owner;
    quint64 m_nextId = 0;
    QHash<quint64, std::function<void(const Failure &)>> m_fail;
};

template <class T>
std::shared_ptr<QPromise<T>> PendingCalls::add(quint64 *id)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    *id = ++m_nextId;
    m_fail.insert(*id, [promise](const Failure &failure) { settleFailure(*promise, failure); });
    return promise;
}

template <class T>
QFuture<T> PendingCalls::failLater(const Failure &failure)
{
    quint64 id = 0;
    auto promise = add<T>(&id);
    QMetaObject::invokeMethod(
        m_owner,
        [this, id, promise, failure] {
            if (take(id))
                settleFailure(*promise, failure);
        },
        Qt::QueuedConnection);
    return promise->future();
}

template <class R, class Done>
void PendingCalls::deliver(Outcome<R> outcome, Done done) const
{
    QMetaObject::invokeMethod(
        m_owner, [done = std::move(done), outcome = std::move(outcome)]() mutable { done(outcome); },
        Qt::QueuedConnection);
}

template <class T, class R, class Finish>
void PendingCalls::settle(quint64 id, QPromise<T> &promise, Outcome<R> &outcome, Finish &finish)
{
    if (!take(id))
        return;
    if (outcome.failure) {
        settleFailure(promise, *outcome.failure);
        return;
    }
    try {
        if constexpr (std::is_void_v<T>) {
            if constexpr (std::is_void_v<R>)
                finish();
            else
                finish(std::move(*outcome.value));
        } else {
            if constexpr (std::is_void_v<R>)
                promise.addResult(finish());
            else
                promise.addResult(finish(std::move(*outcome.value)));
        }
        promise.finish();
    } catch (...) {
        settleFailure(promise, failureFrom(std::current_exception()));
    }
}

}  // namespace velnora
