/*
 * Checks the conversion between the app's Value and Firestore's protobuf Value, together with the
 * field maps, resource names and snapshots built on it. Values the encoder can produce go through
 * toProtoValue, real serialized bytes and fromProtoValue, and must come back with the same kind
 * and content. Wire kinds with no counterpart in Value are built from JSON and only decoded. The
 * tests share no state: each one takes its input from its own rows or builds it in place.
 */
#include "backend/firebase/firestore_value_codec.h"

#include <google/protobuf/util/json_util.h>

#include <QTest>

#include <cmath>
#include <limits>

using namespace velnora;
using namespace velnora::firebase;
namespace v1 = google::firestore::v1;

// addColumn and QFETCH carry a column through Qt's meta-type system, so both types used as columns
// are declared to it here.
Q_DECLARE_METATYPE(velnora::Value)
Q_DECLARE_METATYPE(v1::Value::ValueTypeCase)

namespace {

// Builds a wire value in proto3's JSON form, which can name kinds that toProtoValue is not asked
// for here, such as timestamps, bytes and references. Text that does not parse ends the whole run
// through qFatal, so a mistyped row cannot pass for a codec result.
v1::Value protoFromJson(const QByteArray &json)
{
    v1::Value value;
    const auto status = google::protobuf::util::JsonStringToMessage(json.toStdString(), &value);
    if (!status.ok())
        qFatal("bad test JSON %s: %s", json.constData(), status.ToString().c_str());
    return value;
}

// Through the wire form as bytes, as the value travels.
v1::Value overTheWire(const v1::Value &value)
{
    std::string bytes;
    if (!value.SerializeToString(&bytes))
        qFatal("value does not serialize");
    // Parsing into a fresh message leaves only what the bytes carried; anything that lived just in
    // the first message's memory is gone.
    v1::Value back;
    if (!back.ParseFromString(bytes))
        qFatal("value does not parse back");
    return back;
}

}  // namespace

class TestFirestoreValueCodec : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs slots by name: it runs roundTrip_data() first, then roundTrip() once for each
    // row. Renaming one of a pair without the other cuts the test off from its rows.
    void roundTrip_data();
    void roundTrip();
    void realsKeepNegativeZeroAndNaN();
    void wireKinds_data();
    void wireKinds();
    void valuesTheAppNeverWrites_data();
    void valuesTheAppNeverWrites();
    void fieldsReplaceOnlyTheirKeysAndDecodeInKeyOrder();
    void documentPathFromName_data();
    void documentPathFromName();
    void snapshotOfDocument();
};

