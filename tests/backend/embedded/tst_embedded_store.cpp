/*
 * Exercises the embedded store against a real database directory and checks what a caller can
 * observe: stored values, watch events, access decisions, transaction results and the fate of
 * unfinished work when the store is destroyed. Each test starts from SignedIn, which supplies a
 * fresh directory, a store and an account, and then acts through the store's futures and watches.
 * Changes that must bypass the store go through a separate DocumentDatabase connection on the same
 * directory, so watches and transactions meet them as foreign writes. The executable has a second
 * role: given the writer flag, main runs runWriter instead of the tests, and the cross-process
 * test starts it that way.
 */
#include "backend/embedded/document_database.h"
#include "backend/embedded/embedded_store.h"
#include "backend/embedded/store_test_helpers.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <string>

using namespace velnora;
using namespace velnora::testing;

// Value is used as a column type in the data-driven tests, and QTest passes such columns through
// the meta-type system.
Q_DECLARE_METATYPE(velnora::Value)

namespace {

// SignedIn creates its account with these credentials, and the destruction test signs in with them
// again, so both must keep using the same pair.
const QString kEmail = QStringLiteral("student@velnora.com");
const QString kPassword = QStringLiteral("secret1");

// The argument that turns this program into the writer process of the
// cross-process test.
const char kWriterFlag[] = "--write-course";

// Writer process: opens the database in argv[2], waits for a line on stdin,
// then adds course argv[3] and reports "done".
int runWriter(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Exit code 2 means missing arguments; a database error ends with 1. The parent expects 0, so
    // either one fails its test.
    if (argc < 4)
        return 2;
    DocumentDatabase db;
    QString error;
    if (!db.open(QString::fromLocal8Bit(argv[2]), &error)) {
        std::cerr << error.toStdString() << std::endl;
        return 1;
    }
    // Printed only once the database is open, so the parent can leave process start and opening
    // out of its timing. std::endl flushes; without that the line could stay in the buffer of a
    // piped stdout and the parent would wait in vain.
    std::cout << "ready" << std::endl;
    std::string line;
    // The text of the line is ignored. End of input releases the write as well, so a parent that
    // closes the pipe does not leave this process hanging.
    std::getline(std::cin, line);
    const QString id = QString::fromLocal8Bit(argv[3]);
    if (!db.writeBatch({WriteOp::set(QStringLiteral("courses/") + id, {{"title", "Uzaktan"}})}, &error)) {
        std::cerr << error.toStdString() << std::endl;
        return 1;
    }
    std::cout << "done" << std::endl;
    return 0;
}

// Same value, same kinds all the way down, same key order in every map and
// the same sign of zero.
bool sameExactly(const Value &a, const Value &b)
{
    // The type check keeps 7 and 7.0 apart whatever the equality operator makes of them. The NaN
    // row can pass only if Value treats two NaNs as equal, unlike plain doubles.
    if (a.type() != b.type() || a != b)
        return false;
    // -0.0 and 0.0 compare equal as doubles, so only the sign bit shows that a negative zero lost
    // its sign.
    if (a.isDouble() && std::signbit(a.toDouble()) != std::signbit(b.toDouble()))
        return false;
    // The loop indexes b by the size of a, which relies on the equality check above having turned
    // away lists of different length.
    if (a.isList()) {
        for (qsizetype i = 0; i < a.toList().size(); ++i)
            if (!sameExactly(a.toList()[i], b.toList()[i]))
                return false;
    }
    if (a.isMap()) {
        // The key lists are compared in sequence, so maps holding the same pairs as z, a and as a,
        // z count as different.
        if (a.toMap().keys() != b.toMap().keys())
            return false;
        for (const auto &[k, v] : a.toMap())
            if (!sameExactly(v, b.toMap().value(k)))
                return false;
    }
    return true;
}

// Keeps the order in which the snapshot delivers its documents, so comparing the result also
// checks the sorting.
QStringList ids(const QuerySnapshot &snap)
{
    QStringList out;
    for (const DocumentSnapshot &d : snap.docs)
        out << d.id;
    return out;
}

// A store in a fresh directory with a signed-in account.
struct SignedIn {
    // Declared before the store on purpose: members are destroyed in reverse order, so the store
    // is gone before the directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<EmbeddedStore> store;
    // Stays empty when the account could not be created. The constructor reports nothing in that
    // case, and profile is then just "users/".
    QString uid;
    QString profile;

    SignedIn()
    {
        store = std::make_unique<EmbeddedStore>(dir.path());
        QFuture<void> init = store->initialize();
        // Initialization has to finish before the account is requested, so the two futures are
        // awaited one after the other.
        waitFor(init);
        QFuture<OptionalAccount> created = store->createUserWithEmailAndPassword(kEmail, kPassword);
        waitFor(created);
        // The failure is checked first because result() on a failed future rethrows its exception.
        // The second condition covers a call that succeeded but yielded no account.
        if (!failureOf(created) && created.result())
            uid = created.result()->uid;
        profile = QStringLiteral("users/") + uid;
    }

    // Writes as another process would (velnora-admin): a separate connection
    // on the same file, without access rules.
    void adminWrite(const QList<WriteOp> &ops)
    {
        // Opened anew for each call and closed on return, so no admin connection lingers between
        // the steps of a test.
        DocumentDatabase db;
        QString error;
        // A failed check marks the running test as failed but returns only from this helper; the
        // calling test carries on with its next line.
        QVERIFY2(db.open(dir.path(), &error), qPrintable(error));
        QVERIFY2(db.writeBatch(ops, &error), qPrintable(error));
    }
};

}  // namespace

// QTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. Every test builds its own SignedIn, so none depends on the order in
// which they run or on data left by another.
class TestEmbeddedStore : public QObject {
    Q_OBJECT

private slots:
    void valuesRoundTripExactly_data();
    void valuesRoundTripExactly();
    void setReplacesWholeDocument();
    void updateReplacesNamedFieldsOnly();
    void invalidPathsAreRefused_data();
    void invalidPathsAreRefused();

    void documentWatchReportsOnlyChanges();
    void orderedCollectionWatch();
    void changeFromAnotherProcessReachesWatch();
    void watchCatchesUpAfterChangeLogTrimmed();

    void accessRules_data();
    void accessRules();
    void watchesEndWhenAccessEnds();

    void overlappingTransactionsKeepBothChanges();
    void transactionRetriesAfterOutsideWrite();
    void transactionGivesUpOnceItsTimeIsUp();
    void transactionOutcomes();
    void transactionRetriesConflictsUntilItCommits();
    void transactionCreatesWhatIsMissing_data();
    void transactionCreatesWhatIsMissing();

    void destructionFailsPendingOperations();
};

void TestEmbeddedStore::valuesRoundTripExactly_data()
{
    QTest::addColumn<Value>("value");
    // Mixes both risks at several depths: keys that are not in alphabetical order, and 7.0 next to
    // 7, so a conversion that sorts keys or merges number kinds shows up inside nested values too.
    const ValueMap nested{{"zeta", 1}, {"alpha", ValueList{1, 2.5, "x", nullptr, ValueMap{{"b", true}, {"a", false}}}},
                          {"mid", ValueMap{{"y", 7.0}, {"x", 7}}}};
    // This row and the next differ only in kind. A store that writes 7.0 as "7" and reads it back
    // as an integer fails the second one.
    QTest::newRow("integer 7") << Value(7);
    QTest::newRow("real 7.0") << Value(7.0);
    QTest::newRow("int64 max") << Value(std::numeric_limits<qint64>::max());
    QTest::newRow("int64 min") << Value(std::numeric_limits<qint64>::min());
    // 9007199254740993 has no exact double; passing through one would turn it into
    // 9007199254740992. The row therefore shows that integers are never routed through a real.
    QTest::newRow("2^53 + 1") << Value(qint64(9007199254740993LL));
    QTest::newRow("real fraction") << Value(0.1);
    QTest::newRow("negative zero") << Value(-0.0);
    QTest::newRow("NaN") << Value(std::numeric_limits<double>::quiet_NaN());
    QTest::newRow("+inf") << Value(std::numeric_limits<double>::infinity());
    QTest::newRow("-inf") << Value(-std::numeric_limits<double>::infinity());
    QTest::newRow("null") << Value();
    QTest::newRow("true") << Value(true);
    QTest::newRow("false") << Value(false);
    QTest::newRow("empty text") << Value(QString());
    QTest::newRow("turkish text") << Value(QStringLiteral("Başlıksız Kurs ğüşöçİ 🎓"));
    QTest::newRow("empty map") << Value(ValueMap{});
    QTest::newRow("empty list") << Value(ValueList{});
    QTest::newRow("nested, keys out of order") << Value(nested);
    // Holds an empty inner list, a list three levels deep, and 1.0 beside 1 in the same list, so
    // kinds must be kept per element.
    QTest::newRow("list of lists") << Value(ValueList{ValueList{}, ValueList{ValueList{1}}, 1.0, 1});
}

void TestEmbeddedStore::valuesRoundTripExactly()
{
    QFETCH(Value, value);
    SignedIn s;
    QVERIFY(!s.uid.isEmpty());
    // The keys run z, value, a, the reverse of alphabetical order, so storage that sorted them
    // would give a, value, z and fail the final comparison.
    const ValueMap data{{"z", "first"}, {"value", value}, {"a", "last"}};
    QFuture<void> written = s.store->setDocument(s.profile, data);
    QVERIFY(waitFor(written));
    QVERIFY(!failureOf(written));

    // Read back through a new store, so that nothing can come from memory.
    s.store.reset();
    EmbeddedStore reopened(s.dir.path());
    QFuture<void> init = reopened.initialize();
    QVERIFY(waitFor(init));
    // The account has to survive the reopening without a new sign-in. The read below depends on
    // it, since a profile is refused to a signed-out caller.
    QCOMPARE(reopened.currentAccount()->uid, s.uid);
    QFuture<DocumentSnapshot> read = reopened.getDocument(s.profile);
    QVERIFY(waitFor(read));
    QVERIFY(!failureOf(read));
    const DocumentSnapshot snap = read.result();
    QVERIFY(snap.exists);
    QCOMPARE(snap.id, s.uid);
    // Goes through sameExactly, because number kinds, key order and the sign of zero all have to
    // match, not only the values.
    QVERIFY(sameExactly(Value(snap.data), Value(data)));
}

void TestEmbeddedStore::setReplacesWholeDocument()
{
    SignedIn s;
    QFuture<void> first = s.store->setDocument(s.profile, {{"a", 1}, {"b", 2}});
    QVERIFY(waitFor(first));
    // Shares no field with the first write, so a set that merged would leave a and b behind next
    // to c.
    QFuture<void> second = s.store->setDocument(s.profile, {{"c", 3}});
    QVERIFY(waitFor(second));
    QVERIFY(!failureOf(second));
    QFuture<DocumentSnapshot> read = s.store->getDocument(s.profile);
    QVERIFY(waitFor(read));
    QCOMPARE(read.result().data, (ValueMap{{"c", 3}}));
}

