/*
 * Builds Firestore messages and runs the blocking calls over the connection's stub. A write is
 * built by setWrite, createWrite or updateWrite and then sent by commit; a transaction id comes
 * from beginTransaction and is passed to getDocument, commit or rollback. The connection turns
 * paths into full resource names, and a status other than OK is thrown as a Failure. The target
 * builders send nothing.
 */
#include "backend/firebase/firestore_calls.h"

#include "backend/firebase/firestore_status.h"
#include "backend/firebase/firestore_value_codec.h"
#include "backend/document_path.h"


namespace velnora::firebase::calls {

namespace v1 = google::firestore::v1;

namespace {

void check(const grpc::Status &status)
{
    if (!status.ok())
        throw failureFromStatus(status);
}

}  // namespace

DocumentSnapshot getDocument(const FirestoreConnection &connection, grpc::ClientContext &context,
                             const QString &path, const std::string &transaction)
{
    v1::BatchGetDocumentsRequest request;
    request.set_database(connection.database());
    const std::string name = connection.documentName(path);
    request.add_documents(name);
    // Set only when given, because assigning even an empty id would select the transaction field
    // of the request's oneof.
    if (!transaction.empty())
        request.set_transaction(transaction);

    std::optional<DocumentSnapshot> snapshot;
    std::unique_ptr<grpc::ClientReader<v1::BatchGetDocumentsResponse>> reader =
        connection.stub().BatchGetDocuments(&context, request);
    v1::BatchGetDocumentsResponse response;
    // Read to the end of the stream even after a match, because Finish() gives the final status
    // once the messages are drained. A response may also carry no document result, and then
    // neither branch applies.
    while (reader->Read(&response)) {
        if (response.has_found() && response.found().name() == name)
            snapshot = documentSnapshotFrom(response.found());
        else if (response.result_case() == v1::BatchGetDocumentsResponse::kMissing && response.missing() == name)
            snapshot = missingDocumentSnapshot(path);
    }
    // The status is checked before the snapshot, so a broken call is reported with its own error
    // and not as an absent result. A missing document is no failure: it gives a snapshot of its
    // own.
    check(reader->Finish());
    if (!snapshot)
        throw Failure::backend(errc::Internal,
                               QStringLiteral("The document store sent no result for %1.").arg(path));
    return *snapshot;
}

void commit(const FirestoreConnection &connection, grpc::ClientContext &context, const v1::Write &write,
            const std::string &transaction)
{
    v1::CommitRequest request;
    request.set_database(connection.database());
    *request.add_writes() = write;
    if (!transaction.empty())
        request.set_transaction(transaction);
    v1::CommitResponse response;
    check(connection.stub().Commit(&context, request, &response));
}

std::string beginTransaction(const FirestoreConnection &connection, grpc::ClientContext &context,
                             const std::string &retrying)
{
    v1::BeginTransactionRequest request;
    request.set_database(connection.database());
    // Reaching for the mutable field already selects read-write mode, also when there is no
    // transaction to retry.
    v1::TransactionOptions::ReadWrite *readWrite = request.mutable_options()->mutable_read_write();
    if (!retrying.empty())
        readWrite->set_retry_transaction(retrying);
    v1::BeginTransactionResponse response;
    check(connection.stub().BeginTransaction(&context, request, &response));
    // An empty id means "no transaction" to getDocument and commit, so passing one on would let
    // the later calls run outside any transaction.
    if (response.transaction().empty())
        throw Failure::backend(errc::Internal, QStringLiteral("The document store started no transaction."));
    return response.transaction();
}

void rollback(const FirestoreConnection &connection, grpc::ClientContext &context, const std::string &transaction)
{
    v1::RollbackRequest request;
    request.set_database(connection.database());
    request.set_transaction(transaction);
    google::protobuf::Empty response;
    // A failed rollback throws too, so a caller that is already handling another failure has to
    // expect a second one.
    check(connection.stub().Rollback(&context, request, &response));
}

v1::Write setWrite(const FirestoreConnection &connection, const QString &path, const ValueMap &data)
{
    // Leaving out both mask and precondition makes this a full replacement; the two builders below
    // start from it and add what narrows it.
    v1::Write write;
    v1::Document *document = write.mutable_update();
    document->set_name(connection.documentName(path));
    toProtoFields(data, document->mutable_fields());
    return write;
}

v1::Write createWrite(const FirestoreConnection &connection, const QString &path, const ValueMap &data)
{
    v1::Write write = setWrite(connection, path, data);
    // The service checks this precondition as part of the commit, so no read is needed beforehand.
    write.mutable_current_document()->set_exists(false);
    return write;
}

v1::Write updateWrite(const FirestoreConnection &connection, const QString &path, const ValueMap &fields)
{
    v1::Write write = setWrite(connection, path, fields);
    // The mask limits the write to the named fields; without it, the fields not in the map would
    // be deleted. Keys go through fieldPath() because a key such as a.b would otherwise mean field
    // b inside a.
    v1::DocumentMask *mask = write.mutable_update_mask();
    for (const auto &[key, value] : fields)
        mask->add_field_paths(fieldPath(key));
    write.mutable_current_document()->set_exists(true);
    return write;
}

v1::Target documentTarget(const FirestoreConnection &connection, const QString &path)
{
    v1::Target target;
    target.mutable_documents()->add_documents(connection.documentName(path));
    return target;
}

v1::Target collectionTarget(const FirestoreConnection &connection, const QString &path,
                            const std::optional<OrderBy> &orderBy)
{
    v1::Target target;
    v1::Target::QueryTarget *query = target.mutable_query();
    // A query names its collection in two parts, the parent resource and the collection id; for
    // users/u1/notes the id is notes.
    query->set_parent(connection.parentName(path));
    v1::StructuredQuery *structured = query->mutable_structured_query();
    structured->add_from()->set_collection_id(docpath::lastSegment(path).toStdString());
    if (orderBy) {
        // The service adds the document-name tie-break itself.
        v1::StructuredQuery::Order *order = structured->add_order_by();
        order->mutable_field()->set_field_path(fieldPath(orderBy->field));
        order->set_direction(v1::StructuredQuery::ASCENDING);
    }
    return target;
}

std::string fieldPath(const QString &name)
{
    // The ASCII ranges are spelled out because a general letter test would also accept letters
    // such as é, which need quoting. An empty name is not simple either and comes out as two
    // backticks.
    const auto isSimple = [&name] {
        if (name.isEmpty() || name.front().isDigit())
            return false;
        for (const QChar c : name) {
            const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
            if (!letter && c != u'_' && !(c >= u'0' && c <= u'9'))
                return false;
        }
        return true;
    };
    if (isSimple())
        return name.toStdString();
    // Backslashes are doubled before backticks are escaped; in the other order the backslash added
    // for a backtick would itself be doubled, and the backtick would end the quoted name early.
    // The name a`b becomes a\`b between the outer backticks.
    QString quoted = name;
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'`', QStringLiteral("\\`"));
    return '`' + quoted.toStdString() + '`';
}

}  // namespace velnora::firebase::calls
