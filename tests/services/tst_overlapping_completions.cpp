// Two clients of one student's account finishing lessons of the same course
// at the same time, each in its own process, through the course service:
// their progress transactions on the one profile overlap the whole time, and
// afterwards every lesson of both is recorded and the course's percentage
// counts them all. Once on the embedded store (two processes on one database
// file) and once on the document store emulator.
#include "support/firebase_emulators.h"
#include "support/memory_refresh_token_store.h"
#include "support/test_support.h"

#include "admin/catalogue_file.h"
#include "admin/catalogue_import.h"
#include "backend/embedded/document_database.h"
#include "backend/embedded/embedded_store.h"
#include "backend/firebase/firebase_backend.h"
#include "services/auth_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace velnora;
using velnora::test::EmulatorProcess;
using velnora::test::FirebaseEmulators;
using velnora::testing::failureOf;
using velnora::testing::kSlow;

namespace {

const QString kCourse = QStringLiteral("yaris");
const QString kUser = QStringLiteral("yarisci");
const QString kPassword = QStringLiteral("gizli123");

// The course's lessons "ders-1" … "ders-<count>" as catalogue JSON objects.
QJsonArray lessonsJson(int count)
{
    // The id sits inside each object for Catalogue::parse(); firestoreEmulator() takes it out
    // again, because there it is part of the document path.
    QJsonArray lessons;
    for (int i = 1; i <= count; ++i)
        lessons.append(QJsonObject{{"id", QStringLiteral("ders-%1").arg(i)},
                                   {"title", QStringLiteral("Ders %1").arg(i)},
                                   {"videoUrl", QStringLiteral("https://video.invalid/%1.mp4").arg(i)},
                                   {"duration", "00:10"},
                                   {"order", i}});
    return lessons;
}

// Must build the same ids as lessonsJson(): lessonIds(1, 1000) gives ders-1 to ders-1000, which
// two clients with 500 lessons each should have recorded together.
QStringList lessonIds(int first, int count)
{
    QStringList ids;
    for (int i = first; i < first + count; ++i)
        ids << QStringLiteral("ders-%1").arg(i);
    return ids;
}

// One completion client process (tests/support/completion_client.cpp).
class Client {
public:
    Client(const QStringList &args, const QProcessEnvironment &env)
    {
        // The environment and the output handler are in place before start(), so the child gets
        // the right settings and its output is collected from the beginning. Its error stream goes
        // straight to the test's own; standard output is kept for the marker lines.
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_output += m_process.readAllStandardOutput(); });
        m_process.start(QStringLiteral(COMPLETION_CLIENT), args);
    }
    ~Client()
    {
        // The process has to be stopped here, while m_output still exists: the output handler
        // writes to it, and it is destroyed before m_process. This also ends clients left running
        // when a check in runClients() fails and returns early.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // Its "READY <lessons>" line, once signed in with the lesson list read.
    bool waitReady()
    {
        // Waiting runs the event loop, which delivers the child's output. A client that dies ends
        // the wait at once, so the line is looked for again to tell that case from success.
        return QTest::qWaitFor([this] { return hasLine("READY ") || finished(); }, kSlow) && hasLine("READY ");
    }
    qint64 lessonsSeen() const { return lineValue("READY "); }
    void go() { m_process.write("GO\n"); }
    bool finished() const { return m_process.state() == QProcess::NotRunning; }
    // QProcess has no meaningful exit code after a crash, so -1 stands for it and cannot pass for
    // success.
    int exitCode() const { return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1; }
    qint64 done() const { return lineValue("DONE "); }

private:
    bool hasLine(const char *prefix) const { return lineValue(prefix) >= 0; }
    // Returns the number after the prefix on the first matching line: "READY 1200" gives 1200.
    // With no such line it gives -1, which hasLine() relies on, so the numbers printed must not be
    // negative.
    qint64 lineValue(const char *prefix) const
    {
        for (const QByteArray &line : m_output.split('\n')) {
            if (line.startsWith(prefix))
                return line.mid(qstrlen(prefix)).trimmed().toLongLong();
        }
        return -1;
    }

    QProcess m_process;
    QByteArray m_output;
};

}  // namespace