void TestEmbeddedStore::updateReplacesNamedFieldsOnly()
{
    SignedIn s;
    // Nothing has been written to the profile yet. The update must fail with NotFound, and the
    // read after it confirms that the attempt did not create the document either.
    QFuture<void> missing = s.store->updateDocument(s.profile, {{"a", 1}});
    QVERIFY(waitFor(missing));
    const std::optional<Failure> failure = failureOf(missing);
    QVERIFY(failure);
    QCOMPARE(failure->code(), errc::NotFound);
    QFuture<DocumentSnapshot> stillMissing = s.store->getDocument(s.profile);
    QVERIFY(waitFor(stillMissing));
    QVERIFY(!stillMissing.result().exists);

    QFuture<void> set = s.store->setDocument(s.profile, {{"a", 1}, {"m", ValueMap{{"x", 1}, {"y", 2}}}});
    QVERIFY(waitFor(set));
    // The nested map is replaced as a whole, not merged: m goes from {x: 1, y: 2} to {z: 3}, while
    // a, which is not named, keeps its value.
    QFuture<void> update = s.store->updateDocument(s.profile, {{"m", ValueMap{{"z", 3}}}, {"b", 2}});
    QVERIFY(waitFor(update));
    QVERIFY(!failureOf(update));
    QFuture<DocumentSnapshot> read = s.store->getDocument(s.profile);
    QVERIFY(waitFor(read));
    QCOMPARE(read.result().data, (ValueMap{{"a", 1}, {"m", ValueMap{{"z", 3}}}, {"b", 2}}));
    // Existing fields keep their position and new ones are appended. The update names m before b,
    // and the stored order a, m becomes a, m, b.
    QCOMPARE(read.result().data.keys(), (QStringList{"a", "m", "b"}));
}

void TestEmbeddedStore::invalidPathsAreRefused_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("path");
    // Document paths alternate collection and id, so they have an even number of segments, and
    // collection paths an odd number. "courses" has one segment and cannot name a document;
    // "courses/c1" has two and cannot name a collection.
    QTest::newRow("get collection path") << "get" << "courses";
    QTest::newRow("get empty segment") << "get" << "courses//c1";
    QTest::newRow("get dot-dot") << "get" << "courses/../users";
    QTest::newRow("get empty") << "get" << "";
    QTest::newRow("set trailing slash") << "set" << "users/";
    QTest::newRow("watch collection with document path") << "watchCollection" << "courses/c1";
    QTest::newRow("watch document with collection path") << "watchDocument" << "courses/c1/lessons";
}

void TestEmbeddedStore::invalidPathsAreRefused()
{
    QFETCH(QString, op);
    QFETCH(QString, path);
    // The caller is signed in and the expected code is InvalidArgument, so a malformed path has to
    // be reported as such and not as a denied access.
    SignedIn s;
    std::optional<Failure> failure;
    if (op == "get") {
        QFuture<DocumentSnapshot> f = s.store->getDocument(path);
        QVERIFY(waitFor(f));
        failure = failureOf(f);
    } else if (op == "set") {
        QFuture<void> f = s.store->setDocument(path, {{"a", 1}});
        QVERIFY(waitFor(f));
        failure = failureOf(f);
    } else if (op == "watchCollection") {
        Recorder<QuerySnapshot> r;
        r.listen(s.store->watchCollection(path));
        // A watch has no future to fail, so the refusal arrives as its first event, with no value
        // delivered before it.
        QVERIFY(r.waitForEvents(1));
        QVERIFY(r.values.isEmpty());
        failure = r.firstError();
    } else {
        Recorder<DocumentSnapshot> r;
        r.listen(s.store->watchDocument(path));
        QVERIFY(r.waitForEvents(1));
        QVERIFY(r.values.isEmpty());
        failure = r.firstError();
    }
    QVERIFY(failure);
    QCOMPARE(failure->code(), errc::InvalidArgument);
}

void TestEmbeddedStore::documentWatchReportsOnlyChanges()
{
    SignedIn s;
    Recorder<DocumentSnapshot> r;
    r.listen(s.store->watchDocument(s.profile));
    // A watch starts with the current state even when there is no document: the snapshot carries
    // the id but says that it does not exist.
    QVERIFY(r.waitForEvents(1));
    QCOMPARE(r.values.size(), 1);
    QVERIFY(!r.values[0].exists);
    QCOMPARE(r.values[0].id, s.uid);

    QFuture<void> set = s.store->setDocument(s.profile, {{"grade", 1}});
    QVERIFY(r.waitForEvents(2));
    QVERIFY(r.values[1].exists);
    QCOMPARE(r.values[1].data, (ValueMap{{"grade", 1}}));

    // Writing the same data again changes nothing the watch can see; an
    // unrelated document neither. The next real change is the next event.
    QFuture<void> same = s.store->setDocument(s.profile, {{"grade", 1}});
    // Waits for the write to finish, so that the later check is about a completed write that
    // caused no event, not one still under way.
    QVERIFY(waitFor(same));
    s.adminWrite({WriteOp::set(QStringLiteral("courses/c1"), {{"title", "A"}})});
    QFuture<void> update = s.store->updateDocument(s.profile, {{"grade", 2}});
    // Had the repeated write or the course caused an event, it would be third in line and
    // values[2] would still hold grade 1 instead of 2.
    QVERIFY(r.waitForEvents(3));
    // Gives a surplus event time to arrive before the count is taken; waitForEvents alone would be
    // satisfied by the third one.
    QTest::qWait(300);
    QCOMPARE(r.events(), 3);
    QCOMPARE(r.values[2].data, (ValueMap{{"grade", 2}}));

    r.subscription.cancel();
    // The write itself must still succeed after the cancel; only its event has to stay away, so
    // the count remains 3.
    QFuture<void> after = s.store->updateDocument(s.profile, {{"grade", 3}});
    QVERIFY(waitFor(after));
    QTest::qWait(300);
    QCOMPARE(r.events(), 3);
    QVERIFY(r.errors.isEmpty());
}

