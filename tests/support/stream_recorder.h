#pragma once

#include "backend/backend.h"
#include "core/stream.h"

#include <QList>
#include <QStringList>

#include <vector>

namespace velnora::testing {

// Every event of one listened stream, kept for the test to look at.
template <class T>
struct StreamRecorder {
    QList<T> values;
    std::vector<Failure> errors;
    Subscription subscription;

    void listen(const Stream<T> &stream)
    {
        subscription = stream.listen(
            nullptr, [this](const T &v) { values << v; }, [this](const Failure &f) { errors.push_back(f); });
    }
};

// The document ids of the last query snapshot recorded; empty before the first.
inline QStringList lastIds(const StreamRecorder<QuerySnapshot> &recorder)
{
    QStringList ids;
    if (!recorder.values.isEmpty()) {
        for (const DocumentSnapshot &doc : recorder.values.last().docs)
            ids << doc.id;
    }
    return ids;
}

}  // namespace velnora::testing
