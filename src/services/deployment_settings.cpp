/*
 * Finds the settings file, reads it and checks it in full before a caller sees any of it. load
 * passes the list from searchDirectories to loadFrom, which takes the first directory holding the
 * file and hands its bytes to parse. parse stops at the first fault, has fail write the message
 * and returns none, so a caller gets either checked settings or nothing. When no directory holds
 * the file, the result is a default-constructed object and *error is left alone. The constants and
 * the option table are the only shared data, and nothing is cached between calls.
 */
#include "services/deployment_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStandardPaths>

namespace velnora {

const QString DeploymentSettings::kFileName = QStringLiteral("velnora-settings.json");
// The constructor copies this into mailDomain, so parse only has to overwrite it when the key is
// present.
const QString DeploymentSettings::kDefaultMailDomain = QStringLiteral("velnora.com");

namespace {
const QString kMailDomain = QStringLiteral("mailDomain");
const QString kFirebase = QStringLiteral("firebase");

// Ties a JSON key to the member it fills, so one loop in parse can check and assign them all.
// mayBeEmpty waives only the test for blank text; the key itself must still be there.
struct OptionKey {
    const char *name;
    QString FirebaseOptions::*field;
    bool mayBeEmpty;
};
// Both firebase checks in parse run over this table: a key without a row is refused as unknown,
// and a row without a key is refused as missing. The order decides which fault is reported first,
// so an empty "firebase" object gives "firebase.apiKey" is missing.
const OptionKey kOptionKeys[] = {
    {"apiKey", &FirebaseOptions::apiKey, false},
    {"appId", &FirebaseOptions::appId, false},
    {"messagingSenderId", &FirebaseOptions::messagingSenderId, false},
    {"projectId", &FirebaseOptions::projectId, false},
    {"authDomain", &FirebaseOptions::authDomain, false},
    {"storageBucket", &FirebaseOptions::storageBucket, false},
    {"measurementId", &FirebaseOptions::measurementId, true},
};

// The words carry their article because they end a sentence: a mailDomain of 5 gives "must be
// text, not a number".
QString jsonTypeName(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("text");
    case QJsonValue::Array: return QStringLiteral("a list");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("undefined");
}

// Line and column (both from 1) of a byte offset.
QString position(const QByteArray &text, int offset)
{
    // Keeps the loop inside the array whatever offset comes in. An offset equal to the size is
    // allowed and stands just behind the last byte.
    offset = std::clamp(offset, 0, int(text.size()));
    int line = 1, column = 1;
    for (int i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((uchar(text[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

bool fail(QString *error, const QString &file, const QString &fault)
{
    // A null error is allowed; the caller still learns of the failure from the empty result. The
    // two-argument arg fills both places in one pass, so a "%2" inside the path is not taken for a
    // placeholder.
    if (error)
        *error = QStringLiteral("Invalid settings file %1: %2").arg(QDir::toNativeSeparators(file), fault);
    return false;
}
}  // namespace

bool DeploymentSettings::isValidMailDomain(const QString &domain)
{
    if (domain.isEmpty() || domain.size() > 253)
        return false;
    // One character, up to 61 inner ones and a last one make at most 63. The optional group lets a
    // single character such as "a" pass while "a-" fails.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    // split keeps empty parts, so "a..b" and "a." yield an empty label, which the pattern refuses.
    // A name without dots is one label and passes.
    const QStringList labels = domain.split(u'.');
    for (const QString &l : labels)
        if (!label.match(l).hasMatch())
            return false;
    return true;
}

// The order is the priority, since loadFrom stops at the first directory that holds the file.
QStringList DeploymentSettings::searchDirectories()
{
    QStringList dirs;
    auto add = [&dirs](const QString &dir) {
        if (dir.isEmpty())
            return;
        // Cleaned before the comparison, so "/etc/xdg/" and "/etc/xdg" count as one. A repeated
        // directory keeps its first, higher place.
        const QString clean = QDir::cleanPath(dir);
        if (!dirs.contains(clean))
            dirs << clean;
    };
    // applicationDirPath needs an application object; without one this directory is left out of
    // the search.
    if (QCoreApplication::instance())
        add(QCoreApplication::applicationDirPath());
    // The application's own folders (~/.config/Velnora/velnora, then
    // /etc/xdg/Velnora/velnora on Linux) exist only once the program has its
    // organisation and application names.
    if (!QCoreApplication::organizationName().isEmpty() && !QCoreApplication::applicationName().isEmpty()) {
        for (const QString &d : QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation))
            add(d);
    }
    for (const QString &d : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        add(d);
    return dirs;
}

std::optional<DeploymentSettings> DeploymentSettings::load(QString *error)
{
    return loadFrom(searchDirectories(), error);
}

// The first path that exists decides the result. If that file is unreadable or malformed, the
// search ends with an error instead of falling through to a later directory, so a broken file is
// not hidden by another one.
std::optional<DeploymentSettings> DeploymentSettings::loadFrom(const QStringList &directories, QString *error)
{
    for (const QString &dir : directories) {
        const QString path = QDir(dir).filePath(kFileName);
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        QFile file(path);
        // A directory that bears the file's name is an error as well, not a reason to search on.
        if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
            fail(error, path, QStringLiteral("cannot be read (%1)").arg(file.errorString()));
            return std::nullopt;
        }
        return parse(file.readAll(), path, error);
    }
    return DeploymentSettings{};
}

std::optional<DeploymentSettings> DeploymentSettings::parse(const QByteArray &json, const QString &filePath,
                                                            QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fail(error, filePath,
             QStringLiteral("bad JSON at %1: %2").arg(position(json, parseError.offset), parseError.errorString()));
        return std::nullopt;
    }
    if (!doc.isObject()) {
        fail(error, filePath, QStringLiteral("the top level must be an object"));
        return std::nullopt;
    }

    DeploymentSettings settings;
    settings.sourceFile = filePath;
    const QJsonObject root = doc.object();
    // Refusing unknown keys turns a misspelling such as "maildomain" into an error; otherwise the
    // default domain would apply without a word.
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (it.key() != kMailDomain && it.key() != kFirebase) {
            fail(error, filePath, QStringLiteral("unknown key \"%1\"").arg(it.key()));
            return std::nullopt;
        }
    }

    // contains tells an absent key, which keeps the default, from a null value, which is refused
    // below.
    if (root.contains(kMailDomain)) {
        const QJsonValue v = root.value(kMailDomain);
        if (!v.isString()) {
            fail(error, filePath, QStringLiteral("\"mailDomain\" must be text, not %1").arg(jsonTypeName(v)));
            return std::nullopt;
        }
        if (!isValidMailDomain(v.toString())) {
            fail(error, filePath,
                 v.toString().isEmpty() ? QStringLiteral("\"mailDomain\" is empty")
                                        : QStringLiteral("\"mailDomain\" is not a valid domain name"));
            return std::nullopt;
        }
        settings.mailDomain = v.toString();
    }

    if (root.contains(kFirebase)) {
        const QJsonValue section = root.value(kFirebase);
        if (!section.isObject()) {
            fail(error, filePath, QStringLiteral("\"firebase\" must be an object, not %1").arg(jsonTypeName(section)));
            return std::nullopt;
        }
        const QJsonObject options = section.toObject();
        // Runs before the search for missing keys, so "apikey" is reported as unknown and not as a
        // missing "apiKey".
        for (auto it = options.begin(); it != options.end(); ++it) {
            const bool known = std::any_of(std::begin(kOptionKeys), std::end(kOptionKeys), [&](const OptionKey &k) {
                return it.key() == QLatin1String(k.name);
            });
            if (!known) {
                fail(error, filePath, QStringLiteral("unknown key \"firebase.%1\"").arg(it.key()));
                return std::nullopt;
            }
        }
        // Filled apart and stored in settings only after the last key has passed.
        FirebaseOptions firebase;
        // Faults name the key, never its value.
        for (const OptionKey &k : kOptionKeys) {
            const QString key = QLatin1String(k.name);
            if (!options.contains(key)) {
                fail(error, filePath, QStringLiteral("\"firebase.%1\" is missing").arg(key));
                return std::nullopt;
            }
            const QJsonValue v = options.value(key);
            if (!v.isString()) {
                fail(error, filePath, QStringLiteral("\"firebase.%1\" must be text, not %2").arg(key, jsonTypeName(v)));
                return std::nullopt;
            }
            // Trimming serves this test only: " " is refused, but " x " is stored with its spaces.
            if (v.toString().trimmed().isEmpty() && !k.mayBeEmpty) {
                fail(error, filePath, QStringLiteral("\"firebase.%1\" is empty").arg(key));
                return std::nullopt;
            }
            firebase.*(k.field) = v.toString();
        }
        settings.firebase = firebase;
    }
    return settings;
}

}  // namespace velnora