void TestEmbeddedStore::orderedCollectionWatch()
{
    SignedIn s;
    const QString lessons = QStringLiteral("courses/c1/lessons/");
    // The ids are written out of order, and the order fields cover a missing value, null,
    // integers, reals and text. The lesson under c2 belongs to a collection of the same name below
    // another course and must not appear in either watch.
    s.adminWrite({
        WriteOp::set(lessons + "l1", {{"order", 2}}),
        WriteOp::set(lessons + "l2", {{"order", 1}}),
        WriteOp::set(lessons + "l3", {{"title", "no order"}}),
        WriteOp::set(lessons + "l4", {{"order", 1}}),
        WriteOp::set(lessons + "l5", {{"order", "text"}}),
        WriteOp::set(lessons + "l6", {{"order", 1.5}}),
        WriteOp::set(lessons + "l7", {{"order", nullptr}}),
        WriteOp::set(lessons + "l0", {{"order", 1.0}}),
        WriteOp::set(QStringLiteral("courses/c2/lessons/x"), {{"order", 0}}),
    });

    Recorder<QuerySnapshot> ordered;
    ordered.listen(s.store->watchCollection(QStringLiteral("courses/c1/lessons"), OrderBy{QStringLiteral("order")}));
    Recorder<QuerySnapshot> unordered;
    unordered.listen(s.store->watchCollection(QStringLiteral("courses/c1/lessons")));
    QVERIFY(ordered.waitForEvents(1));
    QVERIFY(unordered.waitForEvents(1));
    // Missing field left out; null < numbers (1.0 == 1, ties by id) < text.
    QCOMPARE(ids(ordered.values[0]), (QStringList{"l7", "l0", "l2", "l4", "l6", "l1", "l5"}));
    QCOMPARE(ids(unordered.values[0]), (QStringList{"l0", "l1", "l2", "l3", "l4", "l5", "l6", "l7"}));

    // Changes elsewhere do not re-deliver; a change here does.
    s.adminWrite({WriteOp::set(QStringLiteral("courses/c2/lessons/x"), {{"order", 5}})});
    s.adminWrite({WriteOp::set(lessons + "l3", {{"order", 0}})});
    // The second event has to be the change to l3. If the write under c2 had caused a delivery,
    // values[1] would still lack l3 in the ordered list.
    QVERIFY(ordered.waitForEvents(2));
    // With order 0, l3 now qualifies for the ordered watch and lands after the null of l7 and
    // before the three documents whose order equals 1.
    QCOMPARE(ids(ordered.values[1]), (QStringList{"l7", "l3", "l0", "l2", "l4", "l6", "l1", "l5"}));
    QVERIFY(unordered.waitForEvents(2));
    // The unordered watch sorts by id, so its list of ids is unchanged and the event shows only in
    // the data. docs[3] is l3, whose title is gone because the set replaced the whole document.
    QCOMPARE(ids(unordered.values[1]), ids(unordered.values[0]));
    QCOMPARE(unordered.values[1].docs[3].data, (ValueMap{{"order", 0}}));

    // A removal has to be delivered like any other change, as a full list without the removed
    // document.
    s.adminWrite({WriteOp::remove(lessons + "l5")});
    QVERIFY(ordered.waitForEvents(3));
    QCOMPARE(ids(ordered.values[2]), (QStringList{"l7", "l3", "l0", "l2", "l4", "l6", "l1"}));
    QTest::qWait(300);
    QCOMPARE(ordered.events(), 3);
    QVERIFY(ordered.errors.isEmpty());
}

void TestEmbeddedStore::changeFromAnotherProcessReachesWatch()
{
    SignedIn s;
    Recorder<QuerySnapshot> courses;
    courses.listen(s.store->watchCollection(QStringLiteral("courses")));
    QVERIFY(courses.waitForEvents(1));
    QVERIFY(courses.values[0].docs.isEmpty());

    QProcess writer;
    // Error output of the writer goes straight to that of the test, so its messages can be read
    // there, while its stdout stays piped for the handshake.
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this same executable again; the flag makes main take the writer branch.
    writer.start(QCoreApplication::applicationFilePath(),
                 {QString::fromLatin1(kWriterFlag), s.dir.path(), QStringLiteral("remote")});
    QVERIFY(writer.waitForStarted());
    // Polls while events are being processed, because the process output is picked up by the event
    // loop. A writer that fails to open the database never prints its line, and the wait ends
    // after ten seconds.
    QVERIFY(QTest::qWaitFor([&] { return writer.canReadLine(); }, 10000));
    QCOMPARE(writer.readLine().trimmed(), QByteArray("ready"));

    // Started only after "ready", so the measured time covers the write and its detection but not
    // the start of the process.
    QElapsedTimer clock;
    clock.start();
    writer.write("go\n");
    // Waits longer than the 2000 ms allowed below, so that a late change is still measured and
    // logged before the limit fails the test.
    QVERIFY(courses.waitForEvents(2, 5000));
    const qint64 elapsed = clock.elapsed();
    qInfo("change from another process reached the watch after %lld ms", elapsed);
    QCOMPARE(ids(courses.values[1]), QStringList{"remote"});
    QCOMPARE(courses.values[1].docs[0].data, (ValueMap{{"title", "Uzaktan"}}));
    QVERIFY2(elapsed < 2000, "the change should arrive within a few polls");
    // The state is checked first because waitForFinished returns false for a process that has
    // already ended, which would fail the test for a writer that was merely quick.
    QVERIFY(writer.state() == QProcess::NotRunning || writer.waitForFinished(10000));
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 0);
}

