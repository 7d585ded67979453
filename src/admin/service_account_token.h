#pragma once

#include "admin/service_account_key.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace velnora {

// The server-to-server sign-in of a service account (OAuth 2.0 with a JWT
// bearer assertion, RFC 7523): a JWT naming the account (iss), the token
// service (aud), the scope and an hour of validity (iat, exp), signed RS256
// with the account's private key, is traded at the token service for an
// access token, which then goes with every call as a Bearer token.
class ServiceAccountToken {
public:
    // The scope of the document store's API.
    static const QString kDatastoreScope;

    // The signed JWT for key, asking for scope, issued at nowSeconds (Unix
    // time) and valid for an hour. Nothing when the private key cannot be
    // used (not an RSA key in PEM).
    static std::optional<QByteArray> signedAssertion(const ServiceAccountKey &key, const QString &scope,
                                                     qint64 nowSeconds, QString *error);

    // Trades the assertion at tokenUri (a form POST) and gives the access
    // token. A refusal gives the service's error and description; waits at
    // most timeoutMs. Needs a QCoreApplication; runs an event loop meanwhile.
    static std::optional<QString> fetch(const QUrl &tokenUri, const QByteArray &assertion, QString *error,
                                        int timeoutMs = 30000);
};

}  // namespace velnora