void TestFirestoreValueCodec::roundTrip_data()
{
    QTest::addColumn<Value>("value");
    const qint64 maxInt = std::numeric_limits<qint64>::max();
    const qint64 minInt = std::numeric_limits<qint64>::min();
    QTest::newRow("null") << Value();
    QTest::newRow("true") << Value(true);
    QTest::newRow("false") << Value(false);
    QTest::newRow("integer 7") << Value(7);
    QTest::newRow("integer 0") << Value(0);
    QTest::newRow("integer max") << Value(maxInt);
    QTest::newRow("integer min") << Value(minInt);
    // 9007199254740993 is the first positive integer a double cannot hold. Passed through a double
    // it would come back as 9007199254740992, so this row fails if integers ever take that way.
    QTest::newRow("integer 2^53+1") << Value(qint64(9007199254740993LL));
    // Equal in number to the integer 7 above, yet it must stay a real; roundTrip() compares the
    // kind for this reason.
    QTest::newRow("real 7.0") << Value(7.0);
    QTest::newRow("real 0.1") << Value(0.1);
    QTest::newRow("real smallest subnormal") << Value(std::numeric_limits<double>::denorm_min());
    QTest::newRow("real max") << Value(std::numeric_limits<double>::max());
    QTest::newRow("real +inf") << Value(std::numeric_limits<double>::infinity());
    QTest::newRow("real -inf") << Value(-std::numeric_limits<double>::infinity());
    // NaN is unequal to itself as a plain double, so this row passes only while Value's own
    // equality takes two NaNs as equal.
    QTest::newRow("real NaN") << Value(std::numeric_limits<double>::quiet_NaN());
    QTest::newRow("empty text") << Value(QString());
    QTest::newRow("Turkish text") << Value(QStringLiteral("Başlıksız Kurs İĞÜŞÖÇ ığüşöç"));
    // The emoji and the musical clef each take two UTF-16 units in a QString but one four-byte
    // sequence in UTF-8, so the text conversion has to join and split surrogate pairs.
    QTest::newRow("text beyond the BMP") << Value(QStringLiteral("emoji 😀 𝄞 and CJK 漢字"));
    // The length 6 counts a, NUL, b, newline, tab and 0x7f. Without it fromUtf8 would stop at the
    // NUL and the row would test only "a".
    QTest::newRow("text with NUL and controls") << Value(QString::fromUtf8("a\0b\n\t\x7f", 6));
    QTest::newRow("empty map") << Value(ValueMap{});
    QTest::newRow("empty list") << Value(ValueList{});
    QTest::newRow("list of every kind")
        << Value(ValueList{Value(), true, 1, 1.0, "x", ValueList{}, ValueMap{}, ValueList{ValueList{2}}});
    // Keys are plain data here, not field paths: a space, a slash, a dot, a non-ASCII letter and
    // even an empty key must come back unchanged.
    QTest::newRow("nested maps")
        << Value(ValueMap{{"completedLessons", ValueMap{{"c1", ValueList{"l1", "l2"}}, {"c2", ValueList{}}}},
                          {"courseProgress", ValueMap{{"c1", 66.66666666666667}, {"c2", 100.0}}},
                          {"isStarted", ValueMap{{"c1", true}}},
                          {"grade", 0},
                          {"ü key/with.dots", ValueMap{{"", Value()}}}});
    QTest::newRow("deep nesting") << Value(ValueList{ValueMap{{"a", ValueList{ValueMap{{"b", ValueList{3, 3.0}}}}}}});
}

void TestFirestoreValueCodec::roundTrip()
{
    QFETCH(Value, value);
    const Value back = fromProtoValue(overTheWire(toProtoValue(value)));
    // The kind is compared on its own, so an integer 7 that came back as 7.0 is caught whatever
    // Value's equality says about the two.
    QCOMPARE(back.type(), value.type());
    QVERIFY2(back == value, qPrintable(back.textForm() + " != " + value.textForm()));

    // The same inside a document's fields.
    ProtoFields fields;
    // This pass stays in memory, without the byte step: it checks that the map functions treat a
    // value as the single-value functions do.
    toProtoFields(ValueMap{{"v", value}}, &fields);
    QCOMPARE(fromProtoFields(fields), (ValueMap{{"v", value}}));
}

// Equality cannot settle these two: -0.0 equals 0.0, and a NaN equals nothing as a double. The
// sign bit and isnan are therefore read directly.
void TestFirestoreValueCodec::realsKeepNegativeZeroAndNaN()
{
    const Value zero = fromProtoValue(overTheWire(toProtoValue(Value(-0.0))));
    QVERIFY(zero.isDouble());
    QVERIFY(std::signbit(zero.toDouble()));
    const Value nan = fromProtoValue(overTheWire(toProtoValue(Value(std::nan("")))));
    QVERIFY(nan.isDouble());
    QVERIFY(std::isnan(nan.toDouble()));
}

// The expected kind is the member of the protobuf oneof that is set after the trip. 7 and 7.0 must
// land in different members, or the reader could no longer tell an integer from a whole real.
void TestFirestoreValueCodec::wireKinds_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<v1::Value::ValueTypeCase>("kind");
    QTest::newRow("null") << Value() << v1::Value::kNullValue;
    QTest::newRow("integer") << Value(7) << v1::Value::kIntegerValue;
    QTest::newRow("whole real") << Value(7.0) << v1::Value::kDoubleValue;
    QTest::newRow("empty text") << Value("") << v1::Value::kStringValue;
    QTest::newRow("empty map") << Value(ValueMap{}) << v1::Value::kMapValue;
    QTest::newRow("empty list") << Value(ValueList{}) << v1::Value::kArrayValue;
}