void TestEmbeddedStore::watchCatchesUpAfterChangeLogTrimmed()
{
    SignedIn s;
    Recorder<QuerySnapshot> courses;
    courses.listen(s.store->watchCollection(QStringLiteral("courses")));
    QVERIFY(courses.waitForEvents(1));
    // One course, then so many other writes that its change record is
    // trimmed away before the watch polls.
    QList<WriteOp> ops{WriteOp::set(QStringLiteral("courses/c1"), {{"title", "A"}})};
    // Adds 5000 writes spread over seven documents, d0 to d6; the last one, i = 4999, goes to d1.
    // They follow c1 in the same batch, and none of them touches the watched collection, so c1 is
    // the only reason for a second event.
    for (int i = 0; i < 5000; ++i)
        ops << WriteOp::set(QStringLiteral("other/d%1").arg(i % 7), {{"i", i}});
    s.adminWrite(ops);
    QVERIFY(courses.waitForEvents(2));
    QCOMPARE(ids(courses.values[1]), QStringList{"c1"});
}

void TestEmbeddedStore::accessRules_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("allowed");
    // "{me}" stands for the signed-in account's uid.
    QTest::newRow("own profile: get") << true << "get" << "users/{me}" << true;
    QTest::newRow("own profile: set") << true << "set" << "users/{me}" << true;
    QTest::newRow("own profile: transaction") << true << "transaction" << "users/{me}" << true;
    QTest::newRow("own profile: watch") << true << "watchDocument" << "users/{me}" << true;
    // A signed-in account may read courses and lessons; the rows further down show that it may not
    // write them.
    QTest::newRow("catalogue: get course") << true << "get" << "courses/c1" << true;
    QTest::newRow("catalogue: watch courses") << true << "watchCollection" << "courses" << true;
    QTest::newRow("catalogue: watch lessons") << true << "watchCollection" << "courses/c1/lessons" << true;
    QTest::newRow("other profile: get") << true << "get" << "users/someoneElse" << false;
    QTest::newRow("other profile: set") << true << "set" << "users/someoneElse" << false;
    QTest::newRow("other profile: update") << true << "update" << "users/someoneElse" << false;
    QTest::newRow("other profile: transaction") << true << "transaction" << "users/someoneElse" << false;
    QTest::newRow("other profile: watch") << true << "watchDocument" << "users/someoneElse" << false;
    // Refused although the collection contains the caller's own profile: the right to read one
    // document does not extend to listing those around it.
    QTest::newRow("all profiles: watch") << true << "watchCollection" << "users" << false;
    // Access to the profile does not reach documents nested below it, even under the caller's own
    // uid.
    QTest::newRow("below own profile") << true << "set" << "users/{me}/private/x" << false;
    QTest::newRow("catalogue: set course") << true << "set" << "courses/c1" << false;
    QTest::newRow("catalogue: update lesson") << true << "update" << "courses/c1/lessons/l1" << false;
    QTest::newRow("catalogue: transaction") << true << "transaction" << "courses/c1" << false;
    QTest::newRow("unknown collection") << true << "get" << "settings/x" << false;
    // The catalogue needs an account too. In the signed-out rows "{me}" is the uid of the account
    // that has just signed out, so former ownership does not count.
    QTest::newRow("signed out: get course") << false << "get" << "courses/c1" << false;
    QTest::newRow("signed out: watch courses") << false << "watchCollection" << "courses" << false;
    QTest::newRow("signed out: get profile") << false << "get" << "users/{me}" << false;
    QTest::newRow("signed out: set profile") << false << "set" << "users/{me}" << false;
}

void TestEmbeddedStore::accessRules()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, op);
    QFETCH(QString, path);
    QFETCH(bool, allowed);
    SignedIn s;
    // Seeds through the admin connection because the store would refuse these writes. With the
    // documents in place, a denied update or transaction on them cannot be mistaken for a missing
    // document.
    s.adminWrite({WriteOp::set(QStringLiteral("courses/c1"), {{"title", "A"}}),
                  WriteOp::set(QStringLiteral("courses/c1/lessons/l1"), {{"order", 1}}),
                  WriteOp::set(QStringLiteral("users/someoneElse"), {{"uid", "someoneElse"}})});
    path.replace(QStringLiteral("{me}"), s.uid);
    // Done before the optional sign-out, while the write is still allowed. The transaction row
    // needs the profile to exist, since in the default mode a transaction on a missing document
    // fails with NotFound.
    QFuture<void> own = s.store->setDocument(s.profile, {{"uid", s.uid}});
    QVERIFY(waitFor(own));
    if (!signedIn) {
        QFuture<void> out = s.store->signOut();
        QVERIFY(waitFor(out));
    }

    std::optional<Failure> failure;
    if (op == "get") {
        QFuture<DocumentSnapshot> f = s.store->getDocument(path);
        QVERIFY(waitFor(f));
        failure = failureOf(f);
    } else if (op == "set" || op == "update") {
        QFuture<void> f = op == "set" ? s.store->setDocument(path, {{"x", 1}}) : s.store->updateDocument(path, {{"x", 1}});
        QVERIFY(waitFor(f));
        failure = failureOf(f);
    } else if (op == "transaction") {
        QFuture<void> f = s.store->runTransaction(path, [](const DocumentSnapshot &) { return ValueMap{{"x", 1}}; });
        QVERIFY(waitFor(f));
        failure = failureOf(f);
    } else if (op == "watchDocument") {
        Recorder<DocumentSnapshot> r;
        r.listen(s.store->watchDocument(path));
        QVERIFY(r.waitForEvents(1));
        failure = r.firstError();
    } else {
        Recorder<QuerySnapshot> r;
        r.listen(s.store->watchCollection(path));
        QVERIFY(r.waitForEvents(1));
        // An allowed watch must deliver the seeded documents, a refused one no value at all.
        // value(0) yields an empty snapshot when nothing arrived, so the check fails instead of
        // reading past the end.
        QVERIFY(allowed ? !r.values.value(0).docs.isEmpty() : r.values.isEmpty());
        failure = r.firstError();
    }
    if (allowed) {
        QVERIFY2(!failure, failure ? qPrintable(failure->toString()) : "");
    } else {
        QVERIFY(failure);
        QCOMPARE(failure->code(), errc::PermissionDenied);
    }
    // A refused write leaves the data as it was.
    if (!allowed && op != "get" && !op.startsWith("watch")) {
        // Reads past the store, which would refuse the same path to this caller.
        DocumentDatabase db;
        QVERIFY(db.open(s.dir.path()));
        const std::optional<DocumentSnapshot> stored = db.readDocument(path);
        // Only says that the read worked. Nothing was ever stored at users/{me}/private/x, and
        // there too a snapshot is expected, one without the field x.
        QVERIFY(stored);
        QVERIFY(!stored->data.contains(QStringLiteral("x")));
    }
}

