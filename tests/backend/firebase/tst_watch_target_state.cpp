// WatchTargetState beyond the conformance cases: reconnecting, listening
// again from scratch, removal causes, and the orders it serves.
#include "backend/firebase/watch_target_state.h"

#include "core/failure.h"
#include "backend/firebase/firestore_value_codec.h"

#include <google/protobuf/util/json_util.h>

#include <QTest>

using namespace velnora;
using namespace velnora::firebase;
namespace v1 = google::firestore::v1;

namespace {

// The JSON messages below spell this id out as 7, and 8 stands for some other target, so a new
// value here must be changed there too.
constexpr int kTarget = 7;
// Ends in a slash, so appending an id gives a full resource name. Paths in snapshots start after
// "documents/": this root plus "c1" is expected back as "courses/c1".
const std::string kRoot = "projects/p/databases/(default)/documents/courses/";

// Parse errors stop the whole run, since a message that was only half read would make the test
// using it pass or fail for the wrong reason.
v1::ListenResponse fromJson(const std::string &json)
{
    v1::ListenResponse response;
    const auto status = google::protobuf::util::JsonStringToMessage(json, &response);
    if (!status.ok())
        qFatal("bad test JSON %s: %s", json.c_str(), status.ToString().c_str());
    return response;
}

// The update time acts as the document's version. Sending the same order and updateSecond again
// describes an unchanged document, which the fresh listen tests rely on.
v1::ListenResponse changed(const std::string &id, int order, int updateSecond, int target = kTarget)
{
    v1::ListenResponse r;
    v1::Document *doc = r.mutable_document_change()->mutable_document();
    doc->set_name(kRoot + id);
    (*doc->mutable_fields())["order"] = toProtoValue(Value(order));
    doc->mutable_update_time()->set_seconds(updateSecond);
    r.mutable_document_change()->add_target_ids(target);
    return r;
}

// Carries the name alone, without target ids. The document leaves the snapshot only once a
// consistent message follows.
v1::ListenResponse deleted(const std::string &id)
{
    v1::ListenResponse r;
    r.mutable_document_delete()->set_document(kRoot + id);
    return r;
}

// Marks the target as current, which alone makes no snapshot: a read time must still arrive. The
// token given here is held back until then as well.
v1::ListenResponse current(const std::string &token = {})
{
    v1::ListenResponse r;
    r.mutable_target_change()->set_target_change_type(v1::TargetChange::CURRENT);
    r.mutable_target_change()->add_target_ids(kTarget);
    r.mutable_target_change()->set_resume_token(token);
    return r;
}

// The stream's consistent state at readSecond.
v1::ListenResponse consistent(int readSecond, const std::string &token = {})
{
    v1::ListenResponse r;
    // No target ids are added and the change type keeps its default, NO_CHANGE. In the listen
    // protocol an empty list means all targets of the stream, so this message also concerns
    // kTarget.
    r.mutable_target_change()->mutable_read_time()->set_seconds(readSecond);
    r.mutable_target_change()->set_resume_token(token);
    return r;
}

// The count is the number of documents the server holds to match the target. The state compares it
// with its own to notice that it has missed something.
v1::ListenResponse filter(int count)
{
    v1::ListenResponse r;
    r.mutable_filter()->set_target_id(kTarget);
    r.mutable_filter()->set_count(count);
    return r;
}

// Keeps the order of the documents, so comparing the result checks the sorting as well as the
// membership.
QStringList ids(const std::vector<DocumentPtr> &docs)
{
    QStringList out;
    for (const DocumentPtr &d : docs)
        out << documentSnapshotFrom(*d).id;
    return out;
}

// Changes as "kind id old new", e.g. "REMOVED c1 0 -1".
QStringList changes(const WatchSnapshot &snapshot)
{
    QStringList out;
    for (const WatchChange &c : snapshot.changes) {
        const char *kind = c.kind == WatchChange::Kind::Added ? "ADDED"
                           : c.kind == WatchChange::Kind::Removed ? "REMOVED" : "MODIFIED";
        out << QStringLiteral("%1 %2 %3 %4").arg(kind, documentSnapshotFrom(*c.document).id).arg(c.oldIndex).arg(c.newIndex);
    }
    return out;
}

// A state that has made one snapshot of c1 (order 1) and c2 (order 2) at
// second 10, with resume token "t10".
WatchTargetState listeningToTwo()
{
    // Both documents must come before the consistent message, which closes the batch. The target
    // must also be current by then, or no snapshot is made and the helper aborts.
    WatchTargetState state(kTarget, orderByField("order"));
    state.apply(changed("c1", 1, 1));
    state.apply(changed("c2", 2, 1));
    state.apply(current("t-current"));
    if (!state.apply(consistent(10, "t10")))
        qFatal("no first snapshot");
    return state;
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data only supplies the
// rows for its namesake. Each test builds its own state, so they may run in any order.
class TestWatchTargetState : public QObject {
    Q_OBJECT
private slots:
    void resumeTokenIsTheOneOfTheLastConsistentState();
    void reconnectKeepsTheSnapshotAndDropsUnconfirmedChanges();
    void reconnectWithoutTokenStartsFromScratch();
    void filterMismatchAsksForAFreshListen();
    void freshListenOnAnEmptiedStoreRemovesEverything();
    void freshListenReportsOnlyWhatDiffers();
    void removalCarriesItsCause();
    void removalCauseCodes_data();
    void removalCauseCodes();
    void otherTargetsAreIgnored();
    void singleDocumentTarget();
    void fieldOrderMixesIntegersAndReals();
    void resourceNameOrder_data();
    void resourceNameOrder();
};

void TestWatchTargetState::resumeTokenIsTheOneOfTheLastConsistentState()
{
    WatchTargetState state(kTarget, orderByName());
    state.apply(current("t1"));
    QCOMPARE(QString::fromStdString(state.resumeToken()), "");  // not yet consistent
    QVERIFY(state.apply(consistent(1)));
    QCOMPARE(QString::fromStdString(state.resumeToken()), "t1");

    state.apply(changed("c1", 1, 2));
    v1::ListenResponse tokenOnly = current("t2");
    // Turns the message into one that only brings a token: no longer CURRENT, and with no read
    // time, so it must not complete a snapshot.
    tokenOnly.mutable_target_change()->set_target_change_type(v1::TargetChange::NO_CHANGE);
    state.apply(tokenOnly);
    // If the token moved on to t2 now, a reconnect would resume after c1's change and c1 would be
    // lost.
    QCOMPARE(QString::fromStdString(state.resumeToken()), "t1");  // c1 is not in a snapshot yet
    // This message has an empty token of its own, so the t2 expected next can only be the one held
    // back earlier. An empty token must not wipe it.
    QVERIFY(state.apply(consistent(2)));
    QCOMPARE(QString::fromStdString(state.resumeToken()), "t2");
}

void TestWatchTargetState::reconnectKeepsTheSnapshotAndDropsUnconfirmedChanges()
{
    WatchTargetState state = listeningToTwo();
    state.apply(changed("c3", 3, 11));
    QVERIFY(state.apply(consistent(11, "t11")));
    QCOMPARE(QString::fromStdString(state.resumeToken()), "t11");
    state.apply(changed("c4", 4, 12));  // lost with the stream

    state.resumeAfterReconnect();
    // Being current belongs to the stream and has to be earned again, while the documents and the
    // token of the last snapshot outlive it.
    QVERIFY(!state.isCurrent());
    // c4 had not reached a snapshot. Resuming from t11 makes the server send it again, so keeping
    // it here would mix unconfirmed data into the state.
    QCOMPARE(ids(state.documents()), (QStringList{"c1", "c2", "c3"}));
    QCOMPARE(QString::fromStdString(state.resumeToken()), "t11");

    // The resumed stream: nothing changed since the token.
    QVERIFY(!state.apply(consistent(13)));  // not current yet
    state.apply(current("t13"));
    // Current and consistent, yet nothing differs from the kept documents, so there is no
    // snapshot. The token still advances, as the next check shows.
    QVERIFY(!state.apply(consistent(13)));
    QCOMPARE(QString::fromStdString(state.resumeToken()), "t13");

    // Then c1 changes.
    state.apply(changed("c1", 5, 14));
    const auto snapshot = state.apply(consistent(14));
    QVERIFY(snapshot);
    QCOMPARE(ids(snapshot->documents), (QStringList{"c2", "c3", "c1"}));
    // With order 5, c1 passes c2 (2) and c3 (3) and moves from index 0 to index 2. The move is
    // reported as one MODIFIED change, not as a removal and an addition.
    QCOMPARE(changes(*snapshot), QStringList{"MODIFIED c1 0 2"});
}

void TestWatchTargetState::reconnectWithoutTokenStartsFromScratch()
{
    WatchTargetState state(kTarget, orderByName());
    state.apply(changed("c1", 1, 1));
    state.apply(current());
    QVERIFY(state.apply(consistent(1)));
    // Neither message brought a token, so there is no point to resume from and the reconnect has
    // to fetch the whole result again.
    QVERIFY(state.resumeToken().empty());

    state.resumeAfterReconnect();
    // The new stream knows no c1 any more.
    state.apply(current());
    // The new stream sends its full result, here nothing. The old snapshot is still the base for
    // comparison, which is how c1 shows up as removed.
    const auto snapshot = state.apply(consistent(2));
    QVERIFY(snapshot);
    QCOMPARE(changes(*snapshot), QStringList{"REMOVED c1 0 -1"});
}

void TestWatchTargetState::filterMismatchAsksForAFreshListen()
{
    WatchTargetState state = listeningToTwo();
    state.apply(changed("c3", 3, 11));
    state.apply(filter(3));  // 2 held + 1 pending: agrees
    QVERIFY(!state.needsRelisten());
    // The state still counts 2 held and 1 pending, 3 in all, against 2 on the server. It can't
    // tell which document is surplus, so only a new listen can settle it.
    state.apply(filter(2));
    QVERIFY(state.needsRelisten());
    // The old stream's remaining messages change nothing.
    QVERIFY(!state.apply(consistent(12)));
    // c3 was pending when the mismatch was found and must not slip in through the consistent
    // message above.
    QCOMPARE(ids(state.documents()), (QStringList{"c1", "c2"}));

    state.restartFromScratch();
    QVERIFY(!state.needsRelisten());
    // A token left in place would make the next listen resume, and the server would then send only
    // later changes instead of the full result.
    QVERIFY(state.resumeToken().empty());
}

void TestWatchTargetState::freshListenOnAnEmptiedStoreRemovesEverything()
{
    WatchTargetState state = listeningToTwo();
    state.restartFromScratch();
    state.apply(current());
    // Second 1 lies before the first snapshot's second 10. After a restart from scratch the
    // earlier read time must not count against the message.
    const auto snapshot = state.apply(consistent(1));  // the restarted store's clock
    QVERIFY(snapshot);
    QVERIFY(snapshot->documents.empty());
    // Each index refers to the list as the changes before it left it: once c1 is gone from index
    // 0, c2 has moved up from 1 to 0.
    QCOMPARE(changes(*snapshot), (QStringList{"REMOVED c1 0 -1", "REMOVED c2 0 -1"}));
}

void TestWatchTargetState::freshListenReportsOnlyWhatDiffers()
{
    WatchTargetState state = listeningToTwo();
    state.restartFromScratch();
    state.apply(changed("c2", 2, 1));  // unchanged
    state.apply(current());
    auto snapshot = state.apply(consistent(20));
    QVERIFY(snapshot);
    // c2 slides from index 1 to 0 only because c1 went away, so it gets no change of its own.
    QCOMPARE(changes(*snapshot), QStringList{"REMOVED c1 0 -1"});

    // Once more with nothing different at all: no snapshot.
    state.restartFromScratch();
    state.apply(changed("c2", 2, 1));
    state.apply(current());
    QVERIFY(!state.apply(consistent(21)));
    QCOMPARE(ids(state.documents()), QStringList{"c2"});
}

// A removal ends the listen, so apply reports it by throwing a Failure that carries the server's
// code name and message.
void TestWatchTargetState::removalCarriesItsCause()
{
    WatchTargetState state(kTarget, orderByName());
    try {
        state.apply(fromJson(R"({"targetChange": {"targetChangeType": "REMOVE", "targetIds": [7],
            "cause": {"code": 7, "message": "Missing or insufficient permissions."}}})"));
        QFAIL("the removal was accepted");
    } catch (const Failure &f) {
        QCOMPARE(f.kind(), Failure::Kind::Backend);
        QCOMPARE(f.codeText(), "PERMISSION_DENIED");
        QCOMPARE(f.message(), "Missing or insufficient permissions.");
    }
    // A removal of another target of the stream is none of this one's business.
    WatchTargetState other(kTarget, orderByName());
    // Passes by not throwing: an exception escaping from here would fail the test.
    other.apply(fromJson(R"({"targetChange": {"targetChangeType": "REMOVE", "targetIds": [8]}})"));
}

void TestWatchTargetState::removalCauseCodes_data()
{
    QTest::addColumn<qint64>("code");  // of the cause, as the server sent it
    QTest::addColumn<QString>("name");

    // Code 0 means OK in gRPC and so names no error. A removal is still a failure, hence INTERNAL.
    QTest::newRow("none") << qint64(0) << "INTERNAL";
    // 16 is the highest code gRPC defines, and the rows with 17 and above must not read past the
    // names.
    QTest::newRow("unauthenticated") << qint64(16) << "UNAUTHENTICATED";
    QTest::newRow("past the last code") << qint64(17) << "UNKNOWN";
    QTest::newRow("far past the codes") << qint64(35) << "UNKNOWN";
    QTest::newRow("largest") << qint64(2147483647) << "UNKNOWN";
    // The code is a signed 32-bit field, so a value below zero can arrive and needs the same guard
    // as one that is too large.
    QTest::newRow("negative") << qint64(-1) << "UNKNOWN";
}

void TestWatchTargetState::removalCauseCodes()
{
    QFETCH(qint64, code);
    QFETCH(QString, name);

    WatchTargetState state(kTarget, orderByName());
    try {
        state.apply(fromJson(QStringLiteral(R"({"targetChange": {"targetChangeType": "REMOVE", "targetIds": [7],
            "cause": {"code": %1, "message": "Gone."}}})").arg(code).toStdString()));
        QFAIL("the removal was accepted");
    } catch (const Failure &f) {
        QCOMPARE(f.kind(), Failure::Kind::Backend);
        QCOMPARE(f.codeText(), name);
        // The server's message must survive even where its code has no name.
        QCOMPARE(f.message(), "Gone.");
    }
}

void TestWatchTargetState::otherTargetsAreIgnored()
{
    WatchTargetState state(kTarget, orderByName());
    // Sent for target 8. The empty snapshot at the end shows that the document was dropped, not
    // kept until the target became current.
    state.apply(changed("c1", 1, 1, kTarget + 1));
    state.apply(fromJson(R"({"targetChange": {"targetChangeType": "CURRENT", "targetIds": [8]}})"));
    QVERIFY(!state.isCurrent());
    state.apply(current());
    const auto snapshot = state.apply(consistent(1));
    QVERIFY(snapshot);
    QVERIFY(snapshot->documents.empty());
}

void TestWatchTargetState::singleDocumentTarget()
{
    WatchTargetState state(kTarget, orderByName());
    state.apply(current());
    // An empty first result is still news: without this snapshot a listener could not tell a
    // missing document from one still loading.
    auto snapshot = state.apply(consistent(1));
    QVERIFY(snapshot);  // the first snapshot even without the document
    QVERIFY(snapshot->documents.empty());
    QCOMPARE(singleDocumentSnapshot(*snapshot, "courses/c1"), missingDocumentSnapshot("courses/c1"));

    state.apply(changed("c1", 1, 2));
    snapshot = state.apply(consistent(2));
    QVERIFY(snapshot);
    QCOMPARE(ids(snapshot->documents), QStringList{"c1"});
    // The path is passed in because a snapshot without documents has no name to offer. The same
    // call serves both the missing and the existing case.
    const DocumentSnapshot c1 = singleDocumentSnapshot(*snapshot, "courses/c1");
    QVERIFY(c1.exists);
    QCOMPARE(c1.id, "c1");
    QCOMPARE(c1.data, (ValueMap{{"order", 1}}));

    state.apply(deleted("c1"));
    snapshot = state.apply(consistent(3));
    QVERIFY(snapshot);
    QVERIFY(snapshot->documents.empty());
    QCOMPARE(changes(*snapshot), QStringList{"REMOVED c1 0 -1"});
}

void TestWatchTargetState::fieldOrderMixesIntegersAndReals()
{
    WatchTargetState state(kTarget, orderByField("order"));
    auto withOrder = [](const std::string &id, const Value &order) {
        // The helper only takes whole numbers, so its order 0 is overwritten below with the value
        // under test.
        v1::ListenResponse r = changed(id, 0, 1);
        (*r.mutable_document_change()->mutable_document()->mutable_fields())["order"] = toProtoValue(order);
        return r;
    };
    state.apply(withOrder("b", 2));
    state.apply(withOrder("a", 2.0));  // equal to 2: the id decides
    state.apply(withOrder("c", 1.5));
    state.apply(withOrder("d", 10));  // not "10" < "2" as text
    state.apply(withOrder("e", -1));
    state.apply(current());
    const auto snapshot = state.apply(consistent(1));
    QVERIFY(snapshot);
    // By value: -1, 1.5, then 2.0 and 2 as equals, then 10. The tie between a and b falls to the
    // id, although b arrived first.
    QCOMPARE(ids(snapshot->documents), (QStringList{"e", "c", "a", "b", "d"}));
    const QuerySnapshot query = querySnapshotFrom(*snapshot);
    QCOMPARE(query.docs.size(), 5);
    QCOMPARE(query.docs[1].path, "courses/c");
    // The real number comes back as 1.5 with its type kept, after going through the protobuf value
    // and back.
    QCOMPARE(query.docs[1].data, (ValueMap{{"order", 1.5}}));
}

void TestWatchTargetState::resourceNameOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("by id") << "C/d1" << "C/d2" << -1;
    QTest::newRow("same") << "C/d1" << "C/d1" << 0;
    // Z is byte 0x5A and a is 0x61, while many locales would sort a first.
    QTest::newRow("bytes, not locale") << "C/Z" << "C/a" << -1;
    QTest::newRow("non-ASCII after ASCII") << "C/ç" << "C/z" << 1;
    QTest::newRow("digits as text") << "C/10" << "C/9" << -1;
    QTest::newRow("parent before child") << "C/d1" << "C/d1/L/x" << -1;
    // Names are compared segment by segment. As plain bytes "-" (0x2D) sorts before "/" (0x2F) and
    // would put a-b first, but the segment a is a prefix of a-b and so comes before it.
    QTest::newRow("segment before longer segment") << "C/a/L/x" << "C/a-b" << -1;
}

void TestWatchTargetState::resourceNameOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    QCOMPARE(compareResourceNames(a.toStdString(), b.toStdString()), expected);
    // Swapping the names must flip the sign. The exact values -1, 0 and 1 are part of what is
    // checked, not just the sign.
    QCOMPARE(compareResourceNames(b.toStdString(), a.toStdString()), -expected);
}

QTEST_GUILESS_MAIN(TestWatchTargetState)
#include "tst_watch_target_state.moc"
