// The app's own services and providers on the hosted backend, against the
// local emulators: what a student does end to end, without screens, a
// document store that goes away and comes back while the app watches it, and
// one that aborts every commit for a while.
#include "support/firebase_emulators.h"
#include "support/log_capture.h"
#include "support/memory_refresh_token_store.h"
#include "support/test_support.h"

#include "providers/app_providers.h"
#include "backend/firebase/firebase_backend.h"
#include "backend/firebase/listen_stream.h"

#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>

using namespace velnora;
using namespace velnora::firebase;
using namespace velnora::test;
using namespace velnora::testing;

namespace {

const QString kSignInFailed = QStringLiteral("Exception: Giriş başarısız: Kullanıcı adı veya şifre yanlış.");

QStringList idsOf(const QList<CourseData> &courses)
{
    QStringList ids;
    for (const CourseData &course : courses)
        ids << course.id;
    return ids;
}

QStringList idsOf(const QList<VideoModel> &lessons)
{
    QStringList ids;
    for (const VideoModel &lesson : lessons)
        ids << lesson.id;
    return ids;
}

namespace v1 = google::firestore::v1;

// The document store while it is down, on the port it had: a stand-in that
// ends every Listen call with UNAVAILABLE before any answer, and counts the
// calls that listen to each collection.
class DownStore final : public v1::Firestore::Service {
public:
    ~DownStore() override { stop(); }

    bool start(quint16 port)
    {
        int bound = 0;
        grpc::ServerBuilder builder;
        builder.AddListeningPort("127.0.0.1:" + std::to_string(port), grpc::InsecureServerCredentials(), &bound);
        builder.RegisterService(this);
        m_server = builder.BuildAndStart();
        return m_server && bound == port;
    }

    void stop()
    {
        if (m_server)
            m_server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
        m_server.reset();
    }

    int listens(const std::string &collection)
    {
        std::lock_guard lock(m_mutex);
        return m_listens[collection];
    }

    grpc::Status Listen(grpc::ServerContext *,
                        grpc::ServerReaderWriter<v1::ListenResponse, v1::ListenRequest> *stream) override
    {
        v1::ListenRequest request;
        if (stream->Read(&request) && request.add_target().has_query()) {
            for (const auto &from : request.add_target().query().structured_query().from()) {
                std::lock_guard lock(m_mutex);
                ++m_listens[from.collection_id()];
            }
        }
        return grpc::Status(grpc::StatusCode::UNAVAILABLE, "the store is down");
    }

private:
    std::unique_ptr<grpc::Server> m_server;
    std::mutex m_mutex;
    std::map<std::string, int> m_listens;
};

}  // namespace

class TestFirebaseServices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void accounts();
    void catalogueFromAnotherClient();
    void progressLandsInTheProfile();
    void storeRestartWhileWatching();
    void abortedCommitsHoldUpNothing();

private:
    // Documents written by another client of the store.
    bool write(const char *json) { return m_emulators.writeDocuments(QString::fromUtf8(json)); }
    AuthService *auth() { return m_providers->authServiceProvider(); }

    // While this file exists the store aborts every commit of a transaction.
    QString abortFile() const { return m_hookDir.filePath(QStringLiteral("abort-commits")); }

    QTemporaryDir m_hookDir;
    FirebaseEmulators m_emulators;
    std::unique_ptr<QTemporaryDir> m_cacheDir;
    std::unique_ptr<FirebaseBackend> m_backend;
    std::unique_ptr<AppProviders> m_providers;
};

void TestFirebaseServices::initTestCase()
{
    QString why;
    if (!EmulatorProcess::available(&why))
        QSKIP(qPrintable(why));
    QVERIFY(m_hookDir.isValid());
    m_emulators.firestore().setArguments({QStringLiteral("--abort-commits-while"), abortFile()});
    QVERIFY2(m_emulators.start(&why), qPrintable(why));
}

