#pragma once

#include "backend/firebase/firebase_endpoints.h"
#include "core/failure.h"

#include <QJsonObject>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace velnora::firebase {

// The tokens an account call hands out.
struct TokenGrant {
    QString uid;
    QString email;  // empty when neither the answer nor the ID token names one
    QString idToken;
    QString refreshToken;
    qint64 expiresInSeconds = 0;
};

// The answer to one account call: the grant, or the failure.
struct GrantResult {
    TokenGrant grant;
    std::optional<Failure> failure;
};

// The account service's REST calls: e-mail/password sign-up and sign-in
// (Identity Toolkit) and the ID token refresh (secure-token service). Each
// call answers once through its callback, on the thread that owns the
// client; callbacks of calls still running when the client is destroyed are
// dropped.
//
// A refusal by the service is Failure::backend(code, message) with the
// service's code, the first word of its message ("WEAK_PASSWORD : Password
// should be at least 6 characters" has the code WEAK_PASSWORD). A fault on
// the way (no connection, no answer in time, TLS, an answer that is not the
// service's JSON) is Failure::backend("NETWORK_ERROR", "NETWORK_ERROR : <what
// went wrong>"). No text the client produces holds the API key or a URL.
class IdentityToolkitClient : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const GrantResult &)>;

    explicit IdentityToolkitClient(FirebaseEndpoints endpoints, QObject *parent = nullptr);
    ~IdentityToolkitClient() override;

    // The largest answer read; a longer one fails as a network fault.
    static constexpr qint64 kMaxReplyBytes = 256 * 1024;

    void signUp(const QString &email, const QString &password, Done done);
    void signInWithPassword(const QString &email, const QString &password, Done done);
    void refresh(const QString &refreshToken, Done done);

    // Longest wait for one answer; 30 s unless set.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

    // What a reply that came with an HTTP status means, from its status and
    // body: the answer to a sign-up or sign-in for email, and to a refresh.
    // apiKey is cut out of every text taken from the body. A token lifetime
    // is taken as at most a day.
    static GrantResult parsePasswordReply(int httpStatus, const QByteArray &body, const QString &email,
                                          const QString &apiKey);
    static GrantResult parseRefreshReply(int httpStatus, const QByteArray &body, const QString &apiKey);

private:
    using ParseReply = std::function<GrantResult(int httpStatus, const QByteArray &body)>;
    void post(const QUrl &url, const QByteArray &contentType, const QByteArray &body, ParseReply parse, Done done);
    void passwordCall(const QString &method, const QString &email, const QString &password, Done done);
    Failure networkFailure(QNetworkReply *reply) const;

    FirebaseEndpoints m_endpoints;
    QNetworkAccessManager *m_network;
    std::chrono::milliseconds m_timeout{30000};
};

}  // namespace velnora::firebase
