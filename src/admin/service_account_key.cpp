/*
 * Reads a service-account key file into a ServiceAccountKey, or gives nothing and one message that
 * names the path and the reason. The checks run from cheap to costly: existence, file permissions,
 * size, then JSON shape and the required fields, and the first failure ends the read. Permissions
 * are judged before the file is opened, so a refused key never enters memory. Fields are copied
 * out after the required ones have been found present, so a caller gets no half-filled key.
 */
#include "admin/service_account_key.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace velnora {

namespace {

// A key file larger than this is no key file.
constexpr qint64 kMaxKeyFileSize = 64 * 1024;

bool keyFault(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// Refuses a file that other users may read (or write): the key would not be
// the organisation's secret any more.
bool ownerOnly(const QString &path, QString *error)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return keyFault(error, QStringLiteral("%1: cannot be read").arg(path));
    // Tested before the file is opened: a directory has no content to read, and opening a named
    // pipe could block.
    if (!S_ISREG(st.st_mode))
        return keyFault(error, QStringLiteral("%1: is not a file").arg(path));
    // One bit for group or others is enough to refuse: 0640 leaves 040 and is refused, while 0600
    // and 0400 leave nothing and pass.
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        // Octal digits padded to the form chmod users know: 0640 gives "640", then "0640".
        const QString mode = QString::number(st.st_mode & 0777, 8).rightJustified(4, u'0');
        return keyFault(error, QStringLiteral("%1: other users of this machine may read this key file (mode %2); "
                                              "a service-account key opens the whole project, so velnora-admin "
                                              "refuses it: make it readable by you only (chmod 600 %1)")
                                   .arg(path, mode));
    }
#else
    // On Windows a file in the user's profile is the user's own by default;
    // access control lists are not checked here.
    Q_UNUSED(path);
    Q_UNUSED(error);
#endif
    return true;
}

}  // namespace

std::optional<ServiceAccountKey> ServiceAccountKey::readFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.exists()) {
        keyFault(error, QStringLiteral("%1: no such key file").arg(path));
        return std::nullopt;
    }
    if (!ownerOnly(path, error))
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        keyFault(error, QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    // Asked before readAll, so an oversized file is not loaded; exactly 65536 bytes still pass.
    if (file.size() > kMaxKeyFileSize) {
        keyFault(error, QStringLiteral("%1: too large for a service-account key file").arg(path));
        return std::nullopt;
    }
    QByteArray content = file.readAll();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(content, &parseError);
    // The parsed document holds its own copies of the strings, so the raw text can be overwritten
    // at once, ahead of the error returns below.
    content.fill('\0');
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        keyFault(error, QStringLiteral("%1: not a service-account key file (not a JSON object)").arg(path));
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("type")).toString() != QStringLiteral("service_account")) {
        keyFault(error, QStringLiteral("%1: not a service-account key file (its \"type\" is not \"service_account\")")
                            .arg(path));
        return std::nullopt;
    }
    ServiceAccountKey key;
    // private_key_id is not required here: when it is missing, the field stays empty and
    // signedAssertion leaves out the "kid" header.
    for (const char *name : {"client_email", "private_key", "token_uri", "project_id"}) {
        const QJsonValue v = o.value(QLatin1String(name));
        if (!v.isString() || v.toString().isEmpty()) {
            keyFault(error, QStringLiteral("%1: the key file has no \"%2\"").arg(path, QLatin1String(name)));
            return std::nullopt;
        }
    }
    key.clientEmail = o.value(QStringLiteral("client_email")).toString();
    key.projectId = o.value(QStringLiteral("project_id")).toString();
    key.tokenUri = o.value(QStringLiteral("token_uri")).toString();
    key.privateKeyId = o.value(QStringLiteral("private_key_id")).toString();
    key.privateKeyPem = o.value(QStringLiteral("private_key")).toString().toUtf8();
    // Moved out, as the type cannot be copied. The move leaves the local privateKeyPem empty, so
    // its destructor does not wipe the key being returned.
    return key;
}

}  // namespace velnora
