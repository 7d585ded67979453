#pragma once

#include "backend/firebase/refresh_token_store.h"

#include <QObject>

#include <chrono>

namespace velnora::firebase {

// Keeps the refresh token in the system keychain (Secret Service, KWallet,
// Windows Credential Manager, macOS Keychain) under the service "Velnora".
// It never falls back to a file: without a keychain, or when the keychain
// refuses or does not answer in time, the token is simply not kept.
class KeychainRefreshTokenStore : public RefreshTokenStore {
public:
    // key names the entry, e.g. "firebase-refresh-token/<project id>".
    explicit KeychainRefreshTokenStore(QString key);
    ~KeychainRefreshTokenStore() override;

    static QString serviceName();

    void read(std::function<void(const QString &token)> done) override;
    void write(const QString &token, std::function<void(bool kept)> done = {}) override;
    void remove(std::function<void(bool removed)> done = {}) override;

private:
    QString m_key;
    // How long a keychain job may take before the store carries on without it.
    std::chrono::milliseconds m_jobTimeout{15000};
    // Receiver of the jobs' signals; its end drops every pending callback.
    QObject m_context;
};

}  // namespace velnora::firebase