void TestFirebaseServices::init()
{
    m_cacheDir = std::make_unique<QTemporaryDir>();
    m_backend = std::make_unique<FirebaseBackend>(m_emulators.endpoints(), std::make_unique<MemoryRefreshTokenStore>(),
                                                  m_cacheDir->path());
    QVERIFY(waitFor(m_backend->initialize()));
    m_providers = std::make_unique<AppProviders>(m_backend.get(), QStringLiteral("velnora.com"));
}

void TestFirebaseServices::cleanup()
{
    QFile::remove(abortFile());
    m_providers.reset();
    m_backend.reset();
    m_cacheDir.reset();
}

void TestFirebaseServices::accounts()
{
    auto signUp = auth()->signUp("Ayse", "gizli123");
    QCOMPARE(failureOf(signUp), std::nullopt);
    QVERIFY(m_backend->currentAccount().has_value());
    const QString uid = m_backend->currentAccount()->uid;

    auto *user = m_providers->currentUserProvider();
    QTRY_VERIFY(user->value().has_value() && user->value()->has_value());
    QCOMPARE(user->value()->value().uid, uid);
    QCOMPARE(user->value()->value().username, QStringLiteral("Ayse"));
    auto profile = m_backend->getDocument("users/" + uid);
    QCOMPARE(failureOf(profile), std::nullopt);
    QCOMPARE(profile.result().data.keys(), (QStringList{"completedLessons", "courseProgress", "grade", "isStarted",
                                                        "name", "surname", "uid", "username"}));
    QVERIFY(profile.result().data.value("grade").isInteger());

    QCOMPARE(failureOf(auth()->signOut()), std::nullopt);
    QVERIFY(!m_backend->currentAccount());
    QTRY_VERIFY(user->value().has_value() && !user->value()->has_value());

    auto wrongPassword = auth()->signIn("Ayse", "yanlis99");
    QCOMPARE(failureOf(wrongPassword)->toString(), kSignInFailed);
    auto unknown = auth()->signIn("kimse", "gizli123");
    QCOMPARE(failureOf(unknown)->toString(), kSignInFailed);

    auto taken = auth()->signUp("Ayse", "baska123");
    const std::optional<Failure> refusal = failureOf(taken);
    QVERIFY(refusal);
    QCOMPARE(refusal->kind(), Failure::Kind::Service);
    QVERIFY2(refusal->toString().startsWith(QStringLiteral("Exception: Kayıt oluşturulamadı: EMAIL_EXISTS")),
             qPrintable(refusal->toString()));
    QVERIFY(!m_backend->currentAccount());

    QCOMPARE(failureOf(auth()->signIn("Ayse", "gizli123")), std::nullopt);
    QCOMPARE(m_backend->currentAccount()->uid, uid);
    QTRY_VERIFY(user->value().has_value() && user->value()->has_value());
}

void TestFirebaseServices::catalogueFromAnotherClient()
{
    QCOMPARE(failureOf(auth()->signUp("izleyici", "gizli123")), std::nullopt);
    QVERIFY(write(R"({"courses/arduino": {"title": "Arduino", "description": "Devreler", "totalVideos": 3}, "courses/arduino/lessons/l2": {"title": "İki", "videoUrl": "media/2", "order": 2}, "courses/arduino/lessons/l10": {"title": "On", "videoUrl": "media/10", "order": 10}, "courses/arduino/lessons/l1": {"title": "Bir", "videoUrl": "media/1", "order": 1}})"));

    auto *catalogue = m_providers->coursesStreamProvider();
    QTRY_VERIFY(catalogue->value().has_value() && idsOf(*catalogue->value()).contains("arduino"));
    auto *lessons = m_providers->courseVideosProvider("arduino");
    QTRY_COMPARE(lessons->value().has_value() ? idsOf(*lessons->value()) : QStringList(),
                 (QStringList{"l1", "l2", "l10"}));
    QCOMPARE(lessons->value()->at(1).title, QStringLiteral("İki"));

    // A course added by the organisation reaches the catalogue on its own.
    QVERIFY(write(R"({"courses/satranc": {"title": "Satranç"}})"));
    QTRY_VERIFY(idsOf(*catalogue->value()).contains("satranc"));
    QCOMPARE(catalogue->status(), ProviderState::Ready);

    // A lesson inserted before the others.
    QVERIFY(write(R"({"courses/arduino/lessons/l0": {"title": "Sıfır", "order": 0}})"));
    QTRY_COMPARE(idsOf(*lessons->value()), (QStringList{"l0", "l1", "l2", "l10"}));
}

