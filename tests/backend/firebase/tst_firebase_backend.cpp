// The hosted backend's document operations against the local emulators:
// typed values on the wire, whole-document and field writes, transactions,
// live documents and ordered collections, cancellation, and the one-time
// read answered from the local cache while the store is down.
#include "support/firebase_emulators.h"
#include "support/memory_refresh_token_store.h"
#include "support/stream_recorder.h"
#include "support/test_support.h"

#include "backend/firebase/document_cache.h"
#include "backend/firebase/firebase_backend.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace velnora;
using namespace velnora::firebase;
using namespace velnora::test;
using namespace velnora::testing;

// Runs each test against a FirebaseBackend of its own, built by init() over an empty temporary
// cache directory, while one set of emulators serves the whole run. No two tests write the same
// document path, so what one leaves in the store does not disturb the next. One-time calls go
// through failureOf(), where std::nullopt means success, and only then is result() read. Watches
// are collected in a StreamRecorder and polled with the QTRY macros, since snapshots arrive
// through the event loop. Changes by "another client" go through write(), past the backend under
// test.
class TestFirebaseBackend : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds these three by name: initTestCase() runs once before everything, init() and
    // cleanup() around each test. The other private slots run as tests, in the order declared
    // here.
    void initTestCase();
    void init();
    void cleanup();

    void typedValuesRoundTrip();
    void setReplacesTheWholeDocument();
    void updateKeepsOtherFields();
    void transactionWritesWhatTheUpdateReturns();
    void transactionCreatesWhatIsMissing();
    void watchDocumentFollowsChanges();
    void watchCollectionInOrder();
    void cancelledWatchFallsSilent();
    void destroyingTheBackendEndsWatches();
    void unreachableStoreFailsWatchAndRead();
    void readFallsBackToTheCache();

private:
    // Documents written by another client of the store.
    bool write(const char *json) { return m_emulators.writeDocuments(QString::fromUtf8(json)); }
    // Needs m_cacheDir to be set already. Each call hands over a new in-memory token store, so no
    // sign-in carries over from one backend to the next.
    std::unique_ptr<FirebaseBackend> makeBackend();
    QString signUp(const QString &name);

    // Members are destroyed in reverse order, so the backend goes before its cache directory, and
    // both go before the emulators.
    FirebaseEmulators m_emulators;
    std::unique_ptr<QTemporaryDir> m_cacheDir;
    std::unique_ptr<FirebaseBackend> m_backend;
};

void TestFirebaseBackend::initTestCase()
{
    QString why;
    // A skip inside initTestCase() skips all the tests, so a machine that cannot run the emulators
    // reports skips rather than failures. Once they are available, failing to start is a real
    // failure.
    if (!EmulatorProcess::available(&why))
        QSKIP(qPrintable(why));
    QVERIFY2(m_emulators.start(&why), qPrintable(why));
}

void TestFirebaseBackend::init()
{
    // The directory comes first because makeBackend() reads its path. A new one per test keeps
    // documents cached by an earlier test from answering a read in this one.
    m_cacheDir = std::make_unique<QTemporaryDir>();
    m_backend = makeBackend();
    QVERIFY(waitFor(m_backend->initialize()));
}

void TestFirebaseBackend::cleanup()
{
    // The backend is released while its directory still exists, as QTemporaryDir deletes the files
    // when destroyed. After a test that already dropped the backend, this reset does nothing.
    m_backend.reset();
    m_cacheDir.reset();
    // Restarting here rather than in the test that stops the store means it also happens when that
    // test fails halfway, so later tests find the store running.
    if (!m_emulators.firestore().isRunning())
        QVERIFY(m_emulators.firestore().restart());
}

std::unique_ptr<FirebaseBackend> TestFirebaseBackend::makeBackend()
{
    return std::make_unique<FirebaseBackend>(m_emulators.endpoints(), std::make_unique<MemoryRefreshTokenStore>(),
                                             m_cacheDir->path());
}

// Returns the new account's uid, or an empty string when the sign-up fails or yields no user.
// Callers must check for empty before building a path from it.
QString TestFirebaseBackend::signUp(const QString &name)
{
    const QString email = name + QStringLiteral("@velnora.com");
    auto created = m_backend->createUserWithEmailAndPassword(email, QStringLiteral("gizli123"));
    if (auto failure = failureOf(created))
        return {};
    return created.result() ? created.result()->uid : QString();
}

