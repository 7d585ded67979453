/*
 * Starts the two emulators and passes their addresses on, as environment settings, to the endpoint
 * code and to the Node script.
 */
#include "support/firebase_emulators.h"

#include <QProcessEnvironment>

namespace velnora::test {

const QString FirebaseEmulators::kProjectId = QStringLiteral("demo-velnora");

bool FirebaseEmulators::start(QString *error)
{
    // The second emulator is not tried when the first fails, so *error keeps the first failure. If
    // only the second fails, the first is not stopped here.
    return m_auth.start(0, error) && m_firestore.start(0, error);
}

firebase::FirebaseEndpoints FirebaseEmulators::endpoints() const
{
    FirebaseOptions options;
    options.apiKey = QStringLiteral("demo-api-key");
    options.projectId = kProjectId;
    // Starts out empty, not as a copy of the system environment, so settings of the machine
    // running the tests cannot change the endpoints.
    QProcessEnvironment env;
    env.insert(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"), m_auth.hostAndPort());
    env.insert(QStringLiteral("FIRESTORE_EMULATOR_HOST"), m_firestore.hostAndPort());
    return firebase::FirebaseEndpoints::from(options, env);
}

bool FirebaseEmulators::writeDocuments(const QString &json, QString *output) const
{
    return EmulatorProcess::runScript(QStringLiteral("write_documents.js"),
                                      {QStringLiteral("--project"), kProjectId, QStringLiteral("--json"), json},
                                      {QStringLiteral("FIRESTORE_EMULATOR_HOST=") + m_firestore.hostAndPort(),
                                       // The Node client must not look for a metadata server.
                                       QStringLiteral("METADATA_SERVER_DETECTION=none")},
                                      output);
}

}  // namespace velnora::test
