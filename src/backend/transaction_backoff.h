#pragma once

#include <QRandomGenerator>

#include <algorithm>

namespace velnora {

// How long a transaction whose commit met a conflict waits before it reads
// again. Conflicts are retried until the transaction commits or the time its
// caller allowed (runTransaction's retryUntil) has passed: a conflict only
// says that another writer got in first, never that the change is wrong, but
// a caller must not wait on a document that never stops changing. The
// wait doubles from firstMs with each attempt up to maxMs, and a random part
// of it (up to half) is taken off, so that writers that met once do not meet
// again in step.
struct TransactionBackoff {
    int firstMs = 0;
    int maxMs = 0;

    // The wait after the given number of attempts (1 after the first).
    int delayAfter(int attempts) const
    {
        qint64 delay = firstMs;
        for (int i = 1; i < attempts && delay < maxMs; ++i)
            delay *= 2;
        delay = std::min<qint64>(delay, maxMs);
        if (delay <= 1)
            return int(delay);
        return int(delay - QRandomGenerator::global()->bounded(delay / 2 + 1));
    }
};

}  // namespace velnora
