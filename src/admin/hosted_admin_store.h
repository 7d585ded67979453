#pragma once

#include "admin/admin_store.h"
#include "backend/firebase/firebase_endpoints.h"
#include "backend/transaction_backoff.h"

#include <memory>

namespace grpc {
class ClientContext;
}

namespace velnora {

namespace firebase {
class FirestoreConnection;
}

// A hosted project's document store over its gRPC API, with one Bearer
// token on every call (a service account's access token, or "owner" for an
// emulator).
//
// write() sends the groups in commits of at most 500 writes and about 4 MB
// (packCommits()). Each commit is atomic on the service's side: all of its
// writes or none. Nothing spans commits: when a commit is refused, the
// commits before it stay. A commit answered UNAVAILABLE or ABORTED is sent
// again, at most kCommitAttempts times in all, after waits that double; that
// is safe because every write sets or deletes a whole document without a
// precondition, so applying a commit twice leaves what applying it once
// does. Any other refusal ends write() with the service's message.
class HostedAdminStore : public AdminStore {
public:
    static constexpr int kCommitAttempts = 5;

    HostedAdminStore(const firebase::FirebaseEndpoints &endpoints, QString bearerToken,
                     TransactionBackoff backoff = {250, 4000});
    ~HostedAdminStore() override;

    std::optional<QList<DocumentSnapshot>> listCollection(const QString &collectionPath, QString *error) override;
    std::optional<DocumentSnapshot> readDocument(const QString &path, QString *error) override;
    WriteOutcome write(const QList<QList<WriteOp>> &groups) override;
    bool writesAtomically() const override { return false; }

private:
    void prepare(grpc::ClientContext &context) const;

    std::unique_ptr<firebase::FirestoreConnection> m_connection;
    QString m_bearer;
    TransactionBackoff m_backoff;
};

}  // namespace velnora