class TestOverlappingCompletions : public QObject {
    Q_OBJECT
private slots:
    void embeddedStore();
    void firestoreEmulator();

private:
    // Runs two clients marking perClient lessons each (the first from lesson
    // 1, the second after it), released together, and checks the profile
    // that readProfile() gives afterwards.
    void runClients(const QStringList &backendArgs, const QProcessEnvironment &env, int perClient, int courseLessons,
                    const std::function<ValueMap()> &readProfile);

    QTemporaryDir m_work;
};

void TestOverlappingCompletions::runClients(const QStringList &backendArgs, const QProcessEnvironment &env,
                                            int perClient, int courseLessons,
                                            const std::function<ValueMap()> &readProfile)
{
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 2; ++i) {
        // The name joins test function and index, as in embeddedStore-client-0, so no two clients
        // share a work folder although both tests use m_work.
        const QString work = m_work.filePath(QStringLiteral("%1-client-%2").arg(QTest::currentTestFunction()).arg(i));
        // The ranges adjoin without overlapping: with perClient 500 the clients start at 1 and
        // 501. They are held by pointer because the output handler captures this and a QProcess
        // cannot be copied.
        clients.push_back(std::make_unique<Client>(
            backendArgs + QStringList{"--user", kUser, "--password", kPassword, "--course", kCourse,
                                      "--lesson-prefix", "ders-", "--from", QString::number(1 + i * perClient),
                                      "--count", QString::number(perClient), "--work", work},
            env));
    }
    // Neither client is released until both are ready; otherwise the first might finish while the
    // second is still signing in, and their transactions would not overlap.
    for (const auto &client : clients) {
        QVERIFY(client->waitReady());
        QCOMPARE(client->lessonsSeen(), qint64(courseLessons));
    }
    // Both are signed in and know the course: released together.
    for (const auto &client : clients)
        client->go();
    for (const auto &client : clients) {
        QTRY_VERIFY_WITH_TIMEOUT(client->finished(), 10 * kSlow);
        QCOMPARE(client->exitCode(), 0);
        QCOMPARE(client->done(), qint64(perClient));
    }
    qInfo("%d completions by two clients in %lld ms", 2 * perClient, clock.elapsed());

    // Both processes have exited, so they can no longer change the profile. A reader that fails
    // returns an empty map, which the size check below rejects.
    const ValueMap profile = readProfile();
    const ValueList recorded = profile.value("completedLessons").toMap().value(kCourse).toList();
    QSet<QString> ids;
    for (const Value &id : recorded)
        ids.insert(id.toString());
    // The list's size catches duplicates, which the set would hide, and lost updates, which make
    // it shorter. The set then shows that the right ids are there.
    QCOMPARE(recorded.size(), 2 * perClient);  // each lesson once
    const QStringList expected = lessonIds(1, 2 * perClient);
    QCOMPARE(ids, QSet<QString>(expected.begin(), expected.end()));
    // Divides by the whole course, not by the lessons tried: 1000 of 1200 gives about 83.33, and
    // 200 of 250 gives 80. The casts prevent an integer division, which would give 0.
    QCOMPARE(profile.value("courseProgress").toMap().value(kCourse),
             Value(double(2 * perClient) / double(courseLessons) * 100.0));
    QCOMPARE(profile.value("isStarted").toMap().value(kCourse), Value(true));
}

