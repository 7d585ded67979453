#pragma once

#include "providers/retry_scheduler.h"
#include "core/failure.h"
#include "core/stream.h"
#include "core/subscription.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace velnora {

// The watched state of one provider: loading, ready (a value) or failed. A
// value, once there, is carried through later loading and failed states.
// Readers connect to changed() and read the state and the value.
//
// Failures of the provider's stream follow one retry rule:
// - a type failure (a document that does not decode) fails the provider at
//   once;
// - any other failure rebuilds the stream after 200, 400, 800, 1600, 3200,
//   6400, 6400, … ms; while a retry is pending the provider is loading and
//   carries the failure and the last value;
// - once 10 retries have been made without a value in between, the next
//   failure fails the provider.
// The retry count starts again from zero whenever a new value arrives (the
// stream worked again, so a later fault is a new one), when the value it
// carries comes again after a retry and stays up as long as the next retry
// would have waited (a watch that gives back its saved value and is refused
// again must not start over at 200 ms for ever), and when the provider is
// rebuilt because what it depends on changed. A failed provider goes on
// listening to its stream: a later value replaces the failure.
class ProviderState : public QObject {
    Q_OBJECT
public:
    enum Status { Loading, Ready, Failed };
    Q_ENUM(Status)

    static constexpr int kMaxRetries = 10;
    static constexpr int kFirstRetryDelayMs = 200;
    static constexpr int kMaxRetryDelayMs = 6400;
    // The delay before retry number retriesMade + 1.
    static int retryDelayMs(int retriesMade);

    Status status() const { return m_status; }
    bool isLoading() const { return m_status == Loading; }
    // A value is carried (also through loading and failed).
    bool hasValue() const { return m_hasValue; }
    // A failure is carried: failed, or loading with a retry pending or under way.
    bool hasError() const { return m_failure.has_value(); }
    // The carried failure's text form; empty without one.
    QString errorText() const;
    const std::optional<Failure> &failure() const { return m_failure; }

    // Retries made since the last new value, or the last value that stayed
    // up (or rebuild).
    int retryCount() const { return m_retryCount; }

    // Ends the current stream and starts a new one: loading, still carrying
    // the last value, with the failure and the retry count cleared.
    void rebuild();

signals:
    void changed();

protected:
    ProviderState(RetryScheduler *scheduler, QObject *parent);

    // Ends the running stream (if any) and listens to a new one.
    virtual void restartStream() = 0;
    // A subclass calls these from its stream's events.
    void acceptValue(bool valueChanged);
    void acceptFailure(const Failure &failure);

private:
    void setState(Status status, std::optional<Failure> failure, bool force = false);
    void retryNow();

    RetryScheduler *m_scheduler;
    Status m_status = Loading;
    bool m_hasValue = false;
    std::optional<Failure> m_failure;
    int m_retryCount = 0;
    Subscription m_retryTimer;
    // After a retry, a value equal to the one carried (a stream that gives
    // back what was saved before it is refused again) clears the retry count
    // only once the stream has stayed up as long as the next retry would
    // wait; a stream that fails again meanwhile keeps counting.
    Subscription m_steadyTimer;
};

// A provider whose values come from a stream. The factory makes the stream
// anew at each (re)build; it may read other providers' current states.
template <class T>
class StreamProvider : public ProviderState {
public:
    using Factory = std::function<Stream<T>()>;

    // Starts listening at once; the first event arrives later.
    StreamProvider(Factory factory, RetryScheduler *scheduler, QObject *parent = nullptr)
        : ProviderState(scheduler, parent), m_factory(std::move(factory))
    {
        StreamProvider::restartStream();
    }

    // The last value, carried through loading and failure.
    const std::optional<T> &value() const { return m_value; }

protected:
    void restartStream() override
    {
        m_subscription.cancel();
        Stream<T> stream;
        try {
            stream = m_factory ? m_factory() : Stream<T>();
        } catch (const Failure &failure) {
            stream = Stream<T>::failing(failure);
        }
        m_subscription = stream.listen(
            this,
            [this](const T &v) {
                const bool same = m_value && *m_value == v;
                if (!same)
                    m_value = v;
                acceptValue(!same);
            },
            [this](const Failure &failure) { acceptFailure(failure); });
    }

private:
    Factory m_factory;
    std::optional<T> m_value;
    Subscription m_subscription;
};

}  // namespace velnora