void TestEmbeddedStore::watchesEndWhenAccessEnds()
{
    SignedIn s;
    Recorder<DocumentSnapshot> profile;
    profile.listen(s.store->watchDocument(s.profile));
    Recorder<QuerySnapshot> courses;
    courses.listen(s.store->watchCollection(QStringLiteral("courses")));
    // Both initial values must be in before the sign-out; only then is the second event of each
    // watch certain to be the error.
    QVERIFY(profile.waitForEvents(1));
    QVERIFY(courses.waitForEvents(1));

    QFuture<void> out = s.store->signOut();
    QVERIFY(waitFor(out));
    QVERIFY(profile.waitForEvents(2));
    QVERIFY(courses.waitForEvents(2));
    QCOMPARE(profile.errors.size(), 1);
    QCOMPARE(profile.errors[0].code(), errc::PermissionDenied);
    QCOMPARE(courses.errors.size(), 1);
    QCOMPARE(courses.errors[0].code(), errc::PermissionDenied);

    // Ended for good: later changes are not reported.
    s.adminWrite({WriteOp::set(s.profile, {{"grade", 9}}), WriteOp::set(QStringLiteral("courses/c9"), {})});
    // Leaves time for a watch that was still polling to deliver something, so that the unchanged
    // counts mean something.
    QTest::qWait(400);
    QCOMPARE(profile.events(), 2);
    QCOMPARE(courses.events(), 2);
}

void TestEmbeddedStore::overlappingTransactionsKeepBothChanges()
{
    SignedIn s;
    QFuture<void> set = s.store->setDocument(s.profile, {{"list", ValueList{}}});
    QVERIFY(waitFor(set));
    int calls = 0;
    // Builds an update function for one tag. The counter is shared by reference between both
    // transactions, while the tag is copied, because the function runs after this call has
    // returned.
    auto append = [&calls](const QString &tag) {
        return [&calls, tag](const DocumentSnapshot &snap) -> std::optional<ValueMap> {
            ++calls;
            // Works from the snapshot passed in and not from captured data, so a repeated run
            // starts from the list that already contains the other transaction's entry.
            ValueList list = snap.data.value(QStringLiteral("list")).toList();
            list.append(tag);
            return ValueMap{{"list", list}};
        };
    };
    // Both are started before either is awaited, so they overlap. One commits its entry to the
    // empty list; the other meets a changed version, runs again on the one-entry list and appends
    // to it.
    QFuture<void> first = s.store->runTransaction(s.profile, append("first"));
    QFuture<void> second = s.store->runTransaction(s.profile, append("second"));
    QVERIFY(waitFor(first));
    QVERIFY(waitFor(second));
    QVERIFY(!failureOf(first));
    QVERIFY(!failureOf(second));
    QFuture<DocumentSnapshot> read = s.store->getDocument(s.profile);
    QVERIFY(waitFor(read));
    const ValueList list = read.result().data.value(QStringLiteral("list")).toList();
    QCOMPARE(list.size(), 2);
    // Looks for both entries without regard to order, as it does not matter which transaction
    // commits first.
    QVERIFY(list.contains(Value("first")));
    QVERIFY(list.contains(Value("second")));
    QCOMPARE(calls, 3);  // both read the same version; the later commit ran again
}

void TestEmbeddedStore::transactionRetriesAfterOutsideWrite()
{
    SignedIn s;
    QFuture<void> set = s.store->setDocument(s.profile, {{"list", ValueList{"start"}}, {"keep", true}});
    QVERIFY(waitFor(set));
    // Keeps the list each run was given, which shows both how often the function ran and whether
    // the second run saw fresh data.
    QList<ValueList> seen;
    QFuture<void> tx = s.store->runTransaction(s.profile, [&](const DocumentSnapshot &snap) -> std::optional<ValueMap> {
        ValueList list = snap.data.value(QStringLiteral("list")).toList();
        seen << list;
        if (seen.size() == 1) {
            // Another process writes between this read and the commit.
            ValueList outside = list;
            outside.append("outside");
            // This write happens inside the update function, so it can succeed only if the store
            // does not lock the database between its read and its commit. It interferes in the
            // first run alone, which lets the second one commit.
            s.adminWrite({WriteOp::update(s.profile, {{"list", outside}})});
        }
        list.append("mine");
        return ValueMap{{"list", list}};
    });
    QVERIFY(waitFor(tx));
    QVERIFY(!failureOf(tx));
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[1], (ValueList{"start", "outside"}));
    QFuture<DocumentSnapshot> read = s.store->getDocument(s.profile);
    QVERIFY(waitFor(read));
    // "keep" is named by neither writer and survives, so the returned map is applied as a field
    // update and does not replace the document.
    QCOMPARE(read.result().data, (ValueMap{{"list", ValueList{"start", "outside", "mine"}}, {"keep", true}}));
}

