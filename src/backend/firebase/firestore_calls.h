#pragma once

#include "backend/firebase/firestore_connection.h"
#include "backend/backend.h"

#include <optional>
#include <string>

// The blocking document store calls, run on worker threads. Each throws a
// backend Failure when the call does not succeed; the context carries the
// call's metadata, deadline and cancellation.
namespace velnora::firebase::calls {

// One document, read within transaction when one is given.
DocumentSnapshot getDocument(const FirestoreConnection &connection, grpc::ClientContext &context,
                             const QString &path, const std::string &transaction = {});

// Commits one write, within transaction when one is given.
void commit(const FirestoreConnection &connection, grpc::ClientContext &context,
            const google::firestore::v1::Write &write, const std::string &transaction = {});

// Starts a read-write transaction; retrying names the transaction it
// replaces after an abort.
std::string beginTransaction(const FirestoreConnection &connection, grpc::ClientContext &context,
                             const std::string &retrying = {});

void rollback(const FirestoreConnection &connection, grpc::ClientContext &context, const std::string &transaction);

// A write that replaces the whole document, creating it if missing.
google::firestore::v1::Write setWrite(const FirestoreConnection &connection, const QString &path,
                                      const ValueMap &data);
// A write that creates the document with exactly data, refused with
// ALREADY_EXISTS when it exists.
google::firestore::v1::Write createWrite(const FirestoreConnection &connection, const QString &path,
                                         const ValueMap &data);
// A write that replaces each named top-level field of an existing document
// (NOT_FOUND when it does not exist).
google::firestore::v1::Write updateWrite(const FirestoreConnection &connection, const QString &path,
                                         const ValueMap &fields);

// The Listen target of one document, or of a collection's documents,
// ascending by orderBy's field when given.
google::firestore::v1::Target documentTarget(const FirestoreConnection &connection, const QString &path);
google::firestore::v1::Target collectionTarget(const FirestoreConnection &connection, const QString &path,
                                               const std::optional<OrderBy> &orderBy);

// A top-level field name as a field path: simple names as they are, any
// other name quoted in backticks ("a-b" gives "`a-b`").
std::string fieldPath(const QString &name);

}  // namespace velnora::firebase::calls
