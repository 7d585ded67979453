// The in-memory backend stands in for the real ones in every other test, so
// its own promises (order, timing controls, refusals) are checked here.
#include "support/memory_backend.h"
#include "support/test_support.h"

#include <QtTest>

#include <functional>

using namespace velnora;
using velnora::testing::MemoryBackend;

namespace {
QStringList ids(const QuerySnapshot &s)
{
    QStringList out;
    for (const auto &d : s.docs)
        out << d.id;
    return out;
}

// Waits for the future and returns the failure's code text. An empty string means there was no
// failure, so tests compare with QString() to expect success.
template <class T>
QString failureCode(const QFuture<T> &f)
{
    velnora::testing::waitFor(f);
    const auto failure = velnora::testing::failureOf(f);
    return failure ? failure->codeText() : QString();
}
}  // namespace

class TestMemoryBackend : public QObject {
    Q_OBJECT

private slots:
    void orderedWatchAndLaterChanges()
    {
        MemoryBackend b;
        b.putDocument("c/x/l/b", ValueMap{{"order", 1}});
        b.putDocument("c/x/l/a", ValueMap{{"order", 1}});
        b.putDocument("c/x/l/c", ValueMap{{"order", 0}});
        // Ordering by a field leaves out documents that lack it, so this one must not appear in
        // any snapshot.
        b.putDocument("c/x/l/none", ValueMap{{"title", "no order"}});
        b.putDocument("c/y/l/z", ValueMap{{"order", -1}});

        QList<QuerySnapshot> seen;
        Subscription s = b.watchCollection("c/x/l", OrderBy{"order"})
                             .listen(nullptr, [&](const QuerySnapshot &q) { seen << q; });
        // The first value comes through the event loop, so a caller can finish storing the
        // Subscription before its callback runs.
        QVERIFY(seen.isEmpty());  // never synchronously
        QTRY_COMPARE(seen.size(), 1);
        // c has order 0 and comes first. a and b tie at 1 and are sorted by id, although b was put
        // first.
        QCOMPARE(ids(seen[0]), (QStringList{"c", "a", "b"}));

        b.putDocument("c/y/l/z2", ValueMap{{"order", 5}});  // another collection
        b.putDocument("c/x/l/a", ValueMap{{"order", 1}});   // unchanged
        b.putDocument("c/x/l/c", ValueMap{{"order", 9}});
        QTRY_COMPARE(seen.size(), 2);
        // Only the last of the three puts may cause a snapshot. Had one of the other two done so,
        // seen[1] would still start with c. With order 9, c now comes last.
        QCOMPARE(ids(seen[1]), (QStringList{"a", "b", "c"}));

        s.cancel();
        QCOMPARE(b.activeWatchCount(), 0);
    }

    void holdAndFlush()
    {
        MemoryBackend b;
        b.setHoldWatchEvents(true);
        QList<DocumentSnapshot> seen;
        Subscription s = b.watchDocument("users/u1").listen(nullptr, [&](const DocumentSnapshot &d) { seen << d; });
        b.putDocument("users/u1", ValueMap{{"grade", 1}});
        QTest::qWait(10);
        QCOMPARE(seen.size(), 0);
        // One event is the state at the time of listening, a missing document, and the other is
        // the put. Holding keeps both instead of merging them into the latest.
        QCOMPARE(b.heldEventCount(), 2);
        b.flush();
        QTRY_COMPARE(seen.size(), 2);
        QVERIFY(!seen[0].exists);
        QVERIFY(seen[1].exists);
        QCOMPARE(seen[1].id, QStringLiteral("u1"));
    }

