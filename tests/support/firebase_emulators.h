#pragma once

#include "support/emulator_process.h"

#include "backend/firebase/firebase_endpoints.h"

#include <QString>

namespace velnora::test {

// The two local emulators of the hosted project (accounts and documents) on
// 127.0.0.1, for project "demo-velnora", with the endpoints that reach them.
class FirebaseEmulators {
public:
    static const QString kProjectId;  // "demo-velnora"

    FirebaseEmulators() = default;

    // Starts both; false with *error when one does not come up.
    bool start(QString *error);

    EmulatorProcess &auth() { return m_auth; }
    EmulatorProcess &firestore() { return m_firestore; }

    // Both services pointed at their emulators, as the environment
    // variables FIREBASE_AUTH_EMULATOR_HOST and FIRESTORE_EMULATOR_HOST do.
    firebase::FirebaseEndpoints endpoints() const;

    // Writes whole documents as another client of the store does
    // (tools/emulators/write_documents.js): json maps document paths to
    // their data, or to null to delete them.
    bool writeDocuments(const QString &json, QString *output = nullptr) const;

private:
    EmulatorProcess m_auth{EmulatorProcess::Kind::Auth};
    EmulatorProcess m_firestore{EmulatorProcess::Kind::Firestore};
};

}  // namespace velnora::test
