/*
 * Drives CourseService against a MemoryBackend, so that completed lessons and the course and
 * lesson streams can be checked without a network. Before every test, init builds both and signs
 * in one account, but leaves its profile document for the test to create. Completion tests seed
 * that document, call markLessonAsCompleted, then look at the stored result, the backend's
 * counters and the captured log, because a failure there ends up in the log and not in the future.
 * Stream tests collect events in a Recorder, where a failure is an event like any other, and
 * change documents to trigger further ones.
 */
#include "services/course_service.h"
#include "support/log_capture.h"
#include "support/memory_backend.h"
#include "support/test_support.h"

#include <QtTest>

using namespace velnora;
using velnora::testing::LogCapture;
using velnora::testing::MemoryBackend;

// Makes ValueMap known to Qt's meta-type system, which addColumn and QFETCH rely on. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(velnora::ValueMap)

namespace {
// Holds only while the backend names its first account uid1; init checks that before each test.
const QString kProfile = QStringLiteral("users/uid1");

// Keeps the given order, which matters because the tests compare whole lists.
ValueList ids(std::initializer_list<const char *> list)
{
    ValueList out;
    for (const char *id : list)
        out << Value(id);
    return out;
}

// The events a stream delivered: values or failure texts.
template <class T>
struct Recorder {
    QList<T> values;
    QList<Failure> failures;
    // Declared last, so it is destroyed before the two lists that the callbacks append to.
    Subscription subscription;
    void listen(const Stream<T> &stream)
    {
        // Both callbacks capture this recorder's address, so it must not be copied or moved once
        // it listens.
        subscription = stream.listen(
            nullptr, [this](const T &v) { values << v; }, [this](const Failure &f) { failures << f; });
    }
    // Counts failures too, so a wait for the next event also ends on an unexpected failure instead
    // of timing out. One failure followed by one list gives 2.
    int events() const { return int(values.size() + failures.size()); }
};

// Leaves the lessons in the order they came, so comparing the titles also checks the sorting.
QStringList titles(const QList<VideoModel> &lessons)
{
    QStringList out;
    for (const auto &l : lessons)
        out << l.title;
    return out;
}
}  // namespace

