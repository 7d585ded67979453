#include "admin/hosted_admin_store.h"

#include "admin/commit_batches.h"
#include "backend/document_path.h"
#include "backend/firebase/firestore_calls.h"
#include "backend/firebase/firestore_connection.h"
#include "backend/firebase/firestore_status.h"
#include "backend/firebase/firestore_value_codec.h"

#include <QThread>

#include <algorithm>

#include <grpcpp/client_context.h>

namespace velnora {

namespace v1 = google::firestore::v1;

namespace {

// No call of the tool waits longer than this for its answer.
constexpr std::chrono::seconds kCallDeadline(60);

QString describe(const grpc::Status &status)
{
    const Failure failure = firebase::failureFromStatus(status);
    return failure.codeText() + QStringLiteral(": ") + failure.message();
}

}  // namespace

HostedAdminStore::HostedAdminStore(const firebase::FirebaseEndpoints &endpoints, QString bearerToken,
                                   TransactionBackoff backoff)
    : m_connection(std::make_unique<firebase::FirestoreConnection>(endpoints)),
      m_bearer(std::move(bearerToken)),
      m_backoff(backoff)
{
}

HostedAdminStore::~HostedAdminStore() = default;

void HostedAdminStore::prepare(grpc::ClientContext &context) const
{
    // The routing headers and the deadline; the token is added here, since
    // the connection sends an app user's ID token only over TLS, while an
    // emulator's "owner" goes to the emulator in clear.
    m_connection->prepare(context, QString(), kCallDeadline);
    context.AddMetadata("authorization", "Bearer " + m_bearer.toStdString());
    // The channel gives a connection attempt only a quarter second before it
    // tries again (right for the app's streams, which retry anyway). A call
    // of the tool waits for the connection up to its deadline instead of
    // failing UNAVAILABLE when a busy service or a slow link takes longer.
    context.set_wait_for_ready(true);
}

std::optional<QList<DocumentSnapshot>> HostedAdminStore::listCollection(const QString &collectionPath,
                                                                        QString *error)
{
    v1::RunQueryRequest request;
    request.set_parent(m_connection->parentName(collectionPath));
    v1::StructuredQuery *query = request.mutable_structured_query();
    query->add_from()->set_collection_id(docpath::lastSegment(collectionPath).toStdString());
    grpc::ClientContext context;
    prepare(context);
    std::unique_ptr<grpc::ClientReader<v1::RunQueryResponse>> reader = m_connection->stub().RunQuery(&context, request);
    QList<DocumentSnapshot> docs;
    v1::RunQueryResponse response;
    while (reader->Read(&response)) {
        if (response.has_document())
            docs << firebase::documentSnapshotFrom(response.document());
    }
    const grpc::Status status = reader->Finish();
    if (!status.ok()) {
        if (error)
            *error = QStringLiteral("reading %1: %2").arg(collectionPath, describe(status));
        return std::nullopt;
    }
    // The service sends them in the order of their names; an emulator may
    // not.
    std::sort(docs.begin(), docs.end(), [](const DocumentSnapshot &a, const DocumentSnapshot &b) { return a.id < b.id; });
    return docs;
}

std::optional<DocumentSnapshot> HostedAdminStore::readDocument(const QString &path, QString *error)
{
    grpc::ClientContext context;
    prepare(context);
    try {
        return firebase::calls::getDocument(*m_connection, context, path);
    } catch (const Failure &failure) {
        if (error)
            *error = QStringLiteral("reading %1: %2: %3").arg(path, failure.codeText(), failure.message());
        return std::nullopt;
    }
}

AdminStore::WriteOutcome HostedAdminStore::write(const QList<QList<WriteOp>> &groups)
{
    WriteOutcome outcome;
    const auto protoWrite = [this](const WriteOp &op) {
        if (op.kind == WriteOp::Kind::Delete) {
            v1::Write write;
            write.set_delete_(m_connection->documentName(op.path));
            return write;
        }
        Q_ASSERT(op.kind == WriteOp::Kind::Set);
        return firebase::calls::setWrite(*m_connection, op.path, op.data);
    };
    // A write's bytes in the request: the message and its tag and length.
    const auto bytesOf = [&](const WriteOp &op) { return qsizetype(protoWrite(op).ByteSizeLong()) + 8; };
    const QList<QList<WriteOp>> commits = packCommits(groups, kMaxWritesPerCommit, kMaxCommitBytes, bytesOf);
    for (const QList<WriteOp> &commit : commits)
        outcome.total += int(commit.size());

    for (qsizetype n = 0; n < commits.size(); ++n) {
        v1::CommitRequest request;
        request.set_database(m_connection->database());
        for (const WriteOp &op : commits.at(n))
            *request.add_writes() = protoWrite(op);
        grpc::Status status;
        for (int attempt = 1;; ++attempt) {
            grpc::ClientContext context;
            prepare(context);
            v1::CommitResponse response;
            status = m_connection->stub().Commit(&context, request, &response);
            const bool transient = status.error_code() == grpc::StatusCode::UNAVAILABLE
                                   || status.error_code() == grpc::StatusCode::ABORTED;
            if (status.ok() || !transient || attempt >= kCommitAttempts)
                break;
            QThread::msleep(m_backoff.delayAfter(attempt));
        }
        if (!status.ok()) {
            const bool transient = status.error_code() == grpc::StatusCode::UNAVAILABLE
                                   || status.error_code() == grpc::StatusCode::ABORTED;
            outcome.error = QStringLiteral("commit %1 of %2 (%3 writes) was refused%4: %5")
                                .arg(n + 1)
                                .arg(commits.size())
                                .arg(commits.at(n).size())
                                .arg(transient ? QStringLiteral(" %1 times").arg(kCommitAttempts) : QString(),
                                     describe(status));
            // These answers leave open whether the service applied the commit.
            static const QList<grpc::StatusCode> unknown{grpc::StatusCode::UNAVAILABLE, grpc::StatusCode::UNKNOWN,
                                                         grpc::StatusCode::DEADLINE_EXCEEDED,
                                                         grpc::StatusCode::CANCELLED, grpc::StatusCode::INTERNAL};
            outcome.outcomeUnknown = unknown.contains(status.error_code());
            return outcome;
        }
        outcome.written += int(commits.at(n).size());
    }
    outcome.ok = true;
    return outcome;
}

}  // namespace velnora