void TestFirebaseServices::progressLandsInTheProfile()
{
    QCOMPARE(failureOf(auth()->signUp("ogrenci", "gizli123")), std::nullopt);
    const QString uid = m_backend->currentAccount()->uid;
    auto *user = m_providers->currentUserProvider();
    QTRY_VERIFY(user->value().has_value() && user->value()->has_value());

    LogCapture log;
    CourseService *courses = m_providers->courseServiceProvider();
    QVERIFY(waitFor(courses->markLessonAsCompleted("c1", "l1", 4)));
    QVERIFY(waitFor(courses->markLessonAsCompleted("c1", "l2", 3)));
    QVERIFY(waitFor(courses->markLessonAsCompleted("c1", "l2", 3)));  // already there
    QCOMPARE(log.ownMessages(), QStringList());

    auto profile = m_backend->getDocument("users/" + uid);
    QCOMPARE(failureOf(profile), std::nullopt);
    const ValueMap data = profile.result().data;
    QCOMPARE(data.value("completedLessons"), Value(ValueMap{{"c1", ValueList{"l1", "l2"}}}));
    QCOMPARE(data.value("courseProgress"), Value(ValueMap{{"c1", 2.0 / 3.0 * 100.0}}));
    QCOMPARE(data.value("isStarted"), Value(ValueMap{{"c1", true}}));
    QCOMPARE(data.value("username"), Value("ogrenci"));

    // The watched profile follows.
    QTRY_COMPARE(user->value()->value().completedLessons.value("c1"), (QStringList{"l1", "l2"}));
    QCOMPARE(user->value()->value().isStarted.value("c1"), true);
}

