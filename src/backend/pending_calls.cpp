#include "backend/pending_calls.h"

namespace velnora {

void PendingCalls::failAll(const Failure &failure)
{
    // A failed call's listener may start another call; it waits in the
    // fresh table.
    const auto pending = std::exchange(m_fail, {});
    for (const auto &fail : pending)
        fail(failure);
}

}  // namespace velnora
