#pragma once

#include "backend/backend.h"
#include "core/value.h"

#include "google/firestore/v1/document.pb.h"

#include <QString>

#include <string>
#include <string_view>

namespace velnora::firebase {

// Conversion between the app's document values and the hosted document
// store's wire values.
//
// Every value the app can hold goes to the wire and back unchanged: null,
// booleans, integers (all 64 bits) and reals stay distinct kinds (7 and 7.0),
// reals keep NaN, the infinities and the sign of zero, text keeps every
// Unicode character, maps and lists nest to any depth, empty ones included.
// Decoded maps list their keys in the store's own key order (ascending UTF-8
// bytes); the wire keeps no order of its own, and map equality ignores it.
//
// Kinds the app never writes decode to the nearest plain value:
//   timestamp      -> text, RFC 3339 in UTC ("2024-05-01T10:00:00Z", with 3, 6
//                     or 9 fraction digits when the time has them)
//   bytes          -> text, standard base64 with padding
//   reference      -> text, the referenced document's slash path
//                     ("users/u1"); the full resource name when it is not one
//                     of a documents root
//   geo point      -> map {latitude: real, longitude: real}
//   field or variable reference (query expressions only) -> their text
//   function, pipeline (query expressions only), or no value at all -> null
google::firestore::v1::Value toProtoValue(const Value &value);
Value fromProtoValue(const google::firestore::v1::Value &value);

using ProtoFields = google::protobuf::Map<std::string, google::firestore::v1::Value>;

// Writes every entry of data into fields (keeping entries of other keys).
void toProtoFields(const ValueMap &data, ProtoFields *fields);
ValueMap fromProtoFields(const ProtoFields &fields);

// Full resource name of a document <-> the app's slash path.
//   "projects/p/databases/(default)/documents/courses/c1" <-> "courses/c1"
// documentPathFromName gives the empty text when name is not the resource
// name of a document (wrong shape, or an odd number of path segments).
QString documentPathFromName(std::string_view name);
// documentsRoot is "projects/<id>/databases/(default)/documents"
// (FirebaseEndpoints::documentsRoot()); path a document or collection path.
std::string resourceName(const QString &documentsRoot, const QString &path);

// The app's snapshot of an existing document as the store sent it.
DocumentSnapshot documentSnapshotFrom(const google::firestore::v1::Document &document);
// The snapshot of a document that does not exist.
DocumentSnapshot missingDocumentSnapshot(const QString &path);

}  // namespace velnora::firebase