void TestFirebaseServices::storeRestartWhileWatching()
{
    QCOMPARE(failureOf(auth()->signUp("kesinti", "gizli123")), std::nullopt);
    QVERIFY(write(R"({"courses/once": {"title": "Önce"}})"));
    auto *catalogue = m_providers->coursesStreamProvider();
    QTRY_VERIFY(catalogue->value().has_value() && idsOf(*catalogue->value()).contains("once"));

    // The store goes away: the backend says it cannot be reached, and the
    // watch, which has shown a catalogue, keeps it and keeps trying in the
    // background, past the attempts that fail a watch with nothing to show
    // (the stand-in on the store's port counts them); no failure reaches the
    // provider.
    bool failureShown = false;
    const QMetaObject::Connection watching = connect(catalogue, &ProviderState::changed, this,
                                                     [&] { failureShown = failureShown || catalogue->hasError(); });
    EmulatorProcess &store = m_emulators.firestore();
    const quint16 port = store.port();
    store.stop();
    DownStore down;
    QVERIFY(down.start(port));
    QTRY_VERIFY_WITH_TIMEOUT(!m_backend->isReachable(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(down.listens("courses") > ListenStream::kMaxSilentAttempts, kSlow);
    disconnect(watching);
    QVERIFY(!m_backend->isReachable());
    // The one watch kept trying: the provider never saw a failure, and so
    // never opened a new watch.
    QVERIFY(!failureShown);
    QCOMPARE(catalogue->retryCount(), 0);
    QCOMPARE(catalogue->status(), ProviderState::Ready);
    QVERIFY(!catalogue->hasError());
    QVERIFY(idsOf(*catalogue->value()).contains("once"));

    // It comes back on the same port, empty as the emulator starts, and gets
    // a course from another client.
    down.stop();
    QString error;
    QVERIFY2(store.start(port, &error), qPrintable(error));
    QVERIFY(write(R"({"courses/sonra": {"title": "Sonra"}})"));
    QTRY_COMPARE_WITH_TIMEOUT(idsOf(*catalogue->value()), QStringList{"sonra"}, 60000);
    QCOMPARE(catalogue->status(), ProviderState::Ready);
    QVERIFY(!catalogue->hasError());
    QTRY_VERIFY(m_backend->isReachable());
}

// The store answers ABORTED to every commit for a while, as it does while
// the profile keeps changing. Each write gives up once its conflict budget
// (short here) is used up: the completion waits in the outbox with a line in
// the log, and those finished after it queue behind it without waiting for
// it. Once commits go through again, all of them land, in order.
void TestFirebaseServices::abortedCommitsHoldUpNothing()
{
    QCOMPARE(failureOf(auth()->signUp("sabirli", "gizli123")), std::nullopt);
    const QString uid = m_backend->currentAccount()->uid;
    CourseService *courses = m_providers->courseServiceProvider();
    courses->setOutboxDirectory(QDir(m_cacheDir->path()).filePath(QStringLiteral("outbox")));
    courses->setRetryDelays(50, 200);
    courses->setConflictBudget(300);
    const auto pending = [&] { return courses->pendingCompletions(uid); };
    const auto lesson = [](const char *id) { return PendingCompletion{"c1", QString::fromLatin1(id), 4}; };

    QFile hook(abortFile());
    QVERIFY(hook.open(QIODevice::WriteOnly));
    hook.close();
    LogCapture log;
    const auto abortedLines = [&] {
        return log.ownMessages().filter(QStringLiteral("Hata: [ABORTED] Transaction aborted:")).size();
    };

    // The first one gives up and waits, with a line in the log.
    QVERIFY(waitFor(courses->markLessonAsCompleted("c1", "l1", 4), kSlow));
    QCOMPARE(pending(), QList<PendingCompletion>{lesson("l1")});
    QCOMPARE(abortedLines(), 1);
    QCOMPARE(log.ownMessages().size(), abortedLines());

    // Those after it queue behind it, and their callers wait no longer than
    // a pass: each pass gives up on the first one and says so.
    QVERIFY(waitFor(courses->markLessonAsCompleted("c1", "l2", 4), kSlow));
    QVERIFY(waitFor(courses->markLessonAsCompleted("c1", "l3", 4), kSlow));
    QCOMPARE(pending(), (QList<PendingCompletion>{lesson("l1"), lesson("l2"), lesson("l3")}));
    QTRY_VERIFY_WITH_TIMEOUT(abortedLines() >= 3, kSlow);
    QCOMPARE(log.ownMessages().size(), abortedLines());
    auto profile = m_backend->getDocument("users/" + uid);
    QCOMPARE(failureOf(profile), std::nullopt);
    QCOMPARE(profile.result().data.value("completedLessons"), Value(ValueMap{}));

    // Commits go through again: the retries write all three, in order.
    QVERIFY(hook.remove());
    QTRY_VERIFY_WITH_TIMEOUT(pending().isEmpty(), kSlow);
    profile = m_backend->getDocument("users/" + uid);
    QCOMPARE(failureOf(profile), std::nullopt);
    QCOMPARE(profile.result().data.value("completedLessons"), Value(ValueMap{{"c1", ValueList{"l1", "l2", "l3"}}}));
    QCOMPARE(profile.result().data.value("courseProgress"), Value(ValueMap{{"c1", 75.0}}));
}

QTEST_GUILESS_MAIN(TestFirebaseServices)
#include "tst_firebase_services.moc"
