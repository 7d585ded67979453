/*
 * Converts between the app's Value trees and the store's protobuf messages, and between document
 * paths and full resource names. Maps and lists nest, so in each direction the value function and
 * the field map function call each other down to the leaves. A received document becomes a
 * snapshot by having its name cut down to a path and its fields decoded. The functions keep no
 * state. Decoding covers more types than encoding produces: timestamps, bytes, references and geo
 * points arrive as plain strings or maps, and encoding those again gives strings or maps.
 */
#include "backend/firebase/firestore_value_codec.h"

#include "backend/document_path.h"

#include <google/protobuf/util/time_util.h>

#include <QByteArray>

#include <algorithm>
#include <vector>

namespace velnora::firebase {

namespace v1 = google::firestore::v1;

namespace {

QString fromUtf8(const std::string &s)
{
    // Passing the size keeps text with embedded zero bytes whole.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string toUtf8(const QString &s)
{
    const QByteArray bytes = s.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QString referenceText(const std::string &reference)
{
    // A reference that names no document, so that no path comes back, keeps its full text instead
    // of turning into an empty string.
    const QString path = documentPathFromName(reference);
    return path.isEmpty() ? fromUtf8(reference) : path;
}

QString base64Text(const std::string &bytes)
{
    // fromRawData only borrows the bytes; toBase64 builds a new array, so the result does not
    // depend on them afterwards.
    return QString::fromLatin1(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())).toBase64());
}

}  // namespace

v1::Value toProtoValue(const Value &value)
{
    v1::Value out;
    switch (value.type()) {
    case Value::Type::Null:
        // Setting the null member is what marks the value as null; a Value left untouched would
        // have no type set at all.
        out.set_null_value(google::protobuf::NULL_VALUE);
        break;
    case Value::Type::Boolean:
        out.set_boolean_value(value.toBool());
        break;
    case Value::Type::Integer:
        out.set_integer_value(value.toInteger());
        break;
    case Value::Type::Double:
        out.set_double_value(value.toDouble());
        break;
    case Value::Type::String:
        out.set_string_value(toUtf8(value.toString()));
        break;
    case Value::Type::Map:
        // mutable_map_value() makes the value a map even when it stays empty.
        toProtoFields(value.toMap(), out.mutable_map_value()->mutable_fields());
        break;
    case Value::Type::List: {
        // Asking for the mutable array already selects the list type, so an empty list is sent as
        // an empty array.
        v1::ArrayValue *array = out.mutable_array_value();
        const ValueList &list = value.toList();
        array->mutable_values()->Reserve(int(list.size()));
        for (const Value &element : list)
            *array->add_values() = toProtoValue(element);
        break;
    }
    }
    return out;
}

Value fromProtoValue(const v1::Value &value)
{
    switch (value.value_type_case()) {
    case v1::Value::kNullValue:
        return Value();
    case v1::Value::kBooleanValue:
        return Value(value.boolean_value());
    case v1::Value::kIntegerValue:
        // Protobuf's 64-bit integer and qint64 may be distinct built-in types of the same width,
        // so the conversion is spelled out.
        return Value(qint64(value.integer_value()));
    case v1::Value::kDoubleValue:
        return Value(value.double_value());
    case v1::Value::kStringValue:
        return Value(fromUtf8(value.string_value()));
    case v1::Value::kMapValue:
        return Value(fromProtoFields(value.map_value().fields()));
    case v1::Value::kArrayValue: {
        ValueList list;
        list.reserve(value.array_value().values_size());
        for (const v1::Value &element : value.array_value().values())
            list.append(fromProtoValue(element));
        return Value(list);
    }
    case v1::Value::kTimestampValue:
        // The text is in RFC 3339 form: zero seconds and nanos give "1970-01-01T00:00:00Z".
        return Value(fromUtf8(google::protobuf::util::TimeUtil::ToString(value.timestamp_value())));
    case v1::Value::kBytesValue:
        return Value(base64Text(value.bytes_value()));
    case v1::Value::kReferenceValue:
        return Value(referenceText(value.reference_value()));
    case v1::Value::kGeoPointValue:
        return Value(ValueMap{{QStringLiteral("latitude"), value.geo_point_value().latitude()},
                              {QStringLiteral("longitude"), value.geo_point_value().longitude()}});
    case v1::Value::kFieldReferenceValue:
        return Value(fromUtf8(value.field_reference_value()));
    case v1::Value::kVariableReferenceValue:
        return Value(fromUtf8(value.variable_reference_value()));
    // These have no counterpart in Value and decode to null, just like a stored null.
    case v1::Value::kFunctionValue:
    case v1::Value::kPipelineValue:
    case v1::Value::VALUE_TYPE_NOT_SET:
        break;
    }
    return Value();
}

// Adds to fields, which must not be null: a key already there is overwritten, and keys absent from
// data stay.
void toProtoFields(const ValueMap &data, ProtoFields *fields)
{
    for (const auto &[key, value] : data)
        (*fields)[toUtf8(key)] = toProtoValue(value);
}

ValueMap fromProtoFields(const ProtoFields &fields)
{
    // The wire map has no order; take the store's key order so that the
    // same document always decodes the same way.
    std::vector<const ProtoFields::value_type *> entries;
    entries.reserve(fields.size());
    for (const auto &entry : fields)
        entries.push_back(&entry);
    // Sorts pointers, so no value is copied. Keys compare byte by byte, which for UTF-8 is code
    // point order: "Z" comes before "a", and "a" before "é".
    std::sort(entries.begin(), entries.end(), [](const auto *a, const auto *b) { return a->first < b->first; });
    ValueMap out;
    for (const auto *entry : entries)
        out.insert(fromUtf8(entry->first), fromProtoValue(entry->second));
    return out;
}

QString documentPathFromName(std::string_view name)
{
    // projects/{project}/databases/{database}/documents/{collection}/{id}[/...]
    std::vector<std::string_view> segments;
    size_t start = 0;
    // The bound includes name.size() so that a trailing slash yields a last, empty segment: "a/"
    // splits into "a" and "". The check for empty segments below relies on this to refuse such a
    // name.
    while (start <= name.size()) {
        const size_t slash = name.find('/', start);
        const size_t end = slash == std::string_view::npos ? name.size() : slash;
        segments.push_back(name.substr(start, end - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    // Seven is the least a document can have: five segments up to "documents", then a collection
    // and an id.
    if (segments.size() < 7 || segments[0] != "projects" || segments[2] != "databases" || segments[4] != "documents"
        || segments[1].empty() || segments[3].empty())
        return {};
    // Past the root, collections and ids alternate, so a document leaves an even count.
    // "courses/c1" leaves 2 and passes; "courses/c1/lessons" leaves 3, names a collection and
    // gives an empty path.
    if ((segments.size() - 5) % 2 != 0)
        return {};
    for (size_t i = 5; i < segments.size(); ++i)
        if (segments[i].empty())
            return {};
    // std::string_view::data() of a suffix stays inside name: the path is
    // everything after ".../documents/".
    const std::string_view path = name.substr(size_t(segments[5].data() - name.data()));
    return QString::fromUtf8(path.data(), qsizetype(path.size()));
}

std::string resourceName(const QString &documentsRoot, const QString &path)
{
    // The reverse of documentPathFromName: a root ending in "/documents" and "courses/c1" give
    // ".../documents/courses/c1". The path is joined as it is, without a check.
    return toUtf8(documentsRoot + u'/' + path);
}

DocumentSnapshot documentSnapshotFrom(const v1::Document &document)
{
    DocumentSnapshot snapshot;
    snapshot.path = documentPathFromName(document.name());
    // Taken from the path, so the path has to be set first.
    snapshot.id = docpath::lastSegment(snapshot.path);
    snapshot.exists = true;
    snapshot.data = fromProtoFields(document.fields());
    return snapshot;
}

// A missing document brings no message to read a name from, so the caller supplies the path; data
// stays empty.
DocumentSnapshot missingDocumentSnapshot(const QString &path)
{
    DocumentSnapshot snapshot;
    snapshot.path = path;
    snapshot.id = docpath::lastSegment(path);
    snapshot.exists = false;
    return snapshot;
}

}  // namespace velnora::firebase