void TestFirebaseBackend::typedValuesRoundTrip()
{
    // Covers the shapes most easily lost on the way: an integer next to a real of equal value, an
    // integer too wide for 32 bits, non-ASCII text, null, maps and lists inside each other, and
    // empty containers, which must come back empty rather than absent.
    const ValueMap data{
        {"integer", 7},
        {"real", 7.0},
        {"negative", qint64(-9007199254740991)},
        {"text", "Çalışma ğüşıöç"},
        {"flag", false},
        {"nothing", nullptr},
        {"map", ValueMap{{"inner", ValueMap{{"deep", 1.5}}}, {"list", ValueList{1, "iki", 3.0}}}},
        {"list", ValueList{ValueMap{{"a", 1}}, ValueList{}, nullptr, true}},
        {"emptyMap", ValueMap{}},
    };
    QCOMPARE(failureOf(m_backend->setDocument("typed/t1", data)), std::nullopt);

    auto read = m_backend->getDocument("typed/t1");
    QCOMPARE(failureOf(read), std::nullopt);
    const DocumentSnapshot snapshot = read.result();
    QVERIFY(snapshot.exists);
    QCOMPARE(snapshot.id, QStringLiteral("t1"));
    QCOMPARE(snapshot.path, QStringLiteral("typed/t1"));
    QCOMPARE(snapshot.data, data);
    // 7 and 7.0 are equal as numbers, so the kinds are checked separately from the comparison
    // above.
    QVERIFY(snapshot.data.value("integer").isInteger());
    QVERIFY(snapshot.data.value("real").isDouble());
    // contains() is asked too, so that a dropped field cannot pass for one that holds null.
    QVERIFY(snapshot.data.contains("nothing") && snapshot.data.value("nothing").isNull());

    // Reading a missing document succeeds: the snapshot has exists false and still carries the id
    // taken from the path.
    auto missing = m_backend->getDocument("typed/none");
    QCOMPARE(failureOf(missing), std::nullopt);
    QVERIFY(!missing.result().exists);
    QCOMPARE(missing.result().id, QStringLiteral("none"));
}

void TestFirebaseBackend::setReplacesTheWholeDocument()
{
    QCOMPARE(failureOf(m_backend->setDocument("whole/w1", {{"a", 1}, {"b", ValueMap{{"x", 1}}}})), std::nullopt);
    QCOMPARE(failureOf(m_backend->setDocument("whole/w1", {{"b", ValueMap{{"y", 2}}}})), std::nullopt);
    auto read = m_backend->getDocument("whole/w1");
    QCOMPARE(failureOf(read), std::nullopt);
    // Neither "a" nor the inner "x" survives: the second write leaves only b = {y: 2}.
    QCOMPARE(read.result().data, (ValueMap{{"b", ValueMap{{"y", 2}}}}));
}

void TestFirebaseBackend::updateKeepsOtherFields()
{
    QCOMPARE(failureOf(m_backend->setDocument("upd/u1", {{"keep", "yes"}, {"maps", ValueMap{{"a", 1}, {"b", 2}}}})),
             std::nullopt);
    // A named field is replaced whole, not merged. (The emulator does not
    // understand quoted field paths, so names here are simple ones.)
    QCOMPARE(failureOf(m_backend->updateDocument("upd/u1", {{"maps", ValueMap{{"c", 3}}}, {"added", 1.5}})),
             std::nullopt);
    auto read = m_backend->getDocument("upd/u1");
    QCOMPARE(failureOf(read), std::nullopt);
    QCOMPARE(read.result().data, (ValueMap{{"keep", "yes"}, {"maps", ValueMap{{"c", 3}}}, {"added", 1.5}}));

    // An update never creates its document. It fails with NotFound, and the read afterwards shows
    // that nothing was left behind.
    const std::optional<Failure> missing = failureOf(m_backend->updateDocument("upd/none", {{"a", 1}}));
    QVERIFY(missing);
    QCOMPARE(missing->code(), errc::NotFound);
    auto after = m_backend->getDocument("upd/none");
    QCOMPARE(failureOf(after), std::nullopt);
    QVERIFY(!after.result().exists);
}

