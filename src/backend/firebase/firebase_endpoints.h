#pragma once

#include "backend/firebase/firebase_options.h"

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

namespace velnora::firebase {

// Where the hosted project's two services are reached. In production both go
// over TLS to Google's hosts; FIREBASE_AUTH_EMULATOR_HOST and
// FIRESTORE_EMULATOR_HOST ("host:port", the official SDKs' convention) point
// one service at a local emulator instead, and only those connections go
// without TLS.
struct FirebaseEndpoints {
    QString apiKey;     // a secret: never logged, never in an error text
    QString projectId;

    // Base of the account REST calls, ending in "/v1/": accounts:signUp etc.
    QUrl identityToolkit;
    // Base of the token refresh call, ending in "/v1/": token.
    QUrl secureToken;
    bool authEmulated = false;

    // gRPC target of the document store, "host:port".
    QString firestoreTarget;
    bool firestoreUsesTls = true;
    // How often an open connection to the document store is pinged, so that
    // a link that died without a word (the machine slept, a NAT forgot it)
    // is noticed; a ping unanswered for half this long ends the connection.
    int keepaliveIntervalMs = 30000;

    // "projects/<id>/databases/(default)"
    QString databaseName() const
    {
        return QStringLiteral("projects/%1/databases/(default)").arg(projectId);
    }
    // "projects/<id>/databases/(default)/documents"
    QString documentsRoot() const { return databaseName() + QStringLiteral("/documents"); }

    static FirebaseEndpoints from(const FirebaseOptions &options,
                                  const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        FirebaseEndpoints e;
        e.apiKey = options.apiKey;
        e.projectId = options.projectId;
        const QString authHost = env.value(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST")).trimmed();
        if (authHost.isEmpty()) {
            e.identityToolkit = QUrl(QStringLiteral("https://identitytoolkit.googleapis.com/v1/"));
            e.secureToken = QUrl(QStringLiteral("https://securetoken.googleapis.com/v1/"));
        } else {
            e.authEmulated = true;
            e.identityToolkit = QUrl(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/").arg(authHost));
            e.secureToken = QUrl(QStringLiteral("http://%1/securetoken.googleapis.com/v1/").arg(authHost));
        }
        const QString storeHost = env.value(QStringLiteral("FIRESTORE_EMULATOR_HOST")).trimmed();
        if (storeHost.isEmpty()) {
            e.firestoreTarget = QStringLiteral("firestore.googleapis.com:443");
            e.firestoreUsesTls = true;
        } else {
            e.firestoreTarget = storeHost;
            e.firestoreUsesTls = false;
        }
        return e;
    }
};

}  // namespace velnora::firebase
