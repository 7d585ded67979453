#pragma once

#include "backend/firebase/firebase_endpoints.h"

#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace velnora {

// How velnora-admin reaches a hosted project: where its document store is,
// and the Bearer token for the calls.
//
//  - With a service-account key file: the key is checked (readable by its
//    owner only, a service account's key, naming the token service below),
//    a signed assertion is traded for an access token at that service, and
//    the project is the key's unless one is named.
//  - With FIRESTORE_EMULATOR_HOST set (host:port on this machine only) and no
//    key: the emulator, as its owner ("Bearer owner"), for the named project.
//
// The token service is Google's, https://oauth2.googleapis.com/token; a
// key file naming another one is refused, since the signed assertion is
// itself a credential for an hour. VELNORA_ADMIN_TOKEN_URI may name a token
// service on this machine instead, for tests. An access token from Google's
// service is never sent to an emulator, whose connection has no TLS.
struct HostedAccess {
    static const QString kTokenUri;

    firebase::FirebaseEndpoints endpoints;
    QString bearerToken;

    static std::optional<HostedAccess> open(const QString &keyFile, const QString &projectId,
                                            const QProcessEnvironment &env, QString *error);
};

}  // namespace velnora