void TestFirebaseBackend::transactionWritesWhatTheUpdateReturns()
{
    QCOMPARE(failureOf(m_backend->setDocument("tx/counter", {{"count", 1}, {"other", "x"}})), std::nullopt);
    int calls = 0;
    // The callback gets the document as read and returns the fields to write. They are applied
    // like an update: count goes from 1 to 2 and "other" stays. With no competing writer, one run
    // is enough.
    auto increment = m_backend->runTransaction("tx/counter", [&calls](const DocumentSnapshot &doc) {
        ++calls;
        return std::optional(ValueMap{{"count", doc.data.value("count").toInteger() + 1}});
    });
    QCOMPARE(failureOf(increment), std::nullopt);
    QCOMPARE(calls, 1);
    auto read = m_backend->getDocument("tx/counter");
    QCOMPARE(failureOf(read), std::nullopt);
    QCOMPARE(read.result().data, (ValueMap{{"count", 2}, {"other", "x"}}));

    // Nothing to write: nothing written, no failure.
    auto nothing = m_backend->runTransaction("tx/counter", [](const DocumentSnapshot &) {
        return std::optional<ValueMap>();
    });
    QCOMPARE(failureOf(nothing), std::nullopt);

    // The update's own failure fails the transaction, and nothing is written.
    auto refused = m_backend->runTransaction("tx/counter", [](const DocumentSnapshot &) -> std::optional<ValueMap> {
        throw Failure::type(QStringLiteral("wrong kind"));
    });
    const std::optional<Failure> failure = failureOf(refused);
    QVERIFY(failure && failure->isType());

    // A missing document is seen as missing; writing to it fails.
    bool sawMissing = false;
    // Without a mode argument the transaction does not create documents. The callback still runs,
    // which sawMissing proves, and the failure comes from the write.
    auto onMissing = m_backend->runTransaction("tx/none", [&sawMissing](const DocumentSnapshot &doc) {
        sawMissing = !doc.exists;
        return std::optional(ValueMap{{"count", 1}});
    });
    const std::optional<Failure> notFound = failureOf(onMissing);
    QVERIFY(sawMissing);
    QVERIFY(notFound);
    QCOMPARE(notFound->code(), errc::NotFound);

    // Still count 2, so neither the empty result nor the thrown failure changed the document.
    read = m_backend->getDocument("tx/counter");
    QCOMPARE(failureOf(read), std::nullopt);
    QCOMPARE(read.result().data, (ValueMap{{"count", 2}, {"other", "x"}}));
}

// A transaction that may create its document makes a missing one of exactly
// the fields returned; one that another client creates between the read and
// the commit is read again and, here, left as that client wrote it.
void TestFirebaseBackend::transactionCreatesWhatIsMissing()
{
    int runs = 0;
    auto createOnly = [this, &runs](const DocumentSnapshot &doc) -> std::optional<ValueMap> {
        ++runs;
        if (doc.exists)
            return std::nullopt;
        // Reached only when the document was read as missing, so the competing write happens once,
        // between this run's read and its commit.
        if (doc.id == QStringLiteral("raced"))
            write(R"({"tx/raced": {"theirs": 1}})");
        return ValueMap{{"b", 2}, {"a", 1}};
    };
    // The mode follows the deadline in the argument list, so a deadline must be given to reach it;
    // this one never expires.
    const QDeadlineTimer noDeadline(QDeadlineTimer::Forever);

    QCOMPARE(failureOf(m_backend->runTransaction("tx/fresh", createOnly, noDeadline, TransactionMode::CreateIfMissing)),
             std::nullopt);
    QCOMPARE(runs, 1);
    auto read = m_backend->getDocument("tx/fresh");
    QCOMPARE(failureOf(read), std::nullopt);
    QCOMPARE(read.result().data, (ValueMap{{"b", 2}, {"a", 1}}));

    // The lambda counts through a reference, so the counter is cleared before it is used again.
    runs = 0;
    QCOMPARE(failureOf(m_backend->runTransaction("tx/raced", createOnly, noDeadline, TransactionMode::CreateIfMissing),
                       kSlow),
             std::nullopt);
    // The first run sees nothing, writes "theirs" from outside and returns {b, a}, which is not
    // committed. The second run sees the document and returns nothing to write.
    QCOMPARE(runs, 2);
    read = m_backend->getDocument("tx/raced");
    QCOMPARE(failureOf(read), std::nullopt);
    QCOMPARE(read.result().data, (ValueMap{{"theirs", 1}}));
}