// Another process writes between every read and commit: once the
// transaction's time is up, the next conflict ends it with ABORTED, unwritten.
void TestEmbeddedStore::transactionGivesUpOnceItsTimeIsUp()
{
    SignedIn s;
    QVERIFY(waitFor(s.store->setDocument(s.profile, {{"n", 0}})));
    int runs = 0;
    auto update = [&](const DocumentSnapshot &snap) -> std::optional<ValueMap> {
        // Counts the runs of both transactions below, which the final comparison depends on.
        ++runs;
        // Adds 100 to the value just read, so the stored document changes in every run and each
        // commit meets a conflict.
        s.adminWrite({WriteOp::update(s.profile, {{"n", snap.data.value(QStringLiteral("n")).toInteger() + 100}})});
        return ValueMap{{"mine", true}};
    };

    // The deadline has already passed at the start. The function still runs once, because the time
    // is only considered when a conflict occurs; that first conflict then ends the transaction.
    QFuture<void> atOnce = s.store->runTransaction(s.profile, update, QDeadlineTimer(0));
    std::optional<Failure> failure = failureOf(atOnce);
    QVERIFY(failure);
    QCOMPARE(failure->code(), errc::Aborted);
    QCOMPARE(runs, 1);

    // Leaves room for several attempts. How many fit into 200 ms varies, so the number of runs is
    // not checked here.
    QFuture<void> later = s.store->runTransaction(s.profile, update, QDeadlineTimer(200));
    failure = failureOf(later, kSlow);
    QVERIFY(failure);
    QCOMPARE(failure->code(), errc::Aborted);

    QFuture<DocumentSnapshot> read = s.store->getDocument(s.profile);
    QVERIFY(waitFor(read));
    // Each run added 100 through the outside write, so six runs in all leave n at 600. The absence
    // of "mine" shows that neither transaction wrote anything.
    QCOMPARE(read.result().data, (ValueMap{{"n", qint64(runs) * 100}}));
}

void TestEmbeddedStore::transactionOutcomes()
{
    SignedIn s;
    // A missing document cannot be updated.
    QFuture<void> missing = s.store->runTransaction(s.profile, [](const DocumentSnapshot &snap) {
        // Returns nothing for an existing document, which would make the transaction succeed.
        // NotFound can therefore come only from trying to update a missing one.
        return snap.exists ? std::nullopt : std::optional<ValueMap>(ValueMap{{"a", 1}});
    });
    QVERIFY(waitFor(missing));
    // The substitute failure keeps the comparison valid when the transaction unexpectedly
    // succeeds; the check then fails on the code instead of dereferencing an empty optional.
    QCOMPARE(failureOf(missing).value_or(Failure::service({})).code(), errc::NotFound);

    QFuture<void> set = s.store->setDocument(s.profile, {{"a", 1}});
    QVERIFY(waitFor(set));
    // A second connection reads the stored version directly, so an unwanted write shows up even if
    // it left the data the same.
    DocumentDatabase db;
    QVERIFY(db.open(s.dir.path()));
    qint64 before = 0, after = 0;
    QVERIFY(db.readVersioned(s.profile, &before));

    // Nothing to write: the document keeps its version.
    QFuture<void> nothing = s.store->runTransaction(s.profile, [](const DocumentSnapshot &) { return std::nullopt; });
    QVERIFY(waitFor(nothing));
    QVERIFY(!failureOf(nothing));
    QVERIFY(db.readVersioned(s.profile, &after));
    QCOMPARE(after, before);

    // A failure thrown by the update function fails the transaction as it is.
    QFuture<void> thrown = s.store->runTransaction(s.profile, [](const DocumentSnapshot &) -> std::optional<ValueMap> {
        throw Failure::type(QStringLiteral("bad grade"));
    });
    QVERIFY(waitFor(thrown));
    const std::optional<Failure> failure = failureOf(thrown);
    // Both the kind and the message must arrive unchanged, so the store may not wrap the failure
    // in one of its own.
    QVERIFY(failure && failure->isType());
    QCOMPARE(failure->message(), QStringLiteral("bad grade"));
    QVERIFY(db.readVersioned(s.profile, &after));
    QCOMPARE(after, before);

    // The update function runs on the thread that owns the store.
    QThread *ran = nullptr;
    QFuture<void> written = s.store->runTransaction(s.profile, [&ran](const DocumentSnapshot &snap) {
        ran = QThread::currentThread();
        return ValueMap{{"a", snap.data.value(QStringLiteral("a")).toInteger() + 1}};
    });
    QVERIFY(waitFor(written));
    QVERIFY(!failureOf(written));
    // The store was created on the test's thread, so the function has to run there. This is what
    // lets update functions touch the caller's objects without locking.
    QCOMPARE(ran, QThread::currentThread());
    QCOMPARE(db.readDocument(s.profile)->data, (ValueMap{{"a", 2}}));
}

