/*
 * Decides from the key file, the project name and the environment which endpoints to call and
 * which bearer token to send. The settings are checked first, then the key file is read, and only
 * then is an assertion signed and sent to the token service, so a refused setting causes no
 * network call. Every failure ends in an empty result with one message for the caller.
 */
#include "admin/hosted_access.h"

#include "admin/service_account_key.h"
#include "admin/service_account_token.h"
#include "backend/firebase/emulator_hosts.h"

#include <QDateTime>
#include <QUrl>

namespace velnora {

const QString HostedAccess::kTokenUri = QStringLiteral("https://oauth2.googleapis.com/token");

namespace {

// Returns nullopt so that a caller can set the message and leave in one statement; a null error
// pointer is accepted.
std::nullopt_t noAccess(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return std::nullopt;
}

// The port must be written out, since QUrl::port() gives -1 when the address has none.
bool isLoopbackUrl(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) || url.port() < 1)
        return false;
    // QUrl::host() returns an IPv6 address without its brackets. They are put back before the port
    // is added, so ::1 with port 8080 is checked as [::1]:8080.
    const QString host = url.host().contains(u':') ? u'[' + url.host() + u']' : url.host();
    return firebase::isLoopbackHostAndPort(host + u':' + QString::number(url.port()));
}

}  // namespace

std::optional<HostedAccess> HostedAccess::open(const QString &keyFile, const QString &projectId,
                                               const QProcessEnvironment &env, QString *error)
{
    // Checked ahead of both branches, so a host elsewhere is refused with or without a key. A
    // blank value counts as unset.
    const QString emulator = env.value(QStringLiteral("FIRESTORE_EMULATOR_HOST")).trimmed();
    if (!emulator.isEmpty() && !firebase::isLoopbackHostAndPort(emulator))
        return noAccess(error, QStringLiteral("FIRESTORE_EMULATOR_HOST is \"%1\": an emulator is reached without TLS, "
                                              "so only one on this machine is used (127.0.0.1:PORT, [::1]:PORT or "
                                              "localhost:PORT)")
                                   .arg(emulator));

    FirebaseOptions options;
    HostedAccess access;
    if (keyFile.isEmpty()) {
        if (emulator.isEmpty())
            return noAccess(error, QStringLiteral("a hosted project needs --service-account KEY.json "
                                                  "(or FIRESTORE_EMULATOR_HOST for an emulator)"));
        // There is no key here to take a project from, so the caller has to name one.
        if (projectId.isEmpty())
            return noAccess(error, QStringLiteral("the emulator needs --project ID"));
        options.projectId = projectId;
        access.bearerToken = QStringLiteral("owner");
        access.endpoints = firebase::FirebaseEndpoints::from(options, env);
        return access;
    }

    QString tokenUri = kTokenUri;
    const QString testTokenUri = env.value(QStringLiteral("VELNORA_ADMIN_TOKEN_URI")).trimmed();
    if (!testTokenUri.isEmpty()) {
        if (!isLoopbackUrl(QUrl(testTokenUri)))
            return noAccess(error, QStringLiteral("VELNORA_ADMIN_TOKEN_URI is \"%1\": only a token service on this "
                                                  "machine may stand in for Google's")
                                       .arg(testTokenUri));
        tokenUri = testTokenUri;
    }
    // This has to follow the choice of tokenUri: an emulator together with a key is accepted only
    // when a token service on this machine was chosen above.
    if (!emulator.isEmpty() && tokenUri == kTokenUri)
        return noAccess(error, QStringLiteral("FIRESTORE_EMULATOR_HOST is set: the access token of a real service "
                                              "account would travel to the emulator without TLS; unset it to reach "
                                              "the project, or leave out --service-account to use the emulator"));

    auto key = ServiceAccountKey::readFile(keyFile, error);
    if (!key)
        return std::nullopt;
    // Compared as exact text with the service chosen above, so a key used with a test service has
    // to name that same address. The check comes before signing, so no assertion is made for a key
    // that names another service.
    if (key->tokenUri != tokenUri)
        return noAccess(error, QStringLiteral("%1: its \"token_uri\" names \"%2\", not the token service \"%3\"; "
                                              "the signed sign-in is sent nowhere else")
                                   .arg(keyFile, key->tokenUri, tokenUri));
    QString why;
    // The assertion is stamped with this machine's clock, in seconds since the epoch.
    const auto assertion = ServiceAccountToken::signedAssertion(*key, ServiceAccountToken::kDatastoreScope,
                                                                QDateTime::currentSecsSinceEpoch(), &why);
    if (!assertion)
        return noAccess(error, QStringLiteral("%1: %2").arg(keyFile, why));
    const auto token = ServiceAccountToken::fetch(QUrl(tokenUri), *assertion, error);
    if (!token)
        return std::nullopt;

    // A project named by the caller wins over the key's own.
    options.projectId = projectId.isEmpty() ? key->projectId : projectId;
    access.bearerToken = *token;
    access.endpoints = firebase::FirebaseEndpoints::from(options, env);
    return access;
}

}  // namespace velnora
