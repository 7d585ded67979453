/*
 * Collects what a stream delivers, values and failures in separate lists, so that a test can start
 * listening, wait for a number of events and then compare them.
 */
#pragma once

#include "backend/backend.h"

#include <QList>
#include <QTest>

#include <optional>

namespace velnora::testing {

// Records every event of one stream listener.
template <class T>
struct Recorder {
    QList<T> values;
    QList<Failure> errors;
    Subscription subscription;

    Recorder() = default;
    // The callbacks made in listen() capture this, so a copy would leave them filling the
    // original.
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    void listen(const Stream<T> &stream)
    {
        subscription = stream.listen(
            nullptr, [this](const T &v) { values << v; }, [this](const Failure &f) { errors << f; });
    }
    std::optional<Failure> firstError() const
    {
        return errors.isEmpty() ? std::nullopt : std::optional<Failure>(errors.first());
    }
    int events() const { return int(values.size() + errors.size()); }
    bool waitForEvents(int count, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return events() >= count; }, timeoutMs);
    }
};

}  // namespace velnora::testing
