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

    static const QString kNetworkError;  // "NETWORK_ERROR"

    void signUp(const QString &email, const QString &password, Done done);
    void signInWithPassword(const QString &email, const QString &password, Done done);
    void refresh(const QString &refreshToken, Done done);

    // Longest wait for one answer; 30 s unless set.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

private:
    void post(const QUrl &url, const QByteArray &contentType, const QByteArray &body,
              std::function<void(const QJsonObject &answer, const std::optional<Failure> &failure)> done);
    void passwordCall(const QString &method, const QString &email, const QString &password, Done done);
    Failure networkFailure(QNetworkReply *reply) const;
    Failure serviceFailure(const QJsonObject &error) const;
    QString withoutKey(QString text) const;

    FirebaseEndpoints m_endpoints;
    QNetworkAccessManager *m_network;
    std::chrono::milliseconds m_timeout{30000};
};

}  // namespace velnora::firebase