// QtTest runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows; init and cleanup run around every row.
class TestCourseService : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        backend = std::make_unique<MemoryBackend>();
        service = std::make_unique<CourseService>(backend.get());
        backend->addAccount(QStringLiteral("ali@velnora.com"), QStringLiteral("secret1"));
        QVERIFY(velnora::testing::waitFor(
            backend->signInWithEmailAndPassword(QStringLiteral("ali@velnora.com"), QStringLiteral("secret1"))));
        // kProfile is built on this id, so a different one would make the tests seed a profile
        // that is not the signed-in user's.
        QCOMPARE(service->currentUserId(), std::optional<QString>(QStringLiteral("uid1")));
    }
    void cleanup()
    {
        // The service was given a plain pointer to the backend, so it has to go first.
        service.reset();
        backend.reset();
    }

    // Here "stored" is the profile before the call, while "lessons" and "progress" are what course
    // c1 should hold afterwards. The lesson being completed is l1 in every row.
    void progress_data()
    {
        QTest::addColumn<ValueMap>("stored");
        QTest::addColumn<qint64>("totalLessons");
        QTest::addColumn<ValueList>("lessons");
        QTest::addColumn<double>("progress");

        // Entries of another course, which the update of c1 has to carry over unchanged.
        const ValueMap others{
            {"completedLessons", ValueMap{{"c2", ids({"x1", "x2"})}}},
            {"courseProgress", ValueMap{{"c2", 50.0}}},
            {"isStarted", ValueMap{{"c2", true}}},
        };
        QTest::newRow("first of four") << others << qint64(4) << ids({"l1"}) << 25.0;
        // The expected value uses the same order of operations, since 100.0 / 3.0 may differ in
        // the last bit and the comparison is exact.
        QTest::newRow("one of three is the quotient times 100")
            << ValueMap{} << qint64(3) << ids({"l1"}) << 1.0 / 3.0 * 100.0;
        // There is nothing to divide by, yet the lesson is still recorded and the course marked as
        // started.
        QTest::newRow("no lessons known records with 0")
            << ValueMap{} << qint64(0) << ids({"l1"}) << 0.0;
        // Without the lower limit, 1 / -2 * 100 would store -50.
        QTest::newRow("negative count gives 0") << ValueMap{} << qint64(-2) << ids({"l1"}) << 0.0;
        // Ids already in the list are counted even if the course has shrunk: with l1 there are 3
        // of 2, which is 150 before the cap.
        QTest::newRow("old ids count, capped at 100")
            << ValueMap{{"completedLessons", ValueMap{{"c1", ids({"gone1", "gone2"})}}}} << qint64(2)
            << ids({"gone1", "gone2", "l1"}) << 100.0;
        // The keys are present but hold null, which is a different case from the missing keys of
        // the rows with an empty map.
        QTest::newRow("null maps count as empty")
            << ValueMap{{"completedLessons", Value()}, {"courseProgress", Value()}, {"isStarted", Value()}}
            << qint64(4) << ids({"l1"}) << 25.0;
        QTest::newRow("null course entry counts as empty")
            << ValueMap{{"completedLessons", ValueMap{{"c1", Value()}}}} << qint64(2) << ids({"l1"}) << 50.0;
    }
    void progress()
    {
        QFETCH(ValueMap, stored);
        QFETCH(qint64, totalLessons);
        QFETCH(ValueList, lessons);
        QFETCH(double, progress);

        ValueMap profile = stored;
        // A field the update has no business with; it is checked afterwards to show that the
        // profile is not replaced as a whole.
        profile.insert("username", "ali");
        backend->putDocument(kProfile, profile);
        LogCapture log;

        QVERIFY(velnora::testing::waitFor(service->markLessonAsCompleted("c1", "l1", totalLessons)));

        // The counters are not reset after seeding, so this relies on putDocument not counting as
        // a write.
        QCOMPARE(backend->writeCount(), 1);
        QCOMPARE(backend->lastWritePath(), kProfile);
        // One update of exactly the three maps, in this order.
        QCOMPARE(backend->lastWrite().keys(), (QStringList{"completedLessons", "courseProgress", "isStarted"}));

        const ValueMap doc = backend->document(kProfile).value();
        QCOMPARE(doc.value("username"), Value("ali"));
        QCOMPARE(doc.value("completedLessons").toMap().value("c1"), Value(lessons));
        const Value stored_progress = doc.value("courseProgress").toMap().value("c1");
        // Whole percentages such as 25 or 0 must be stored as reals too, not as integers.
        QVERIFY(stored_progress.isDouble());
        // Exactly (QCOMPARE on reals would allow a rounding difference).
        QVERIFY2(stored_progress.toDouble() == progress,
                 qPrintable(QString::number(stored_progress.toDouble(), 'g', 17)));
        QCOMPARE(doc.value("isStarted").toMap().value("c1"), Value(true));

        // Every other course goes back as it was.
        const ValueMap before = stored.value("completedLessons").toMap();
        for (const auto &[course, value] : before)
            if (course != "c1")
                QCOMPARE(doc.value("completedLessons").toMap().value(course), value);
        // Unlike the loop above, this one does not skip c1, because no row stores c1 in these two
        // maps. A row that did would be compared with its old value here.
        for (const char *key : {"courseProgress", "isStarted"})
            for (const auto &[course, value] : stored.value(key).toMap())
                QCOMPARE(doc.value(key).toMap().value(course), value);
        QVERIFY(log.ownMessages().isEmpty());
    }

    void nothingToDo_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("profileExists");
        // The profile exists in this row, so the absence of a write is due to the sign-out and not
        // to a missing document.
        QTest::newRow("nobody signed in") << false << true;
        QTest::newRow("no profile") << true << false;
        QTest::newRow("lesson already recorded, count changed") << true << true;
    }
    void nothingToDo()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, profileExists);
        if (profileExists)
            backend->putDocument(kProfile, ValueMap{{"completedLessons", ValueMap{{"c1", ids({"l1"})}}},
                                                    {"courseProgress", ValueMap{{"c1", 50.0}}}});
        if (!signedIn)
            QVERIFY(velnora::testing::waitFor(backend->signOut()));
        // Clears whatever the setup and the sign-out counted, so that the read count below belongs
        // to the call alone.
        backend->resetCounters();
        LogCapture log;

        // For the recorded lesson, working the progress out again would give 1 / 7 * 100, about
        // 14.3; the stored 50 has to stay.
        const QFuture<void> f = service->markLessonAsCompleted("c1", "l1", 7);
        QVERIFY(velnora::testing::waitFor(f));
        QVERIFY(!velnora::testing::failureOf(f));
        QCOMPARE(backend->writeCount(), 0);
        // Without a user the call must end before any read. The other rows have to read the
        // profile to find out that there is nothing to do.
        if (!signedIn)
            QCOMPARE(backend->readCount(), 0);
        QVERIFY(log.ownMessages().isEmpty());
        if (profileExists)
            QCOMPARE(backend->document(kProfile)->value("courseProgress").toMap().value("c1"), Value(50.0));
    }

    // Each row breaks one map only, to show that a wrong kind in any of the three stops the whole
    // update.
    void wrongKindLogsOnce_data()
    {
        QTest::addColumn<ValueMap>("stored");
        QTest::newRow("course entry is text") << ValueMap{{"completedLessons", ValueMap{{"c1", "l1"}}}};
        QTest::newRow("completedLessons is a list") << ValueMap{{"completedLessons", ids({"l1"})}};
        QTest::newRow("courseProgress is text") << ValueMap{{"courseProgress", "full"}};
        QTest::newRow("isStarted is a number") << ValueMap{{"isStarted", 1}};
    }
    void wrongKindLogsOnce()
    {
        QFETCH(ValueMap, stored);
        backend->putDocument(kProfile, stored);
        LogCapture log;

        // No row contains l2, so the call cannot end early as already recorded.
        const QFuture<void> f = service->markLessonAsCompleted("c1", "l2", 4);
        QVERIFY(velnora::testing::waitFor(f));
        QVERIFY(!velnora::testing::failureOf(f));
        QCOMPARE(backend->writeCount(), 0);
        // The maps that were fine must not be written either: the update is all or nothing.
        QCOMPARE(backend->document(kProfile).value(), stored);
        const QStringList lines = log.ownMessages();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("Hata: TypeError: "), qPrintable(lines[0]));
        QCOMPARE(log.lines().constFirst().category, QStringLiteral("velnora.course"));
    }

    void backendFailureIsLoggedNotRaised()
    {
        // An empty profile is enough to get past the missing-profile case and reach the
        // transaction that fails. No outbox directory is set in this class, so the completion is
        // not kept for a retry.
        backend->putDocument(kProfile, {});
        backend->failNext(MemoryBackend::Op::Transaction,
                          Failure::backend(errc::Unavailable, QStringLiteral("The service is currently unavailable.")));
        LogCapture log;
        const QFuture<void> f = service->markLessonAsCompleted("c1", "l1", 4);
        QVERIFY(velnora::testing::waitFor(f));
        QVERIFY(!velnora::testing::failureOf(f));
        QCOMPARE(log.ownMessages(),
                 QStringList{"Hata: [UNAVAILABLE] The service is currently unavailable."});
        QCOMPARE(backend->writeCount(), 0);
    }

    void overlappingCompletionsKeepBothLessons()
    {
        backend->putDocument(kProfile, {});
        // Both start before either has read the profile.
        const QFuture<void> a = service->markLessonAsCompleted("c1", "l1", 4);
        const QFuture<void> b = service->markLessonAsCompleted("c1", "l2", 4);
        QVERIFY(velnora::testing::waitFor(a));
        QVERIFY(velnora::testing::waitFor(b));

        const ValueMap doc = backend->document(kProfile).value();
        QCOMPARE(doc.value("completedLessons").toMap().value("c1"), Value(ids({"l1", "l2"})));
        // Two of four lessons. If the second commit had overwritten the first, one lesson and 25
        // would be left.
        QCOMPARE(doc.value("courseProgress").toMap().value("c1"), Value(50.0));
        QVERIFY(backend->transactionAttempts() > 2);  // one of them did meet the other's write
    }

    void writeBetweenReadAndCommitIsKept()
    {
        backend->putDocument(kProfile, ValueMap{{"completedLessons", ValueMap{{"c1", ids({"l1"})}}}});
        // Another client (or call) records l3 and a second course meanwhile.
        backend->interfereWithNextTransaction(kProfile, [this] {
            // Runs between the service's read and its commit, and replaces the whole document, so
            // what the first attempt read is out of date.
            backend->putDocument(kProfile, ValueMap{
                                               {"completedLessons", ValueMap{{"c1", ids({"l1", "l3"})}, {"c9", ids({"z"})}}},
                                               {"courseProgress", ValueMap{{"c9", 100.0}}},
                                               {"isStarted", ValueMap{{"c9", true}}},
                                           });
        });
        LogCapture log;
        QVERIFY(velnora::testing::waitFor(service->markLessonAsCompleted("c1", "l2", 4)));

        // The first attempt meets the conflict and the second commits.
        QCOMPARE(backend->transactionAttempts(), 2);
        const ValueMap doc = backend->document(kProfile).value();
        // The second attempt reads the profile afresh and appends l2 after l3, giving 3 of 4
        // lessons, or 75. Writing from the first read would have lost l3 and all of c9.
        QCOMPARE(doc.value("completedLessons").toMap().value("c1"), Value(ids({"l1", "l3", "l2"})));
        QCOMPARE(doc.value("completedLessons").toMap().value("c9"), Value(ids({"z"})));
        QCOMPARE(doc.value("courseProgress").toMap().value("c1"), Value(75.0));
        QCOMPARE(doc.value("courseProgress").toMap().value("c9"), Value(100.0));
        QCOMPARE(doc.value("isStarted").toMap().value("c9"), Value(true));
        QVERIFY(log.ownMessages().isEmpty());
    }

    void courseVideosAreOrdered()
    {
        // The ids a, b, c carry the orders 3, 1, 2, so sorting by id or by insertion would fail.
        // The lesson of c2 has order 0 and would come first if it leaked in.
        backend->putDocument("courses/c1/lessons/a", ValueMap{{"title", "Üç"}, {"order", 3}});
        backend->putDocument("courses/c1/lessons/b", ValueMap{{"title", "Bir"}, {"order", 1}});
        backend->putDocument("courses/c1/lessons/c", ValueMap{{"title", "İki"}, {"order", 2}});
        backend->putDocument("courses/c2/lessons/x", ValueMap{{"title", "Başka"}, {"order", 0}});

        Recorder<QList<VideoModel>> events;
        events.listen(service->getCourseVideos("c1"));
        QTRY_COMPARE(events.events(), 1);
        QCOMPARE(titles(events.values.last()), (QStringList{"Bir", "İki", "Üç"}));
        QCOMPARE(events.values.last().first().id, QStringLiteral("b"));

        // A change reaches the listener as a whole new list.
        backend->putDocument("courses/c1/lessons/d", ValueMap{{"title", "Sıfır"}, {"order", 0}});
        QTRY_COMPARE(events.events(), 2);
        QCOMPARE(titles(events.values.last()), (QStringList{"Sıfır", "Bir", "İki", "Üç"}));
    }

    void courseWithoutLessonsGivesEmptyList_data()
    {
        QTest::addColumn<QString>("courseId");
        QTest::newRow("no lessons") << "c7";
        // This names the very document seeded below, so an id used unchecked as part of a path
        // would point at something that exists.
        QTest::newRow("id that is a path") << "c1/lessons/a";
        QTest::newRow("empty id") << "";
    }
    void courseWithoutLessonsGivesEmptyList()
    {
        QFETCH(QString, courseId);
        backend->putDocument("courses/c1/lessons/a", ValueMap{{"title", "Bir"}, {"order", 1}});
        Recorder<QList<VideoModel>> events;
        events.listen(service->getCourseVideos(courseId));
        // An empty result still has to arrive as an event, so that a listener can tell it from a
        // list that is still loading.
        QTRY_COMPARE(events.events(), 1);
        QCOMPARE(events.failures.size(), 0);
        QVERIFY(events.values.first().isEmpty());
    }

    void badDocumentFailsItsSnapshotOnly()
    {
        backend->putDocument("courses/a", ValueMap{{"title", "Temel Python"}, {"totalVideos", 3}});
        // A count of 2.5 is not a whole number, so this course cannot be read. The valid course a
        // is not delivered on its own; the snapshot fails as one.
        backend->putDocument("courses/b", ValueMap{{"title", "Ağlar"}, {"totalVideos", 2.5}});
        Recorder<QList<CourseData>> events;
        events.listen(service->getCourses());
        QTRY_COMPARE(events.events(), 1);
        QCOMPARE(events.failures.size(), 1);
        QVERIFY(events.failures.first().isType());

        // Mending the document brings a second event on the same subscription, which shows that
        // the failure did not end the stream.
        backend->putDocument("courses/b", ValueMap{{"title", "Ağlar"}, {"totalVideos", 2}});
        QTRY_COMPARE(events.events(), 2);
        QCOMPARE(events.values.size(), 1);
        const QList<CourseData> courses = events.values.first();
        QCOMPARE(courses.size(), 2);
        QCOMPARE(courses[0].id, QStringLiteral("a"));
        QCOMPARE(courses[0].title, QStringLiteral("Temel Python"));
        QCOMPARE(courses[1].title, QStringLiteral("Ağlar"));
    }

    void badLessonFailsItsSnapshot()
    {
        backend->putDocument("courses/c1/lessons/a", ValueMap{{"title", "Bir"}, {"order", 1}});
        // The numeric duration is what spoils this lesson; its title and order are of the same
        // kinds as in lesson a.
        backend->putDocument("courses/c1/lessons/b", ValueMap{{"title", "İki"}, {"order", 2}, {"duration", 95}});
        Recorder<QList<VideoModel>> events;
        events.listen(service->getCourseVideos("c1"));
        QTRY_COMPARE(events.events(), 1);
        QCOMPARE(events.failures.size(), 1);
        QVERIFY(events.failures.first().isType());
    }

private:
    // Declared before the service, so that default destruction, like cleanup, takes the service
    // down first.
    std::unique_ptr<MemoryBackend> backend;
    std::unique_ptr<CourseService> service;
};

// Creates a QCoreApplication without a GUI, whose event loop the waits above need. The moc output
// is included after it because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestCourseService)
#include "tst_course_service.moc"