void TestFirebaseBackend::watchDocumentFollowsChanges()
{
    StreamRecorder<DocumentSnapshot> watch;
    watch.listen(m_backend->watchDocument("live/d1"));
    // The first snapshot reports the document as missing. It is awaited before the write, or the
    // missing state might never be observed.
    QTRY_COMPARE(watch.values.size(), 1);
    QVERIFY(!watch.values.at(0).exists);
    QCOMPARE(watch.values.at(0).id, QStringLiteral("d1"));

    QCOMPARE(failureOf(m_backend->setDocument("live/d1", {{"n", 1}})), std::nullopt);
    // From here on only the latest snapshot is checked, so extra ones in between do no harm.
    QTRY_VERIFY(!watch.values.isEmpty() && watch.values.last().exists);
    QCOMPARE(watch.values.last().data, (ValueMap{{"n", 1}}));

    QCOMPARE(failureOf(m_backend->updateDocument("live/d1", {{"n", 2.5}})), std::nullopt);
    QTRY_COMPARE(watch.values.last().data, (ValueMap{{"n", 2.5}}));

    // Another client deletes it.
    QVERIFY(write(R"({"live/d1": null})"));
    QTRY_VERIFY(!watch.values.last().exists);
    QVERIFY(watch.errors.empty());
}

void TestFirebaseBackend::watchCollectionInOrder()
{
    QVERIFY(write(R"({"courses/c1/lessons/b": {"title": "B", "order": 2}, "courses/c1/lessons/c": {"title": "C", "order": 3}, "courses/c1/lessons/a": {"title": "A", "order": 1}, "courses/c1/lessons/untitled": {"title": "no order"}, "courses/c2/lessons/x": {"title": "other course", "order": 0}})"));

    StreamRecorder<QuerySnapshot> ordered;
    ordered.listen(m_backend->watchCollection("courses/c1/lessons", OrderBy{"order"}));
    StreamRecorder<QuerySnapshot> byId;
    byId.listen(m_backend->watchCollection("courses/c1/lessons"));
    // "untitled" has no "order" field, so the ordered watch leaves it out while the plain one,
    // sorted by id, lists it. "x" belongs to another course and appears in neither, though its
    // order 0 would put it first.
    QTRY_COMPARE(lastIds(ordered), (QStringList{"a", "b", "c"}));
    QTRY_COMPARE(lastIds(byId), (QStringList{"a", "b", "c", "untitled"}));
    QCOMPARE(ordered.values.last().docs.at(0).data.value("title"), Value("A"));
    QCOMPARE(ordered.values.last().docs.at(0).path, QStringLiteral("courses/c1/lessons/a"));

    // A new first lesson, and one moving to the end.
    QVERIFY(write(R"({"courses/c1/lessons/zero": {"title": "Z", "order": 0}, "courses/c1/lessons/a": {"title": "A", "order": 9}})"));
    // The orders are now zero 0, b 2, c 3 and a 9. By id, "a" keeps its place and "zero" comes
    // last.
    QTRY_COMPARE(lastIds(ordered), (QStringList{"zero", "b", "c", "a"}));
    QTRY_COMPARE(lastIds(byId), (QStringList{"a", "b", "c", "untitled", "zero"}));
    QVERIFY(ordered.errors.empty() && byId.errors.empty());
}

void TestFirebaseBackend::cancelledWatchFallsSilent()
{
    StreamRecorder<DocumentSnapshot> watch;
    watch.listen(m_backend->watchDocument("quiet/q1"));
    QTRY_COMPARE(watch.values.size(), 1);
    watch.subscription.cancel();
    QCOMPARE(failureOf(m_backend->setDocument("quiet/q1", {{"n", 1}})), std::nullopt);
    // Silence cannot be polled for, so a fixed wait gives a stray snapshot time to arrive before
    // the count is checked.
    QTest::qWait(500);
    QCOMPARE(watch.values.size(), 1);
    QVERIFY(watch.errors.empty());
}

void TestFirebaseBackend::destroyingTheBackendEndsWatches()
{
    StreamRecorder<QuerySnapshot> watch;
    watch.listen(m_backend->watchCollection("gone"));
    QTRY_COMPARE(watch.values.size(), 1);
    // Dropped while the watch is still listening: the stream must end without a further value and
    // without an error.
    m_backend.reset();
    QVERIFY(write(R"({"gone/g1": {"n": 1}})"));
    QTest::qWait(300);
    QCOMPARE(watch.values.size(), 1);
    QVERIFY(watch.errors.empty());
    watch.subscription.cancel();  // after the backend: harmless
}