    void stallAndRelease()
    {
        MemoryBackend b;
        b.stall(MemoryBackend::Op::SetDocument);
        const QFuture<void> f = b.setDocument("users/u1", ValueMap{{"grade", 1}});
        QTest::qWait(10);
        QVERIFY(!f.isFinished());
        QCOMPARE(b.stalledCount(MemoryBackend::Op::SetDocument), 1);
        // A stalled write has not touched the store yet. It is applied on release, so a test can
        // look at the time in between.
        QVERIFY(!b.document("users/u1"));
        b.release(MemoryBackend::Op::SetDocument);
        QVERIFY(velnora::testing::waitFor(f));
        QCOMPARE(b.document("users/u1")->value("grade"), Value(1));
        QCOMPARE(b.writeCount(), 1);
    }

    void refusals()
    {
        MemoryBackend b;
        // An update needs an existing document, unlike setDocument, which creates one.
        QCOMPARE(failureCode(b.updateDocument("users/u1", ValueMap{{"grade", 1}})), errcText(errc::NotFound));
        // A document path alternates collection and id, so a single segment names a collection and
        // can't be written to.
        QCOMPARE(failureCode(b.setDocument("users", {})), errcText(errc::InvalidArgument));
        QCOMPARE(failureCode(b.setDocument("users/../x", {})), errcText(errc::InvalidArgument));

        b.requireSignIn("courses");
        // Nobody is signed in on a new backend, so the rule just set refuses the write.
        QCOMPARE(failureCode(b.setDocument("courses/c1", {})), errcText(errc::PermissionDenied));
        // Arms one failure for the next read only. The second read below succeeds, which also
        // shows that a missing document is not a failure.
        b.failNext(MemoryBackend::Op::GetDocument, Failure::backend(errc::Unavailable, "offline"));
        const auto get = b.getDocument("users/u1");
        QVERIFY(velnora::testing::waitFor(get));
        QCOMPARE(velnora::testing::failureOf(get)->code(), errc::Unavailable);
        QCOMPARE(failureCode(b.getDocument("users/u1")), QString());
    }

    void failedWatchEnds()
    {
        MemoryBackend b;
        int values = 0;
        QList<Failure> failures;
        Subscription s = b.watchCollection("courses").listen(
            nullptr, [&](const QuerySnapshot &) { ++values; }, [&](const Failure &f) { failures << f; });
        QTRY_COMPARE(values, 1);
        b.failWatches("courses", Failure::backend(errc::Unavailable, "gone"));
        // Put after the watch has failed: it would match the collection, but must not reach the
        // value callback any more.
        b.putDocument("courses/c1", {});
        QTRY_COMPARE(failures.size(), 1);
        // Gives a stray snapshot time to arrive. Without the wait, the count below could pass
        // before a wrong event was delivered.
        QTest::qWait(10);
        QCOMPARE(values, 1);
        // The failure ends the watch on its own; s was not cancelled.
        QCOMPARE(b.activeWatchCount(), 0);
    }

    void transactionGivesUpUnderContention()
    {
        MemoryBackend b;
        b.putDocument("users/u1", ValueMap{{"n", 0}});
        // Another writer lands before every commit.
        std::function<void()> interfere = [&] {
            // Raises n by 100 and then arms itself again, because a hook is used up by one
            // attempt. It is a std::function captured by reference so that it can name itself.
            b.putDocument("users/u1", ValueMap{{"n", b.document("users/u1")->value("n").toInteger() + 100}});
            b.interfereWithNextTransaction("users/u1", interfere);
        };
        b.interfereWithNextTransaction("users/u1", interfere);
        const QFuture<void> f = b.runTransaction("users/u1", [](const DocumentSnapshot &d) {
            return std::optional<ValueMap>(ValueMap{{"n", d.data.value("n").toInteger() + 1}});
        });
        QCOMPARE(failureCode(f), errcText(errc::Aborted));
        // A transaction is tried again after each conflict, but not without end: at the limit it
        // gives up with Aborted.
        QCOMPARE(b.transactionAttempts(), MemoryBackend::kMaxTransactionAttempts);
        // putDocument is a test's own access and is not counted, so zero means that no attempt of
        // the transaction was committed.
        QCOMPARE(b.writeCount(), 0);
    }

