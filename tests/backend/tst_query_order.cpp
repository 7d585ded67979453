/*
 * Checks how values compare and how a query sorts its documents. The table tests feed pairs to
 * compareValues in both directions, and the query tests pass shuffled documents through
 * applyQueryOrder and compare the resulting ids. Values of different types follow a fixed order of
 * types, and integers and reals compare as numbers while staying different values.
 */
#include "backend/query_order.h"

#include <QTest>

#include <cmath>

using namespace velnora;

// QTest::addColumn and QFETCH carry the values through QVariant, which needs the type to be known
// to the meta-type system.
Q_DECLARE_METATYPE(velnora::Value)

namespace {
// Builds an existing document, so its path always ends in the id that breaks ties.
DocumentSnapshot doc(const QString &id, const ValueMap &data)
{
    return DocumentSnapshot{"lessons/" + id, id, true, data};
}

QStringList ids(const QList<DocumentSnapshot> &docs)
{
    QStringList out;
    for (const auto &d : docs)
        out << d.id;
    return out;
}
}  // namespace

class TestQueryOrder : public QObject {
    Q_OBJECT
private slots:
    void valueOrder_data();
    void valueOrder();
    void integersAndRealsStayDistinct();
    void orderedQueryDropsMissingFieldAndBreaksTiesById();
    void unorderedQuerySortsByIdBytes();
};

void TestQueryOrder::valueOrder_data()
{
    QTest::addColumn<Value>("a");
    QTest::addColumn<Value>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("null before bool") << Value() << Value(false) << -1;
    QTest::newRow("bool before number") << Value(true) << Value(-100) << -1;
    QTest::newRow("number before text") << Value(1e300) << Value("") << -1;
    QTest::newRow("text before list") << Value("zzz") << Value(ValueList{}) << -1;
    QTest::newRow("list before map") << Value(ValueList{1}) << Value(ValueMap{}) << -1;
    QTest::newRow("int vs real by value") << Value(2) << Value(1.5) << 1;
    QTest::newRow("int equals same real") << Value(3) << Value(3.0) << 0;
    // NaN gives false in each ordinary comparison, which would break sorting, so it gets a fixed
    // place below even the lowest numbers.
    QTest::newRow("NaN first among numbers") << Value(std::nan("")) << Value(-1e308) << -1;
    QTest::newRow("text by UTF-8 bytes") << Value("Z") << Value("a") << -1;
    QTest::newRow("non-ASCII after ASCII") << Value("ç") << Value("z") << 1;
    QTest::newRow("list elementwise") << Value(ValueList{1, 2}) << Value(ValueList{1, 3}) << -1;
    // With the shared elements equal, the length decides, even though the extra element is 0.
    QTest::newRow("shorter list first") << Value(ValueList{1}) << Value(ValueList{1, 0}) << -1;
}

void TestQueryOrder::valueOrder()
{
    QFETCH(Value, a);
    QFETCH(Value, b);
    QFETCH(int, expected);
    QCOMPARE(compareValues(a, b), expected);
    QCOMPARE(compareValues(b, a), -expected);
}

void TestQueryOrder::integersAndRealsStayDistinct()
{
    // compareValues treats 7 and 7.0 as equal for sorting, but == also looks at the type.
    QVERIFY(Value(7) != Value(7.0));
    QVERIFY(Value(7).isInteger());
    QVERIFY(Value(7.0).isDouble());
    QVERIFY(Value(ValueMap{{"a", 1}, {"b", 2}}) == Value(ValueMap{{"b", 2}, {"a", 1}}));
    QVERIFY(Value(ValueList{1, 2}) != Value(ValueList{2, 1}));
}

void TestQueryOrder::orderedQueryDropsMissingFieldAndBreaksTiesById()
{
    const QList<DocumentSnapshot> docs{
        doc("d", {{"order", 2}}),         doc("a", {{"order", 2}}),
        doc("b", {{"title", "no order"}}), doc("c", {{"order", 1.5}}),
        doc("e", {{"order", "text"}}),     doc("f", {{"order", nullptr}}),
    };
    // b lacks the field and is dropped, while f has it as null and stays. Then come 1.5, the tie
    // at 2 settled by id, and text after the numbers.
    QCOMPARE(ids(applyQueryOrder(docs, OrderBy{"order"})), (QStringList{"f", "c", "a", "d", "e"}));
}

void TestQueryOrder::unorderedQuerySortsByIdBytes()
{
    const QList<DocumentSnapshot> docs{doc("b", {}), doc("B", {}), doc("a", {}), doc("ä", {})};
    // The first UTF-8 bytes decide: B is 0x42, a 0x61, b 0x62, and ä starts with 0xC3.
    QCOMPARE(ids(applyQueryOrder(docs, std::nullopt)), (QStringList{"B", "a", "b", "ä"}));
}

QTEST_GUILESS_MAIN(TestQueryOrder)
#include "tst_query_order.moc"