void TestFirebaseBackend::unreachableStoreFailsWatchAndRead()
{
    FirebaseEndpoints endpoints = m_emulators.endpoints();
    // Only the document store's address changes; the other endpoints still lead to the emulators.
    endpoints.firestoreTarget = closedPort();
    FirebaseBackend backend(endpoints, std::make_unique<MemoryRefreshTokenStore>(), m_cacheDir->path());
    QVERIFY(waitFor(backend.initialize()));

    StreamRecorder<DocumentSnapshot> watch;
    watch.listen(backend.watchDocument("users/u1"));
    // A few attempts with growing delays, then the failure for the
    // providers' own retries.
    QTRY_VERIFY_WITH_TIMEOUT(!watch.errors.empty(), 20000);
    QCOMPARE(watch.errors.front().code(), errc::Unavailable);
    // The attempts in between are not reported: the listener gets one error.
    QCOMPARE(watch.errors.size(), size_t(1));
    QVERIFY(watch.values.isEmpty());

    // This document was never seen, so the cache has no answer and the read fails too.
    const std::optional<Failure> read = failureOf(backend.getDocument("users/u1"));
    QVERIFY(read);
    QCOMPARE(read->code(), errc::Unavailable);
}

void TestFirebaseBackend::readFallsBackToTheCache()
{
    // Signing in comes first because the cache file checked at the end is named by the account's
    // uid.
    const QString uid = signUp(QStringLiteral("onbellek"));
    QVERIFY(!uid.isEmpty());
    const QString profile = QStringLiteral("users/") + uid;
    const ValueMap data{{"uid", uid}, {"grade", 3}, {"courseProgress", ValueMap{{"c1", 25.0}}}};
    QCOMPARE(failureOf(m_backend->setDocument(profile, data)), std::nullopt);
    QCOMPARE(failureOf(m_backend->getDocument(profile)), std::nullopt);
    // Seen through a watch only.
    QVERIFY(write(R"({"courses/k1": {"title": "Kurs"}})"));
    StreamRecorder<QuerySnapshot> courses;
    courses.listen(m_backend->watchCollection("courses"));
    QTRY_VERIFY(lastIds(courses).contains("k1"));
    // Read while it was missing: another device may have written it since.
    auto absent = m_backend->getDocument(QStringLiteral("courses/later"));
    QCOMPARE(failureOf(absent), std::nullopt);
    QVERIFY(!absent.result().exists);

    m_emulators.firestore().stop();

    auto cached = m_backend->getDocument(profile);
    QCOMPARE(failureOf(cached), std::nullopt);
    QVERIFY(cached.result().exists);
    QCOMPARE(cached.result().data, data);
    // "k1" was never fetched on its own, so this answer can only come from what the collection
    // watch stored.
    auto fromWatch = m_backend->getDocument("courses/k1");
    QCOMPARE(failureOf(fromWatch), std::nullopt);
    QCOMPARE(fromWatch.result().data, (ValueMap{{"title", "Kurs"}}));

    // A document the cache does not hold gives Unavailable, not a snapshot with exists false. The
    // same goes for "later", although the store once answered that it was missing.
    const std::optional<Failure> unknown = failureOf(m_backend->getDocument("courses/never"));
    QVERIFY(unknown);
    QCOMPARE(unknown->code(), errc::Unavailable);
    const std::optional<Failure> missingBefore = failureOf(m_backend->getDocument(QStringLiteral("courses/later")));
    QVERIFY(missingBefore);
    QCOMPARE(missingBefore->code(), errc::Unavailable);

    // Writes still fail while the store is down.
    QVERIFY(failureOf(m_backend->updateDocument(profile, {{"grade", 4}})));

    // Signing out forgets the account's documents, on disk too.
    const QString file = DocumentCache::fileFor(m_cacheDir->path(), FirebaseEmulators::kProjectId, uid);
    // The file must be seen to exist first, or its absence after signing out would prove nothing.
    QTRY_VERIFY(QFile::exists(file));
    QCOMPARE(failureOf(m_backend->signOut()), std::nullopt);
    // The same read succeeded from the cache before signing out, with the store down then as now.
    QVERIFY(failureOf(m_backend->getDocument(profile)));
    QTRY_VERIFY(!QFile::exists(file));
}

QTEST_GUILESS_MAIN(TestFirebaseBackend)
#include "tst_firebase_backend.moc"
