// What the document store calls put on the wire: field paths, the parent
// and order of a collection query, and the masks and preconditions of writes.
#include "backend/firebase/firestore_calls.h"

#include <QTest>

using namespace velnora;
using namespace velnora::firebase;
namespace v1 = google::firestore::v1;

namespace {

// The environment is built by hand, so variables set on the machine running the test cannot change
// the result. The tests that use these endpoints only build messages and names and never make a
// call, so nothing has to listen at the address.
FirebaseEndpoints endpoints()
{
    FirebaseOptions options;
    options.projectId = QStringLiteral("demo-velnora");
    QProcessEnvironment env;
    env.insert(QStringLiteral("FIRESTORE_EMULATOR_HOST"), QStringLiteral("127.0.0.1:1"));
    return FirebaseEndpoints::from(options, env);
}

// Spelled out here instead of being taken from a connection, so that documentNames() compares the
// connection's answer with an independent value.
const std::string kRoot = "projects/demo-velnora/databases/(default)/documents";

}  // namespace

class TestFirestoreCalls : public QObject {
    Q_OBJECT
private slots:
    void fieldPaths_data();
    void fieldPaths();
    void collectionTargets_data();
    void collectionTargets();
    void documentNames();
    void writes();
};

// A name made of ASCII letters, digits and underscores that does not start with a digit goes
// through bare. The others are wrapped in backticks, because a bare a.b would mean field b inside
// a.
void TestFirestoreCalls::fieldPaths_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("simple") << "completedLessons" << "completedLessons";
    QTest::newRow("underscore and digits") << "_a1" << "_a1";
    QTest::newRow("leading digit") << "1a" << "`1a`";
    QTest::newRow("dash") << "with-dash" << "`with-dash`";
    QTest::newRow("dot") << "a.b" << "`a.b`";
    // Without the C++ escaping the name is a`b\c. Inside the quotes both the backtick and the
    // backslash get a backslash in front, giving `a\`b\\c`.
    QTest::newRow("backtick and backslash") << "a`b\\c" << "`a\\`b\\\\c`";
    QTest::newRow("non-ASCII") << "sıra" << "`sıra`";
}

void TestFirestoreCalls::fieldPaths()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(QString::fromStdString(calls::fieldPath(name)), path);
}

void TestFirestoreCalls::collectionTargets_data()
{
    QTest::addColumn<QString>("collection");
    QTest::addColumn<bool>("ordered");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("collectionId");
    QTest::newRow("top level") << "courses" << false << QString::fromStdString(kRoot) << "courses";
    // The last segment is the collection ID and what precedes it is the parent document, so
    // courses/c1/lessons splits into courses/c1 and lessons. A top-level collection has the
    // document root itself as its parent.
    QTest::newRow("lessons of a course")
        << "courses/c1/lessons" << true << QString::fromStdString(kRoot + "/courses/c1") << "lessons";
}

void TestFirestoreCalls::collectionTargets()
{
    QFETCH(QString, collection);
    QFETCH(bool, ordered);
    QFETCH(QString, parent);
    QFETCH(QString, collectionId);
    const FirestoreConnection connection(endpoints());
    const std::optional<OrderBy> order = ordered ? std::optional(OrderBy{"order"}) : std::nullopt;
    const v1::Target target = calls::collectionTarget(connection, collection, order);
    QVERIFY(target.has_query());
    QCOMPARE(QString::fromStdString(target.query().parent()), parent);
    const v1::StructuredQuery &query = target.query().structured_query();
    QCOMPARE(query.from_size(), 1);
    QCOMPARE(QString::fromStdString(query.from(0).collection_id()), collectionId);
    // With all_descendants set, the query would also match collections of the same ID nested
    // deeper below the parent.
    QVERIFY(!query.from(0).all_descendants());
    QCOMPARE(query.order_by_size(), ordered ? 1 : 0);
    if (ordered) {
        QCOMPARE(query.order_by(0).field().field_path(), std::string("order"));
        QCOMPARE(query.order_by(0).direction(), v1::StructuredQuery::ASCENDING);
    }
    QVERIFY(!query.has_where());
}

void TestFirestoreCalls::documentNames()
{
    const FirestoreConnection connection(endpoints());
    QCOMPARE(connection.database(), std::string("projects/demo-velnora/databases/(default)"));
    QCOMPARE(connection.documentName("users/u1"), kRoot + "/users/u1");

    // The production channel (TLS, this machine's trusted roots) connects
    // only on its first call, so making one is safe here.
    FirebaseOptions options;
    options.projectId = QStringLiteral("demo-velnora");
    // The empty environment names no emulator, which is what selects the production channel.
    // Document names must come out the same on both.
    const FirestoreConnection production(FirebaseEndpoints::from(options, QProcessEnvironment()));
    QCOMPARE(production.documentName("users/u1"), kRoot + "/users/u1");

    const v1::Target target = calls::documentTarget(connection, "users/u1");
    QCOMPARE(target.documents().documents_size(), 1);
    QCOMPARE(target.documents().documents(0), kRoot + "/users/u1");
}

void TestFirestoreCalls::writes()
{
    const FirestoreConnection connection(endpoints());
    // The dash in the second name forces a quoted path, so the update mask below shows that its
    // entries go through the quoting too.
    const ValueMap fields{{"completedLessons", ValueMap{{"c1", ValueList{"l1"}}}}, {"is-started", true}};

    const v1::Write set = calls::setWrite(connection, "users/u1", fields);
    QCOMPARE(set.update().name(), kRoot + "/users/u1");
    QCOMPARE(set.update().fields_size(), 2);
    // Without a mask the write replaces the whole document, and without a precondition it also
    // creates a missing one.
    QVERIFY(!set.has_update_mask());
    QVERIFY(!set.has_current_document());

    const v1::Write update = calls::updateWrite(connection, "users/u1", fields);
    QCOMPARE(update.update().fields_size(), 2);
    QVERIFY(update.has_update_mask());
    QCOMPARE(update.update_mask().field_paths_size(), 2);
    QCOMPARE(update.update_mask().field_paths(0), std::string("completedLessons"));
    QCOMPARE(update.update_mask().field_paths(1), std::string("`is-started`"));
    // The precondition makes the store refuse an update of a document that does not exist, where
    // the write alone would create it.
    QVERIFY(update.current_document().has_exists() && update.current_document().exists());
}

QTEST_GUILESS_MAIN(TestFirestoreCalls)
#include "tst_firestore_calls.moc"