void TestFirestoreValueCodec::wireKinds()
{
    QFETCH(Value, value);
    QFETCH(v1::Value::ValueTypeCase, kind);
    // An empty map or list must still be sent as one, not as "no value".
    QCOMPARE(overTheWire(toProtoValue(value)).value_type_case(), kind);
}

// These rows are only decoded, so several kinds may fold into one: timestamps, bytes and
// references all become text, and a geo point becomes a map.
void TestFirestoreValueCodec::valuesTheAppNeverWrites_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Value>("expected");
    // An empty JSON object parses to a message with no oneof member set, which must read as null
    // rather than fail.
    QTest::newRow("no value at all") << QByteArray("{}") << Value();
    QTest::newRow("timestamp") << QByteArray(R"({"timestampValue": "2024-05-01T10:00:00Z"})")
                               << Value("2024-05-01T10:00:00Z");
    // A protobuf Timestamp keeps UTC seconds and nanoseconds but no offset, so 12:00 at +02:00
    // becomes 10:00 with Z. The fraction keeps its three digits, .120 and not .12.
    QTest::newRow("timestamp with millis") << QByteArray(R"({"timestampValue": "2024-05-01T12:00:00.120+02:00"})")
                                           << Value("2024-05-01T10:00:00.120Z");
    // One nanosecond needs all nine digits; a conversion by way of a millisecond date type would
    // lose it.
    QTest::newRow("timestamp with nanos") << QByteArray(R"({"timestampValue": "1970-01-01T00:00:00.000000001Z"})")
                                          << Value("1970-01-01T00:00:00.000000001Z");
    // The JSON parser has already turned the base64 text into raw bytes, so the codec must encode
    // them again, padding included.
    QTest::newRow("bytes") << QByteArray(R"({"bytesValue": "AAEC/w=="})") << Value("AAEC/w==");
    QTest::newRow("empty bytes") << QByteArray(R"({"bytesValue": ""})") << Value("");
    QTest::newRow("reference")
        << QByteArray(R"({"referenceValue": "projects/p/databases/(default)/documents/courses/c1/lessons/l1"})")
        << Value("courses/c1/lessons/l1");
    // A reference that does not have the resource form is kept whole, unlike in
    // documentPathFromName(), which answers such a name with an empty path.
    QTest::newRow("reference of another shape") << QByteArray(R"({"referenceValue": "not/a/resource"})")
                                                << Value("not/a/resource");
    QTest::newRow("geo point") << QByteArray(R"({"geoPointValue": {"latitude": 41.0082, "longitude": -28.9784}})")
                               << Value(ValueMap{{"latitude", 41.0082}, {"longitude", -28.9784}});
    // Proto3 leaves out zero coordinates, yet both keys must be present in the decoded map, as
    // reals.
    QTest::newRow("geo point at zero") << QByteArray(R"({"geoPointValue": {}})")
                                       << Value(ValueMap{{"latitude", 0.0}, {"longitude", 0.0}});
    QTest::newRow("inside a map") << QByteArray(R"({"mapValue": {"fields": {"at": {"timestampValue": "2000-01-01T00:00:00Z"}}}})")
                                  << Value(ValueMap{{"at", "2000-01-01T00:00:00Z"}});
    // Proto3 JSON writes 64-bit integers as text, because many JSON readers keep numbers as
    // doubles and would round this one.
    QTest::newRow("integer from its JSON text") << QByteArray(R"({"integerValue": "-9223372036854775808"})")
                                                << Value(std::numeric_limits<qint64>::min());
}

void TestFirestoreValueCodec::valuesTheAppNeverWrites()
{
    QFETCH(QByteArray, json);
    QFETCH(Value, expected);
    const Value got = fromProtoValue(protoFromJson(json));
    QCOMPARE(got.type(), expected.type());
    QVERIFY2(got == expected, qPrintable(got.textForm()));
}

