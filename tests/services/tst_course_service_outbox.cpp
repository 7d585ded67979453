// Finished lessons that the store could not take: kept in the account's
// outbox file, written once the store answers again, in order, at the next
// sign-in too; dropped only once written or refused for good.

#include "services/course_service.h"
#include "support/log_capture.h"
#include "support/memory_backend.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace velnora;
using velnora::testing::LogCapture;
using velnora::testing::MemoryBackend;
using velnora::testing::waitFor;

namespace {

const QString kEmail = QStringLiteral("ali@velnora.com");
const QString kOtherEmail = QStringLiteral("veli@velnora.com");
const QString kPassword = QStringLiteral("secret1");

ValueList ids(std::initializer_list<const char *> list)
{
    ValueList out;
    for (const char *id : list)
        out << Value(id);
    return out;
}

PendingCompletion lesson(const char *id, qint64 total = 4)
{
    return PendingCompletion{QStringLiteral("c1"), QString::fromLatin1(id), total};
}

mode_t modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

Failure unavailable()
{
    return Failure::backend(errc::Unavailable, QStringLiteral("The service is currently unavailable."));
}

}  // namespace

class TestCourseServiceOutbox : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<MemoryBackend> backend;
    std::unique_ptr<CourseService> service;
    QString uid;
    QString otherUid;

    QString profilePath(const QString &id) const { return QStringLiteral("users/") + id; }
    QString outboxFile(const QString &id) const
    {
        return QDir(m_dir.path()).filePath(CompletionOutbox::fileNameFor(id));
    }

    // A service for this run of the app, with the outbox and short retries.
    std::unique_ptr<CourseService> makeService()
    {
        auto s = std::make_unique<CourseService>(backend.get());
        s->setOutboxDirectory(m_dir.path());
        s->setRetryDelays(20, 200);
        return s;
    }

    bool signIn(const QString &email)
    {
        return !velnora::testing::failureOf(backend->signInWithEmailAndPassword(email, kPassword));
    }

    ValueList completedInProfile(const QString &id) const
    {
        return backend->document(profilePath(id)).value().value("completedLessons").toMap().value("c1").toList();
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        backend = std::make_unique<MemoryBackend>();
        uid = backend->addAccount(kEmail, kPassword);
        otherUid = backend->addAccount(kOtherEmail, kPassword);
        backend->putDocument(profilePath(uid), {});
        backend->putDocument(profilePath(otherUid), {});
        QVERIFY(signIn(kEmail));
        service = makeService();
    }

    void cleanup()
    {
        service.reset();
        backend.reset();
        for (const QString &name : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(QDir(m_dir.path()).filePath(name));
        QDir(m_dir.filePath(QStringLiteral("set-aside"))).removeRecursively();
    }

    void unreachableStoreKeepsTheCompletion_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("unavailable") << QStringLiteral("UNAVAILABLE");
        QTest::newRow("deadline exceeded") << QStringLiteral("DEADLINE_EXCEEDED");
        QTest::newRow("no network") << QStringLiteral("NETWORK_ERROR");
        QTest::newRow("kept conflicting") << QStringLiteral("ABORTED");
        QTest::newRow("internal") << QStringLiteral("INTERNAL");
    }
    void unreachableStoreKeepsTheCompletion()
    {
        QFETCH(QString, code);
        backend->failAlways(MemoryBackend::Op::Transaction, Failure::backend(code, QStringLiteral("no answer")));
        LogCapture log;

        // The caller sees a normal completion; the failure is logged once.
        const QFuture<void> f = service->markLessonAsCompleted("c1", "l1", 4);
        QVERIFY(waitFor(f));
        QVERIFY(!velnora::testing::failureOf(f));
        QCOMPARE(log.ownMessages(), QStringList{QStringLiteral("Hata: [%1] no answer").arg(code)});

        // Kept, in a file the user alone reads.
        QCOMPARE(service->pendingCompletions(uid), QList<PendingCompletion>{lesson("l1")});
        QVERIFY(QFile::exists(outboxFile(uid)));
        QCOMPARE(modeOf(outboxFile(uid)), mode_t(0600));
        QCOMPARE(CompletionOutbox(m_dir.path(), uid).entries(), QList<PendingCompletion>{lesson("l1")});
        // Retries go on meanwhile, quietly.
        QTRY_VERIFY(backend->calls(MemoryBackend::Op::Transaction) >= 3);
        QCOMPARE(backend->writeCount(), 0);

        // The store answers again: written, and the outbox is empty.
        backend->failAlways(MemoryBackend::Op::Transaction, std::nullopt);
        QTRY_COMPARE(completedInProfile(uid), ids({"l1"}));
        QTRY_VERIFY(service->pendingCompletions(uid).isEmpty());
        QVERIFY(!QFile::exists(outboxFile(uid)));
        QCOMPARE(backend->document(profilePath(uid)).value().value("courseProgress").toMap().value("c1"), Value(25.0));
        QCOMPARE(log.ownMessages().size(), 1);
    }

    void refusalForGoodDropsIt_data()
    {
        QTest::addColumn<bool>("typeFailure");
        QTest::addColumn<QString>("code");
        QTest::newRow("invalid argument") << false << QStringLiteral("INVALID_ARGUMENT");
        QTest::newRow("not found") << false << QStringLiteral("NOT_FOUND");
        QTest::newRow("value of the wrong kind") << true << QString();
    }
    void refusalForGoodDropsIt()
    {
        QFETCH(bool, typeFailure);
        QFETCH(QString, code);
        if (typeFailure)
            backend->putDocument(profilePath(uid), ValueMap{{"completedLessons", ids({"l9"})}});
        else
            backend->failNext(MemoryBackend::Op::Transaction, Failure::backend(code, QStringLiteral("refused")));
        LogCapture log;

        QVERIFY(waitFor(service->markLessonAsCompleted("c1", "l1", 4)));
        QCOMPARE(log.ownMessages().size(), 1);
        QVERIFY(log.ownMessages().constFirst().startsWith(QStringLiteral("Hata: ")));
        QVERIFY(service->pendingCompletions(uid).isEmpty());
        QVERIFY(!service->retryScheduled());
        QVERIFY(!QFile::exists(outboxFile(uid)));
    }

    void orderIsKept()
    {
        backend->failAlways(MemoryBackend::Op::Transaction, unavailable());
        for (const char *id : {"l1", "l2", "l3"})
            QVERIFY(waitFor(service->markLessonAsCompleted("c1", id, 4)));
        QCOMPARE(service->pendingCompletions(uid), (QList<PendingCompletion>{lesson("l1"), lesson("l2"), lesson("l3")}));

        // Held back until the store answers, the replay goes in order, and a
        // lesson finished meanwhile goes after the ones that wait.
        backend->stall(MemoryBackend::Op::Transaction);
        backend->failAlways(MemoryBackend::Op::Transaction, std::nullopt);
        QTRY_VERIFY(backend->stalledCount(MemoryBackend::Op::Transaction) >= 1);
        const QFuture<void> fourth = service->markLessonAsCompleted("c1", "l4", 4);
        QCOMPARE(service->pendingCompletions(uid),
                 (QList<PendingCompletion>{lesson("l1"), lesson("l2"), lesson("l3"), lesson("l4")}));
        backend->release(MemoryBackend::Op::Transaction);

        QVERIFY(waitFor(fourth));
        QTRY_VERIFY(service->pendingCompletions(uid).isEmpty());
        QCOMPARE(completedInProfile(uid), ids({"l1", "l2", "l3", "l4"}));
        QCOMPARE(backend->document(profilePath(uid)).value().value("courseProgress").toMap().value("c1"), Value(100.0));
        QVERIFY(!QFile::exists(outboxFile(uid)));
    }

    // Another client keeps changing the profile between every read and
    // commit for a while. Each write gives up once its conflict budget
    // (short here) is used up: the completion waits in the outbox with a line
    // in the log, and those finished after it queue behind it without
    // waiting for it. Once the profile is left alone, all of them land, in
    // order.
    void conflictsThatGoOnHoldUpNothing()
    {
        service->setConflictBudget(100);
        bool busy = true;
        const QString path = profilePath(uid);
        std::function<void()> interfere = [&] {
            if (!busy)
                return;
            ValueMap profile = backend->document(path).value();
            profile.insert("touched", profile.value("touched").toInteger() + 1);
            backend->putDocument(path, profile);
            backend->interfereWithNextTransaction(path, interfere);
        };
        backend->interfereWithNextTransaction(path, interfere);
        LogCapture log;
        const QString gaveUp = QStringLiteral("Hata: [ABORTED] Transaction failed: too much contention");

        QVERIFY(waitFor(service->markLessonAsCompleted("c1", "l1", 4)));
        QCOMPARE(service->pendingCompletions(uid), QList<PendingCompletion>{lesson("l1")});
        QCOMPARE(log.ownMessages(), QStringList{gaveUp});

        // Those after it queue behind it; their callers wait for one pass,
        // which gives up on the first one and says so.
        QVERIFY(waitFor(service->markLessonAsCompleted("c1", "l2", 4)));
        QVERIFY(waitFor(service->markLessonAsCompleted("c1", "l3", 4)));
        QCOMPARE(service->pendingCompletions(uid), (QList<PendingCompletion>{lesson("l1"), lesson("l2"), lesson("l3")}));
        QVERIFY(log.ownMessages().size() >= 3);
        QCOMPARE(log.ownMessages().filter(gaveUp).size(), log.ownMessages().size());
        QVERIFY(completedInProfile(uid).isEmpty());
        QCOMPARE(CompletionOutbox(m_dir.path(), uid).entries(),
                 (QList<PendingCompletion>{lesson("l1"), lesson("l2"), lesson("l3")}));

        // Left alone, the retries write all three, in order.
        busy = false;
        QTRY_VERIFY(service->pendingCompletions(uid).isEmpty());
        QCOMPARE(completedInProfile(uid), ids({"l1", "l2", "l3"}));
        QCOMPARE(backend->document(path).value().value("courseProgress").toMap().value("c1"), Value(75.0));
        QVERIFY(!QFile::exists(outboxFile(uid)));
    }

    void aRefusalInTheQueueDropsThatOneOnly()
    {
        backend->failAlways(MemoryBackend::Op::Transaction, unavailable());
        for (const char *id : {"l1", "l2"})
            QVERIFY(waitFor(service->markLessonAsCompleted("c1", id, 4)));
        LogCapture log;
        backend->failAlways(MemoryBackend::Op::Transaction, std::nullopt);
        backend->failNext(MemoryBackend::Op::Transaction,
                          Failure::backend(errc::InvalidArgument, QStringLiteral("Invalid document.")));
        QTRY_VERIFY(service->pendingCompletions(uid).isEmpty());
        QCOMPARE(completedInProfile(uid), ids({"l2"}));
        QCOMPARE(log.ownMessages(), QStringList{QStringLiteral("Hata: [INVALID_ARGUMENT] Invalid document.")});
    }

    // The access rules refuse the account's own profile: a fault of the
    // rules, not of the lesson. The completion is kept apart, holds up
    // nothing behind it, and is tried again at the next sign-in.
    void permissionRefusalIsSetAside_data()
    {
        QTest::addColumn<bool>("fromTheQueue");
        QTest::newRow("written at once") << false;
        QTest::newRow("written from the queue") << true;
    }
    void permissionRefusalIsSetAside()
    {
        QFETCH(bool, fromTheQueue);
        const Failure denied =
            Failure::backend(errc::PermissionDenied, QStringLiteral("Missing or insufficient permissions."));
        if (fromTheQueue) {
            backend->failAlways(MemoryBackend::Op::Transaction, unavailable());
            QVERIFY(waitFor(service->markLessonAsCompleted("c1", "l1", 4)));
            QCOMPARE(service->pendingCompletions(uid), QList<PendingCompletion>{lesson("l1")});
        }
        LogCapture log;
        backend->failAlways(MemoryBackend::Op::Transaction, denied);
        if (fromTheQueue)
            QVERIFY(waitFor(service->replayPending()));
        else
            QVERIFY(waitFor(service->markLessonAsCompleted("c1", "l1", 4)));
        QTRY_COMPARE(service->setAsideCompletions(uid), QList<PendingCompletion>{lesson("l1")});
        QVERIFY(service->pendingCompletions(uid).isEmpty());
        const QStringList lines = log.ownMessages();
        QVERIFY2(lines.size() == 2 && lines.at(0).startsWith(QStringLiteral("Hata: [PERMISSION_DENIED]"))
                     && lines.at(1).startsWith(QStringLiteral("Hata: c1 / l1 ")),
                 qPrintable(lines.join('\n')));

        // The next lesson is not held up by it.
        backend->failAlways(MemoryBackend::Op::Transaction, std::nullopt);
        QVERIFY(waitFor(service->markLessonAsCompleted("c1", "l2", 4)));
        QCOMPARE(completedInProfile(uid), ids({"l2"}));

        // Kept on file: a later run finds it, and the account's next sign-in
        // (with the rules mended) writes it.
        service = makeService();
        QCOMPARE(service->setAsideCompletions(uid), QList<PendingCompletion>{lesson("l1")});
        QVERIFY(waitFor(backend->signOut()));
        QVERIFY(signIn(kEmail));
        QTRY_COMPARE(completedInProfile(uid), ids({"l2", "l1"}));
        QTRY_VERIFY(service->setAsideCompletions(uid).isEmpty());
        QVERIFY(service->pendingCompletions(uid).isEmpty());
    }

    void refusalAfterSignOutIsKept()
    {
        // The store refuses profiles to nobody; the student signs out while
        // the write is under way.
        backend->requireSignIn(QStringLiteral("users"));
        backend->stall(MemoryBackend::Op::Transaction);
        service->markLessonAsCompleted("c1", "l1", 4);
        QTRY_COMPARE(backend->stalledCount(MemoryBackend::Op::Transaction), 1);
        QVERIFY(waitFor(backend->signOut()));
        backend->release(MemoryBackend::Op::Transaction);

        // The refusal was about the sign-out, not the lesson: it waits.
        QTRY_COMPARE(service->pendingCompletions(uid), QList<PendingCompletion>{lesson("l1")});
        QVERIFY(completedInProfile(uid).isEmpty());
        QVERIFY(signIn(kEmail));
        QTRY_COMPARE(completedInProfile(uid), ids({"l1"}));
        QTRY_VERIFY(service->pendingCompletions(uid).isEmpty());
    }

    void replayedAtTheNextSignIn()
    {
        backend->failAlways(MemoryBackend::Op::Transaction, unavailable());
        QVERIFY(waitFor(service->markLessonAsCompleted("c1", "l1", 4)));
        QVERIFY(waitFor(service->markLessonAsCompleted("c1", "l2", 4)));
        // The run ends with both still waiting.
        service.reset();
        QVERIFY(waitFor(backend->signOut()));
        backend->failAlways(MemoryBackend::Op::Transaction, std::nullopt);
        QVERIFY(QFile::exists(outboxFile(uid)));

        // The next run: another student signs in first; that leaves the
        // first one's completions where they are.
        service = makeService();
        QVERIFY(signIn(kOtherEmail));
        QVERIFY(waitFor(service->markLessonAsCompleted("c1", "x1", 4)));
        QCOMPARE(completedInProfile(otherUid), ids({"x1"}));
        QVERIFY(QFile::exists(outboxFile(uid)));
        QVERIFY(completedInProfile(uid).isEmpty());

        // The first student signs in again: written, in order.
        QVERIFY(waitFor(backend->signOut()));
        QVERIFY(signIn(kEmail));
        QTRY_COMPARE(completedInProfile(uid), ids({"l1", "l2"}));
        QTRY_VERIFY(!QFile::exists(outboxFile(uid)));
    }

    void writeUnderWayWhenTheRunEndsIsWrittenInTheNext()
    {
        backend->stall(MemoryBackend::Op::Transaction);
        service->markLessonAsCompleted("c1", "l1", 4);
        QTRY_COMPARE(backend->stalledCount(MemoryBackend::Op::Transaction), 1);
        // The window closes while the store has not answered yet.
        service.reset();
        QVERIFY(QFile::exists(outboxFile(uid)));

        // The next run writes it at sign-in; the old run's write never
        // comes back to anyone.
        service = makeService();
        QTRY_COMPARE(backend->stalledCount(MemoryBackend::Op::Transaction), 2);
        QCOMPARE(service->pendingCompletions(uid), QList<PendingCompletion>{lesson("l1")});
        backend->release(MemoryBackend::Op::Transaction);
        QTRY_VERIFY(service->pendingCompletions(uid).isEmpty());
        QCOMPARE(completedInProfile(uid), ids({"l1"}));
        QVERIFY(!QFile::exists(outboxFile(uid)));
    }

    void lessonRecordedMeanwhileIsNotWrittenAgain()
    {
        backend->failAlways(MemoryBackend::Op::Transaction, unavailable());
        QVERIFY(waitFor(service->markLessonAsCompleted("c1", "l1", 4)));
        // Another client of the account recorded it meanwhile.
        backend->putDocument(profilePath(uid), ValueMap{{"completedLessons", ValueMap{{"c1", ids({"l1"})}}},
                                                        {"courseProgress", ValueMap{{"c1", 25.0}}},
                                                        {"isStarted", ValueMap{{"c1", true}}}});
        backend->resetCounters();
        backend->failAlways(MemoryBackend::Op::Transaction, std::nullopt);
        QTRY_VERIFY(service->pendingCompletions(uid).isEmpty());
        QVERIFY(backend->transactionAttempts() >= 1);
        QCOMPARE(backend->writeCount(), 0);
        QCOMPARE(completedInProfile(uid), ids({"l1"}));
    }

    void foreignOutboxFileIsReportedAndSetAside()
    {
        service.reset();
        QFile file(outboxFile(uid));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"format\":1,\"completions\":[{\"course");
        file.close();

        LogCapture log;
        service = makeService();
        QTRY_COMPARE(log.ownMessages().size(), 1);
        QVERIFY2(log.ownMessages().constFirst().startsWith(QStringLiteral("Hata: ")),
                 qPrintable(log.ownMessages().constFirst()));
        QVERIFY(!QFile::exists(outboxFile(uid)));
        QCOMPARE(QDir(m_dir.path()).entryList({CompletionOutbox::fileNameFor(uid) + QStringLiteral(".corrupt-*")}).size(), 1);

        // The service goes on: completions are written, and kept when they
        // cannot be.
        QVERIFY(waitFor(service->markLessonAsCompleted("c1", "l1", 4)));
        QCOMPARE(completedInProfile(uid), ids({"l1"}));
        backend->failAlways(MemoryBackend::Op::Transaction, unavailable());
        QVERIFY(waitFor(service->markLessonAsCompleted("c1", "l2", 4)));
        QCOMPARE(CompletionOutbox(m_dir.path(), uid).entries(), QList<PendingCompletion>{lesson("l2")});
    }

    void withoutAnOutboxNothingIsKept()
    {
        service = std::make_unique<CourseService>(backend.get());
        backend->failNext(MemoryBackend::Op::Transaction, unavailable());
        QVERIFY(waitFor(service->markLessonAsCompleted("c1", "l1", 4)));
        QVERIFY(service->pendingCompletions(uid).isEmpty());
        QVERIFY(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCourseServiceOutbox)
#include "tst_course_service_outbox.moc"
