#pragma once

#include "backend/firebase/firebase_endpoints.h"

#include "google/firestore/v1/firestore.grpc.pb.h"

#include <QFuture>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace velnora::firebase {

// Gives the ID token for the next call (empty when nobody is signed in);
// forceRefresh after the service refused the token held. Called on the UI
// thread.
using IdTokenSource = std::function<QFuture<QString>(bool forceRefresh)>;

// The gRPC channel to the document store and what every call carries. The
// channel connects lazily, on the first call. Safe to use from any thread.
//
// Production traffic goes over TLS (system roots); only an emulator named by
// FIRESTORE_EMULATOR_HOST is reached without it. An ID token travels on an
// unencrypted channel only when it comes from the auth emulator as well, so
// a real account's token never leaves the machine in clear.
class FirestoreConnection {
public:
    explicit FirestoreConnection(const FirebaseEndpoints &endpoints);

    google::firestore::v1::Firestore::Stub &stub() const { return *m_stub; }

    // "projects/<id>/databases/(default)"
    const std::string &database() const { return m_database; }
    // The full name of a document ("courses/c1" gives
    // "projects/<id>/databases/(default)/documents/courses/c1").
    std::string documentName(const QString &path) const;
    // The parent a collection query runs under: the documents root for a
    // top-level collection, else the name of the owning document.
    std::string parentName(const QString &collectionPath) const;

    // Adds the call's metadata (the Bearer token when there is one, the
    // database routing headers) and, when deadline is positive, a deadline.
    void prepare(grpc::ClientContext &context, const QString &idToken,
                 std::chrono::milliseconds deadline = std::chrono::milliseconds(0)) const;

private:
    std::shared_ptr<grpc::Channel> m_channel;
    std::unique_ptr<google::firestore::v1::Firestore::Stub> m_stub;
    std::string m_database;
    std::string m_documentsRoot;
    bool m_sendsTokens = true;
};

}  // namespace velnora::firebase