// Encoding into a map that already has entries merges by key: "keep" is not in the new map and
// stays, "b" goes from integer 1 to real 2.5, and "a" is added.
void TestFirestoreValueCodec::fieldsReplaceOnlyTheirKeysAndDecodeInKeyOrder()
{
    ProtoFields fields;
    fields["keep"] = toProtoValue(Value(1));
    fields["b"] = toProtoValue(Value(1));
    toProtoFields(ValueMap{{"b", 2.5}, {"a", "x"}}, &fields);
    const ValueMap decoded = fromProtoFields(fields);
    QCOMPARE(decoded, (ValueMap{{"a", "x"}, {"b", 2.5}, {"keep", 1}}));
    // A protobuf map has no fixed iteration order, so the sorted keys must come from the decoded
    // ValueMap.
    QCOMPARE(decoded.keys(), (QStringList{"a", "b", "keep"}));
    QVERIFY(decoded.value("b").isDouble());
}

// A document path alternates collection and id, so what follows "/documents/" needs an even number
// of segments, none of them empty. An empty expected path means the name is refused.
void TestFirestoreValueCodec::documentPathFromName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("top-level document") << QByteArray("projects/p/databases/(default)/documents/courses/c1")
                                        << "courses/c1";
    QTest::newRow("nested document")
        << QByteArray("projects/demo-velnora/databases/(default)/documents/courses/c1/lessons/l 1")
        << "courses/c1/lessons/l 1";
    QTest::newRow("non-ASCII id") << QByteArray("projects/p/databases/(default)/documents/users/kullanıcı")
                                  << QString::fromUtf8("users/kullanıcı");
    QTest::newRow("collection, not a document") << QByteArray("projects/p/databases/(default)/documents/courses")
                                                << QString();
    QTest::newRow("documents root only") << QByteArray("projects/p/databases/(default)/documents") << QString();
    // With the empty one counted, "courses//c1/x" has four segments. The even count alone would
    // let it through; only the check for empty segments refuses it.
    QTest::newRow("empty segment") << QByteArray("projects/p/databases/(default)/documents/courses//c1/x")
                                   << QString();
    QTest::newRow("trailing slash") << QByteArray("projects/p/databases/(default)/documents/courses/c1/")
                                    << QString();
    QTest::newRow("wrong root") << QByteArray("projects/p/databasez/(default)/documents/courses/c1") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestFirestoreValueCodec::documentPathFromName()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, path);
    // The namespace is spelled out because this class has a member of the same name, which would
    // hide the function.
    QCOMPARE(firebase::documentPathFromName(name.toStdString()), path);
    if (!path.isEmpty()) {
        // Keeps the name up to and including "/documents", which is 10 characters. In
        // "projects/p/databases/(default)/documents/courses/c1" the match is at 30, so the first
        // 40 bytes are the root, without a trailing slash. resourceName() must then rebuild the
        // full name from root and path.
        const QString root = QString::fromUtf8(name.left(name.indexOf("/documents/") + 10));
        QCOMPARE(QByteArray::fromStdString(resourceName(root, path)), name);
    }
}

void TestFirestoreValueCodec::snapshotOfDocument()
{
    v1::Document document;
    document.set_name("projects/p/databases/(default)/documents/courses/c1/lessons/l2");
    toProtoFields(ValueMap{{"title", "Giriş"}, {"order", 2}}, document.mutable_fields());
    const DocumentSnapshot snapshot = documentSnapshotFrom(document);
    QCOMPARE(snapshot.path, "courses/c1/lessons/l2");
    QCOMPARE(snapshot.id, "l2");
    QVERIFY(snapshot.exists);
    QCOMPARE(snapshot.data, (ValueMap{{"order", 2}, {"title", "Giriş"}}));

    // A missing document is described from its app path, not from a resource name: path and id are
    // still filled in, and only exists and data tell it from a found one.
    const DocumentSnapshot missing = missingDocumentSnapshot("users/u1");
    QCOMPARE(missing.path, "users/u1");
    QCOMPARE(missing.id, "u1");
    QVERIFY(!missing.exists);
    QVERIFY(missing.data.isEmpty());
}

// Runs under a QCoreApplication, with no display needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFirestoreValueCodec)
#include "tst_firestore_value_codec.moc"
