#pragma once

#include <QString>

#include <functional>

namespace velnora::firebase {

// Where the refresh token of the signed-in account is kept between runs.
// Every operation answers through its callback on a later turn of the event
// loop, on the thread that owns the store, and always answers: a store that
// cannot be used behaves as an empty one (the sign-in then holds for this
// run only). Callbacks are dropped when the store is destroyed first.
class RefreshTokenStore {
public:
    virtual ~RefreshTokenStore() = default;

    // The kept token, or empty text when none is kept or it cannot be read.
    virtual void read(std::function<void(const QString &token)> done) = 0;
    // Keeps token in place of the one kept before; done learns whether it
    // is kept now.
    virtual void write(const QString &token, std::function<void(bool kept)> done = {}) = 0;
    // Forgets the kept token; done learns whether none is kept now (false
    // when the store refused or did not answer in time: a locked keychain,
    // a cancelled prompt).
    virtual void remove(std::function<void(bool removed)> done = {}) = 0;
};

}  // namespace velnora::firebase