    // A transaction that may create its document makes a missing one of
    // exactly the fields returned; another writer creating it first is a
    // conflict, and the update runs again on what that writer left.
    void transactionCreatesWhatIsMissing()
    {
        MemoryBackend b;
        // The mode is the last parameter, so the deadline before it has to be spelled out. Forever
        // keeps time out of these checks.
        auto orCreate = [&b](const QString &path, TransactionUpdate update) {
            return b.runTransaction(path, std::move(update), QDeadlineTimer(QDeadlineTimer::Forever),
                                    TransactionMode::CreateIfMissing);
        };
        // Returns nullopt for an existing document, which ends the transaction successfully
        // without a write.
        const auto createOnly = [](const DocumentSnapshot &d) {
            return d.exists ? std::nullopt : std::optional<ValueMap>(ValueMap{{"b", 2}, {"a", 1}});
        };
        QCOMPARE(failureCode(orCreate("users/u1", createOnly)), QString());
        QCOMPARE(b.document("users/u1").value(), (ValueMap{{"b", 2}, {"a", 1}}));
        // The fields keep the order in which the update returned them, b before a, not a sorted
        // one.
        QCOMPARE(b.document("users/u1")->keys(), (QStringList{"b", "a"}));

        // Creates the document between the transaction's read and its commit, so the first attempt
        // works from a document that is no longer missing.
        b.interfereWithNextTransaction("users/u2", [&b] { b.putDocument("users/u2", ValueMap{{"theirs", 1}}); });
        b.resetCounters();
        QCOMPARE(failureCode(orCreate("users/u2", createOnly)), QString());
        // The first attempt saw no document and ran into the conflict. The second saw the other
        // writer's and chose to write nothing, hence no counted write.
        QCOMPARE(b.transactionAttempts(), 2);
        QCOMPARE(b.writeCount(), 0);
        QCOMPARE(b.document("users/u2").value(), (ValueMap{{"theirs", 1}}));

        // Without the mode a missing document is still not created.
        const auto always = [](const DocumentSnapshot &) { return std::optional<ValueMap>(ValueMap{{"a", 1}}); };
        QCOMPARE(failureCode(b.runTransaction("users/u3", always)), errcText(errc::NotFound));
        QVERIFY(!b.document("users/u3"));
    }

    void accountsAndSignInStream()
    {
        MemoryBackend b;
        QList<OptionalAccount> seen;
        Subscription s = b.authStateChanges().listen(nullptr, [&](const OptionalAccount &a) { seen << a; });
        QTRY_COMPARE(seen.size(), 1);
        // The stream opens with the present state, here an empty account because nobody has signed
        // in.
        QVERIFY(!seen[0]);

        const auto created = b.createUserWithEmailAndPassword("Ali@Velnora.com", "secret1");
        QVERIFY(velnora::testing::waitFor(created));
        QCOMPARE(created.result()->email, QStringLiteral("Ali@Velnora.com"));
        // Creating an account also signs it in, which is the second value.
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen[1]->uid, created.result()->uid);

        QCOMPARE(failureCode(b.signOut()), QString());
        // Addresses match regardless of case, while the account keeps the spelling it was created
        // with.
        QCOMPARE(failureCode(b.signInWithEmailAndPassword("ali@velnora.com", "secret1")), QString());
        QCOMPARE(failureCode(b.signInWithEmailAndPassword("ali@velnora.com", "other1")),
                 errcText(errc::InvalidLoginCredentials));
        // The four values are signed out, created, signed out again and signed in. The refused
        // attempt adds none and leaves the current account in place.
        QTRY_COMPARE(seen.size(), 4);
        QCOMPARE(b.currentAccount()->uid, created.result()->uid);
    }
};

QTEST_GUILESS_MAIN(TestMemoryBackend)
#include "tst_memory_backend.moc"
