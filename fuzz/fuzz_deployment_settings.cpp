// The deployment settings file: any text, read as velnora-settings.json. It
// is refused with a message naming the file, or read into a valid mail
// domain and, when present, a complete set of hosted-service options. A
// refusal never quotes the value of a hosted-service option (the API key
// among them).

#include "services/deployment_settings.h"

#include "fuzz/fuzz_support.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace velnora;

namespace {

const QString kPath = QStringLiteral("/etc/xdg/velnora-settings.json");

// A refusal may hold an option's value only where its own words happen to
// hold that text: with the value replaced by other text of the same length,
// the refusal still holds it.
void checkNoOptionValueIn(const QByteArray &json, const QString &error)
{
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    const QJsonObject options = root.value(QStringLiteral("firebase")).toObject();
    for (auto it = options.begin(); it != options.end(); ++it) {
        const QString value = it.value().toString();
        if (value.size() < 4 || !error.contains(value))
            continue;
        QJsonObject changed = options;
        changed.insert(it.key(), QString(value.size(), value.trimmed().isEmpty() ? u' ' : u'Q'));
        QJsonObject changedRoot = root;
        changedRoot.insert(QStringLiteral("firebase"), changed);
        QString changedError;
        DeploymentSettings::parse(QJsonDocument(changedRoot).toJson(), kPath, &changedError);
        fuzz::check(changedError.contains(value), "a refusal does not quote an option's value", error);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json = fuzz::bytesOf(data, size);
    QString error;
    const std::optional<DeploymentSettings> settings = DeploymentSettings::parse(json, kPath, &error);
    if (!settings) {
        fuzz::check(error.startsWith(QStringLiteral("Invalid settings file ") + kPath + u':'),
                    "a refusal names the file", error);
        checkNoOptionValueIn(json, error);
        return 0;
    }
    fuzz::check(settings->sourceFile == kPath, "the settings name their file");
    fuzz::check(DeploymentSettings::isValidMailDomain(settings->mailDomain), "the mail domain is valid",
                settings->mailDomain);
    if (settings->firebase) {
        const FirebaseOptions &options = *settings->firebase;
        for (const QString &value : {options.apiKey, options.appId, options.messagingSenderId, options.projectId,
                                     options.authDomain, options.storageBucket})
            fuzz::check(!value.trimmed().isEmpty(), "the hosted-service options are not empty");
    }
    return 0;
}