void TestEmbeddedStore::transactionRetriesConflictsUntilItCommits()
{
    SignedIn s;
    QFuture<void> set = s.store->setDocument(s.profile, {{"n", 0}});
    QVERIFY(waitFor(set));
    // Another process writes between every read and commit of the first
    // eight attempts, more than any fixed number of tries would allow.
    constexpr int kInterfering = 8;
    int calls = 0;
    QFuture<void> tx = s.store->runTransaction(s.profile, [&](const DocumentSnapshot &snap) -> std::optional<ValueMap> {
        ++calls;
        // Attempts 1 to 8 each set n to their own number and so conflict. The ninth is left alone,
        // reads n = 8 and commits mine = 8.
        if (calls <= kInterfering)
            s.adminWrite({WriteOp::update(s.profile, {{"n", calls}})});
        return ValueMap{{"mine", snap.data.value(QStringLiteral("n"))}};
    });
    // Nine attempts may take longer than an ordinary operation, hence the longer wait.
    QVERIFY(waitFor(tx, kSlow));
    QCOMPARE(failureOf(tx), std::nullopt);
    QCOMPARE(calls, kInterfering + 1);
    QFuture<DocumentSnapshot> read = s.store->getDocument(s.profile);
    QVERIFY(waitFor(read));
    // Written once, from the document as the last interfering write left it.
    QCOMPARE(read.result().data, (ValueMap{{"n", kInterfering}, {"mine", kInterfering}}));
}

// A transaction that may create its document: a missing one becomes
// exactly the fields returned, only while it is still missing at the commit;
// an existing one is updated as usual.
void TestEmbeddedStore::transactionCreatesWhatIsMissing_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<Value>("after");
    QTest::addColumn<int>("runs");
    // The keys are given as b, a, so a created document has to keep the order of the returned
    // fields and not sort them.
    QTest::newRow("missing: created") << "none" << Value(ValueMap{{"b", 2}, {"a", 1}}) << 1;
    // b already exists and changes from 0 to 2 in its place, a is appended, and the unnamed field
    // kept stays, giving kept, b, a.
    QTest::newRow("present: updated") << "present" << Value(ValueMap{{"kept", true}, {"b", 2}, {"a", 1}}) << 1;
    // The first run finds nothing, but the document is created before the commit, which forces a
    // second run. That one sees it and returns nothing, so the other writer's data remains.
    QTest::newRow("created in between: kept") << "in between" << Value(ValueMap{{"theirs", 1}}) << 2;
}

void TestEmbeddedStore::transactionCreatesWhatIsMissing()
{
    QFETCH(QString, before);
    QFETCH(Value, after);
    QFETCH(int, runs);
    SignedIn s;
    if (before == QStringLiteral("present")) {
        QFuture<void> set = s.store->setDocument(s.profile, {{"kept", true}, {"b", 0}});
        QVERIFY(waitFor(set));
    }
    int calls = 0;
    // CreateIfMissing is what makes the "none" row succeed; in the default mode a missing document
    // ends in NotFound. The unlimited deadline keeps time from playing a part in the retry.
    QFuture<void> tx = s.store->runTransaction(
        s.profile,
        [&](const DocumentSnapshot &snap) -> std::optional<ValueMap> {
            ++calls;
            if (before == QStringLiteral("in between")) {
                // Reached in the second run, after the conflict. Returning nothing ends the
                // transaction successfully without a write.
                if (snap.exists)
                    return std::nullopt;
                // Another process creates it between this read and the commit.
                s.adminWrite({WriteOp::set(s.profile, {{"theirs", 1}})});
            }
            return ValueMap{{"b", 2}, {"a", 1}};
        },
        QDeadlineTimer(QDeadlineTimer::Forever), TransactionMode::CreateIfMissing);
    QVERIFY(waitFor(tx));
    QCOMPARE(failureOf(tx), std::nullopt);
    QCOMPARE(calls, runs);
    QFuture<DocumentSnapshot> read = s.store->getDocument(s.profile);
    QVERIFY(waitFor(read));
    QCOMPARE(read.result().data, after.toMap());
    // Checked separately from the data so that the order of the fields counts as well.
    QCOMPARE(read.result().data.keys(), after.toMap().keys());
}

void TestEmbeddedStore::destructionFailsPendingOperations()
{
    SignedIn s;
    Recorder<DocumentSnapshot> watch;
    watch.listen(s.store->watchDocument(s.profile));
    // Nothing is awaited between starting these three operations and destroying the store, so they
    // are still pending when it goes.
    QFuture<DocumentSnapshot> read = s.store->getDocument(s.profile);
    QFuture<void> signIn = s.store->signInWithEmailAndPassword(kEmail, kPassword);
    QFuture<void> tx = s.store->runTransaction(s.profile, [](const DocumentSnapshot &) { return ValueMap{}; });
    s.store.reset();
    // Converting the read to QFuture<void> drops the result type but shares the same state, which
    // lets all three go through one loop.
    for (const QFuture<void> &f : {QFuture<void>(read), signIn, tx}) {
        // Checked without returning to the event loop: the destruction itself has to finish the
        // futures, or their callers would wait forever.
        QVERIFY(f.isFinished());
        const std::optional<Failure> failure = failureOf(f);
        QVERIFY(failure);
        QCOMPARE(failure->code(), errc::Unavailable);
    }
    // Runs the event loop once the store is gone, so that a delivery still queued would surface
    // here.
    QTest::qWait(50);
    watch.subscription.cancel();  // the store is gone; cancelling is harmless
    // Unlike the pending operations, a watch ends silently: its listener receives no error when
    // the store is destroyed.
    QVERIFY(watch.errors.isEmpty());
}

int main(int argc, char **argv)
{
    // Decided before any application object exists, because runWriter creates its own and a
    // process may have only one. It also keeps the flag away from QTest, which parses the
    // remaining arguments itself.
    if (argc > 1 && qstrcmp(argv[1], kWriterFlag) == 0)
        return runWriter(argc, argv);
    QCoreApplication app(argc, argv);
    TestEmbeddedStore test;
    // Returns a non-zero value when a test failed, which becomes the exit code of the program.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_embedded_store.moc"
