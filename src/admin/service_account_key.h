#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace velnora {

// A service account's key file as the cloud console hands it out (JSON). The
// private key is a password for the whole project: it is kept in memory only
// as long as needed, and no message ever quotes the file's content.
struct ServiceAccountKey {
    QString clientEmail;
    QString projectId;
    QString tokenUri;
    QString privateKeyId;
    QByteArray privateKeyPem;

    ServiceAccountKey() = default;
    ServiceAccountKey(const ServiceAccountKey &) = delete;
    ServiceAccountKey &operator=(const ServiceAccountKey &) = delete;
    ServiceAccountKey(ServiceAccountKey &&) = default;
    ServiceAccountKey &operator=(ServiceAccountKey &&) = default;
    ~ServiceAccountKey() { privateKeyPem.fill('\0'); }

    // Reads a key file. Refuses one that other users of this machine may
    // read, one that is not a service account's key, or one that lacks a
    // key (type "service_account", client_email, private_key, token_uri,
    // project_id); the message names the file and the fault, never a value.
    static std::optional<ServiceAccountKey> readFile(const QString &path, QString *error);
};

}  // namespace velnora
