#pragma once

#include "core/failure.h"
#include "core/subscription.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <type_traits>

namespace velnora {

// The receiving end a stream's producer writes to. A sink is used on the UI
// thread only; once its listener has cancelled (or the listener's context
// object is gone) every call is dropped.
template <class T>
class Sink {
public:
    struct State {
        std::function<void(const T &)> onValue;
        std::function<void(const Failure &)> onError;
        QPointer<QObject> context;
        bool hasContext = false;
        bool active = true;
    };

    Sink() = default;
    explicit Sink(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    bool isActive() const
    {
        return m_state && m_state->active && (!m_state->hasContext || m_state->context);
    }
    void value(const T &v) const
    {
        if (isActive() && m_state->onValue)
            m_state->onValue(v);
    }
    void error(const Failure &f) const
    {
        if (isActive() && m_state->onError)
            m_state->onError(f);
    }

private:
    std::shared_ptr<State> m_state;
};

// A stream of events, each a value or a failure, started anew for every
// listener (like a live query: listening starts the watch, cancelling ends
// it). Events arrive on the UI thread.
template <class T>
class Stream {
public:
    using Producer = std::function<Subscription(const Sink<T> &)>;
    using value_type = T;

    Stream() = default;
    explicit Stream(Producer producer) : m_producer(std::move(producer)) {}

    bool isValid() const { return bool(m_producer); }

    // Starts the stream for one listener. When context is given, events stop
    // once it is destroyed.
    Subscription listen(QObject *context, std::function<void(const T &)> onValue,
                        std::function<void(const Failure &)> onError = {}) const
    {
        auto state = std::make_shared<typename Sink<T>::State>();
        state->onValue = std::move(onValue);
        state->onError = std::move(onError);
        state->context = context;
        state->hasContext = context != nullptr;
        if (!m_producer)
            return {};
        Subscription inner = m_producer(Sink<T>(state));
        auto holder = std::make_shared<Subscription>(std::move(inner));
        return Subscription([state, holder] {
            state->active = false;
            state->onValue = {};
            state->onError = {};
            holder->cancel();
        });
    }

    // A stream whose values are f(value). When f throws a Failure, that
    // event becomes a failure event and the stream goes on.
    template <class F, class U = std::decay_t<std::invoke_result_t<F, const T &>>>
    Stream<U> map(F f) const
    {
        Stream<T> source = *this;
        return Stream<U>([source, f](const Sink<U> &out) {
            return source.listen(
                nullptr,
                [out, f](const T &v) {
                    std::optional<U> mapped;
                    try {
                        mapped.emplace(f(v));
                    } catch (const Failure &failure) {
                        out.error(failure);
                        return;
                    }
                    out.value(*mapped);
                },
                [out](const Failure &failure) { out.error(failure); });
        });
    }

    // A stream that delivers one value, on a later turn of the event loop.
    static Stream<T> single(T v)
    {
        return Stream<T>([v](const Sink<T> &out) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [out, v] { out.value(v); }, Qt::QueuedConnection);
            return Subscription([] {});
        });
    }

    // A stream that reports one failure, on a later turn of the event loop.
    static Stream<T> failing(Failure f)
    {
        return Stream<T>([f](const Sink<T> &out) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [out, f] { out.error(f); }, Qt::QueuedConnection);
            return Subscription([] {});
        });
    }

private:
    Producer m_producer;
};

}  // namespace velnora
