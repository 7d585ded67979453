#pragma once

#include "backend/firebase/firebase_options.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace velnora {

// The deployment's settings, read at start-up from "velnora-settings.json":
//
//   { "mailDomain": "example.org",
//     "firebase": { "apiKey": "…", "appId": "…", "messagingSenderId": "…",
//                   "projectId": "…", "authDomain": "…",
//                   "storageBucket": "…", "measurementId": "…" } }
//
// Both sections may be left out: without "firebase" the embedded store is
// used, without "mailDomain" the mail domain is "velnora.com". Without any
// settings file both defaults apply. Nothing of a deployment is built into
// the program.
class DeploymentSettings {
public:
    static const QString kFileName;          // "velnora-settings.json"
    static const QString kDefaultMailDomain; // "velnora.com"

    QString mailDomain = kDefaultMailDomain;
    // None: the embedded store.
    std::optional<FirebaseOptions> firebase;
    // The file the settings came from; empty when defaults apply.
    QString sourceFile;

    bool usesHostedBackend() const { return firebase.has_value(); }

    // The directories searched, in order: the program's own directory, then
    // the application's configuration folders (AppConfigLocation; on Linux
    // ~/.config/Velnora/velnora, then /etc/xdg/Velnora/velnora), then the
    // generic ones (GenericConfigLocation; ~/.config, then /etc/xdg), each
    // directory once. XDG_CONFIG_HOME and XDG_CONFIG_DIRS move them.
    static QStringList searchDirectories();

    // Reads the first settings file found in searchDirectories(). Returns
    // none and sets *error (naming the file and the fault) when the file
    // cannot be read or is malformed; a missing file is no error.
    static std::optional<DeploymentSettings> load(QString *error);
    static std::optional<DeploymentSettings> loadFrom(const QStringList &directories, QString *error);
    // Checks and reads the text of one settings file; filePath only names it
    // in error texts. Every fault is an error: bad JSON (with line and
    // column), unknown keys, values that are not text, a firebase section
    // missing a key or with an empty one (measurementId may be empty), an
    // empty or malformed mail domain.
    static std::optional<DeploymentSettings> parse(const QByteArray &json, const QString &filePath, QString *error);

    // A mail domain is dot-separated labels of letters, digits and inner
    // hyphens, each 1 to 63 characters, 253 at most in all.
    static bool isValidMailDomain(const QString &domain);
};

}  // namespace velnora
