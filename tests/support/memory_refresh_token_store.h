#pragma once

#include "backend/firebase/refresh_token_store.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace velnora::testing {

// A refresh token store in memory that answers on a later turn of the event
// loop, like the keychain. Its state is shared, so a test can look at it
// (and fill it) after handing the store to the object under test.
class MemoryRefreshTokenStore : public firebase::RefreshTokenStore {
public:
    struct State {
        QString token;
        int writes = 0;
        int removes = 0;
        // A store that refuses, as a locked keychain or a cancelled prompt
        // does: the token stays as it was.
        bool refuseWrites = false;
        bool refuseRemoves = false;
    };

    explicit MemoryRefreshTokenStore(std::shared_ptr<State> state = std::make_shared<State>())
        : m_state(std::move(state))
    {
    }

    const std::shared_ptr<State> &state() const { return m_state; }

    void read(std::function<void(const QString &)> done) override
    {
        QTimer::singleShot(0, &m_context, [state = m_state, done = std::move(done)] { done(state->token); });
    }
    void write(const QString &token, std::function<void(bool)> done = {}) override
    {
        QTimer::singleShot(0, &m_context, [state = m_state, token, done = std::move(done)] {
            if (!state->refuseWrites)
                state->token = token;
            ++state->writes;
            if (done)
                done(!state->refuseWrites);
        });
    }
    void remove(std::function<void(bool)> done = {}) override
    {
        QTimer::singleShot(0, &m_context, [state = m_state, done = std::move(done)] {
            if (!state->refuseRemoves)
                state->token.clear();
            ++state->removes;
            if (done)
                done(!state->refuseRemoves);
        });
    }

private:
    std::shared_ptr<State> m_state;
    QObject m_context;
};

}  // namespace velnora::testing