void TestOverlappingCompletions::embeddedStore()
{
    constexpr int kPerClient = 500;
    // More than the 1000 lessons the clients complete together, so the percentage stays under 100
    // and a lost lesson would lower it.
    constexpr int kCourseLessons = 1200;
    const QString dir = m_work.filePath(QStringLiteral("store"));

    // The catalogue as velnora-admin imports it.
    {
        DocumentDatabase db;
        QVERIFY(db.open(dir));
        const QJsonObject course{{"id", kCourse}, {"title", "Yarış"}, {"description", "Çok dersli"},
                                 {"lessons", lessonsJson(kCourseLessons)}};
        QString error;
        const auto catalogue = Catalogue::parse(QJsonDocument(QJsonObject{{"courses", QJsonArray{course}}}).toJson(),
                                                QStringLiteral("yaris.json"), QDir(dir), &error);
        QVERIFY2(catalogue, qPrintable(error));
        const auto imported = CatalogueImport::run(db, *catalogue, CatalogueImport::Mode::Replace);
        QVERIFY2(imported.ok, qPrintable(imported.error));
    }
    // The student registers here; both clients sign in to that account.
    QString uid;
    {
        // The store goes away at the end of this block, before the clients start; only the uid is
        // kept, to find the profile later.
        EmbeddedStore store(dir);
        QCOMPARE(failureOf(store.initialize()), std::nullopt);
        AuthService auth(&store, QStringLiteral("velnora.com"));
        QCOMPARE(failureOf(auth.signUp(kUser, kPassword), kSlow), std::nullopt);
        uid = store.currentAccount().value().uid;
    }

    runClients({"--embedded", dir}, QProcessEnvironment::systemEnvironment(), kPerClient, kCourseLessons, [&] {
        // Opened afresh once the clients are done, so it reads what they left in the database. A
        // missing document falls back to a default snapshot.
        DocumentDatabase db;
        if (!db.open(dir))
            return ValueMap();
        return db.readDocument("users/" + uid).value_or(DocumentSnapshot()).data;
    });
}

void TestOverlappingCompletions::firestoreEmulator()
{
    constexpr int kPerClient = 100;
    constexpr int kCourseLessons = 250;
    QString why;
    if (!EmulatorProcess::available(&why))
        QSKIP(qPrintable(why));
    FirebaseEmulators emulators;
    QVERIFY2(emulators.start(&why), qPrintable(why));

    // The catalogue, written by another client of the store.
    QJsonObject documents{{"courses/" + kCourse, QJsonObject{{"title", "Yarış"}, {"totalVideos", kCourseLessons}}}};
    for (const QJsonValue &lesson : lessonsJson(kCourseLessons)) {
        // Splits the object into path and content: ders-1 becomes courses/yaris/lessons/ders-1,
        // and the id is no longer among the fields.
        QJsonObject data = lesson.toObject();
        const QString id = data.take("id").toString();
        documents.insert("courses/" + kCourse + "/lessons/" + id, data);
    }
    QString output;
    QVERIFY2(emulators.writeDocuments(QString::fromUtf8(QJsonDocument(documents).toJson(QJsonDocument::Compact)),
                                      &output),
             qPrintable(output));

    // The student registers here; both clients sign in to that account.
    firebase::FirebaseBackend backend(emulators.endpoints(), std::make_unique<testing::MemoryRefreshTokenStore>(),
                                      m_work.filePath(QStringLiteral("firestore-cache")));
    // This backend stays signed in as the student while the clients run, because the reader at the
    // end fetches the profile through it.
    QCOMPARE(failureOf(backend.initialize()), std::nullopt);
    AuthService auth(&backend, QStringLiteral("velnora.com"));
    QCOMPARE(failureOf(auth.signUp(kUser, kPassword), kSlow), std::nullopt);
    const QString uid = backend.currentAccount().value().uid;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The clients are handed the emulator addresses in these variables, while the backend above
    // got them as endpoints. The rest of the environment is passed on unchanged.
    env.insert(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"), emulators.auth().hostAndPort());
    env.insert(QStringLiteral("FIRESTORE_EMULATOR_HOST"), emulators.firestore().hostAndPort());
    runClients({"--firebase"}, env, kPerClient, kCourseLessons, [&] {
        QFuture<DocumentSnapshot> read = backend.getDocument("users/" + uid);
        if (failureOf(read))
            return ValueMap();
        return read.result().data;
    });
}

QTEST_GUILESS_MAIN(TestOverlappingCompletions)
#include "tst_overlapping_completions.moc"
