// The app on the hosted backend while its link to both services is cut and
// restored, against the local emulators behind relays on 127.0.0.1 that the
// test cuts, stalls and restores: what the home screen and the lesson rows
// show offline, what the student is told, what reaches the store once the
// link is back, a restart without the link (with or without a lesson
// finished offline waiting), and a link that dies silently. The relays are
// processes of their own, stopped by process id after each test.
#include "support/firebase_emulators.h"
#include "support/memory_refresh_token_store.h"
#include "support/relay_process.h"
#include "support/test_support.h"

#include "backend/firebase/firebase_backend.h"
#include "notices/connection_notice.h"
#include "pages/home/home_page_state.h"
#include "providers/app_providers.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace velnora;
using namespace velnora::firebase;
using velnora::test::EmulatorProcess;
using velnora::test::FirebaseEmulators;
using velnora::testing::failureOf;
using velnora::testing::MemoryRefreshTokenStore;
using velnora::testing::RelayProcess;
using velnora::testing::waitFor;

namespace {

// The failure's text form, or empty when it succeeded.
template <class T>
QString failureText(const QFuture<T> &future)
{
    const std::optional<Failure> failure = failureOf(future);
    return failure ? failure->toString() : QString();
}

constexpr int kLinkTimeout = 90000;

QStringList idsOf(const QList<CourseData> &courses)
{
    QStringList ids;
    for (const CourseData &course : courses)
        ids << course.id;
    return ids;
}

// One run of the app: the hosted backend reached through the relays, the
// providers, the home screen's state and the offline line.
struct App {
    App(const FirebaseEndpoints &endpoints, const std::shared_ptr<MemoryRefreshTokenStore::State> &kept,
        const QString &cacheDirectory, const QString &outboxDirectory)
        : backend(endpoints, std::make_unique<MemoryRefreshTokenStore>(kept), cacheDirectory)
    {
        started = waitFor(backend.initialize(), testing::kSlow);
        providers = std::make_unique<AppProviders>(&backend, QStringLiteral("velnora.com"));
        CourseService *courses = providers->courseServiceProvider();
        courses->setRetryDelays(200, 1000);
        courses->setOutboxDirectory(outboxDirectory);
        providers->authStateProvider();
        home = std::make_unique<HomePageState>(providers.get(), nullptr);
        notice = std::make_unique<ConnectionNotice>(providers.get(), nullptr);
    }
    ~App()
    {
        notice.reset();
        home.reset();
        providers.reset();
    }

    std::optional<UserModel> profile()
    {
        const auto &value = providers->currentUserProvider()->value();
        return value ? *value : std::nullopt;
    }
    QStringList catalogue()
    {
        const auto &value = providers->coursesStreamProvider()->value();
        return value ? idsOf(*value) : QStringList();
    }

    bool started = false;
    FirebaseBackend backend;
    std::unique_ptr<AppProviders> providers;
    std::unique_ptr<HomePageState> home;
    std::unique_ptr<ConnectionNotice> notice;
};

}  // namespace

class TestHostedOffline : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void linkCutAndRestored();
    void restartWithoutTheLink_data();
    void restartWithoutTheLink();
    void silentlyDeadLinkIsNoticed();

private:
    // The emulators' endpoints with both services reached through the relays,
    // and connections pinged every keepaliveMs.
    FirebaseEndpoints throughRelays(int keepaliveMs = 30000) const;
    std::unique_ptr<App> startApp(int keepaliveMs = 30000);
    bool write(const QString &json) { return m_emulators.writeDocuments(json); }
    // Both relays at once; false (with a warning) when one did not confirm.
    bool cutLink();
    bool restoreLink();
    bool stallLink();
    // users/{uid}'s completedLessons as the store holds them, read by another
    // client signed in as username straight at the emulators, past the
    // relays; none (with a warning) when the read failed.
    std::optional<Value> storedCompletions(const QString &username, const QString &uid);

    FirebaseEmulators m_emulators;
    std::unique_ptr<RelayProcess> m_authRelay;
    std::unique_ptr<RelayProcess> m_storeRelay;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<MemoryRefreshTokenStore::State> m_kept;
    int m_accounts = 0;
    int m_directClients = 0;
};

void TestHostedOffline::initTestCase()
{
    QString why;
    if (!EmulatorProcess::available(&why))
        QSKIP(qPrintable(why));
    QVERIFY2(m_emulators.start(&why), qPrintable(why));
}

void TestHostedOffline::init()
{
    m_authRelay = std::make_unique<RelayProcess>(m_emulators.auth().port());
    m_storeRelay = std::make_unique<RelayProcess>(m_emulators.firestore().port());
    QVERIFY2(m_authRelay->start(), qPrintable(m_authRelay->problem()));
    QVERIFY2(m_storeRelay->start(), qPrintable(m_storeRelay->problem()));
    m_dir = std::make_unique<QTemporaryDir>();
    m_kept = std::make_shared<MemoryRefreshTokenStore::State>();
    QVERIFY(write(QStringLiteral(R"({"courses/c1": {"title": "Arduino", "totalVideos": 2},
        "courses/c1/lessons/l1": {"title": "Bir", "videoUrl": "media/1", "order": 1},
        "courses/c1/lessons/l2": {"title": "İki", "videoUrl": "media/2", "order": 2},
        "courses/c2": {"title": "Satranç"}, "courses/c3": null})")));
}

void TestHostedOffline::cleanup()
{
    // Each relay's process ends with it.
    m_storeRelay.reset();
    m_authRelay.reset();
    m_dir.reset();
}

FirebaseEndpoints TestHostedOffline::throughRelays(int keepaliveMs) const
{
    FirebaseEndpoints endpoints = m_emulators.endpoints();
    endpoints.identityToolkit.setPort(m_authRelay->port());
    endpoints.secureToken.setPort(m_authRelay->port());
    endpoints.firestoreTarget = QStringLiteral("127.0.0.1:%1").arg(m_storeRelay->port());
    endpoints.keepaliveIntervalMs = keepaliveMs;
    return endpoints;
}

std::unique_ptr<App> TestHostedOffline::startApp(int keepaliveMs)
{
    return std::make_unique<App>(throughRelays(keepaliveMs), m_kept, m_dir->path() + QStringLiteral("/cache"),
                                 m_dir->path() + QStringLiteral("/outbox"));
}

namespace {

bool confirmed(bool done, const RelayProcess &relay)
{
    if (!done)
        qWarning().noquote() << QStringLiteral("relay: %1").arg(relay.problem());
    return done;
}

}  // namespace

bool TestHostedOffline::cutLink()
{
    return confirmed(m_authRelay->cut(), *m_authRelay) && confirmed(m_storeRelay->cut(), *m_storeRelay);
}

bool TestHostedOffline::restoreLink()
{
    return confirmed(m_authRelay->restore(), *m_authRelay) && confirmed(m_storeRelay->restore(), *m_storeRelay);
}

bool TestHostedOffline::stallLink()
{
    return confirmed(m_storeRelay->stall(), *m_storeRelay) && confirmed(m_authRelay->stall(), *m_authRelay);
}

std::optional<Value> TestHostedOffline::storedCompletions(const QString &username, const QString &uid)
{
    FirebaseBackend direct(m_emulators.endpoints(), std::make_unique<MemoryRefreshTokenStore>(),
                           m_dir->path() + QStringLiteral("/direct%1").arg(++m_directClients));
    if (!waitFor(direct.initialize())) {
        qWarning("the direct client did not start");
        return std::nullopt;
    }
    const QString signIn =
        failureText(direct.signInWithEmailAndPassword(username + QStringLiteral("@velnora.com"), "gizli123"));
    if (!signIn.isEmpty()) {
        qWarning().noquote() << QStringLiteral("the direct client's sign-in failed: %1").arg(signIn);
        return std::nullopt;
    }
    auto stored = direct.getDocument(QStringLiteral("users/") + uid);
    const QString read = failureText(stored);
    if (!read.isEmpty()) {
        qWarning().noquote() << QStringLiteral("the direct client's read failed: %1").arg(read);
        return std::nullopt;
    }
    return stored.result().data.value("completedLessons");
}

void TestHostedOffline::linkCutAndRestored()
{
    auto app = startApp();
    QVERIFY(app->started);
    const QString username = QStringLiteral("cevrimdisi%1").arg(++m_accounts);
    QCOMPARE(failureText(app->providers->authServiceProvider()->signUp(username, "gizli123")), QString());
    const QString uid = app->backend.currentAccount()->uid;
    auto *lessons = app->providers->courseVideosProvider("c1");
    QTRY_VERIFY_WITH_TIMEOUT(app->home->content() == HomePageState::Courses, testing::kSlow);
    QTRY_COMPARE(app->catalogue(), (QStringList{"c1", "c2"}));
    QTRY_VERIFY(lessons->value() && lessons->value()->size() == 2);
    QCOMPARE(app->notice->shown(), false);

    QElapsedTimer cut;
    cut.start();
    QVERIFY(cutLink());
    QTRY_VERIFY_WITH_TIMEOUT(!app->backend.isReachable(), kLinkTimeout);
    QCOMPARE(app->notice->text(), ConnectionNotice::offlineText);
    // The home screen keeps its cards.
    QCOMPARE(app->home->content(), HomePageState::Courses);
    QCOMPARE(app->home->catalogueCards().size(), 2);

    // A lesson finished offline shows as finished at once.
    app->providers->courseServiceProvider()->markLessonAsCompleted("c1", "l1", 2);
    QTRY_VERIFY(app->profile() && app->profile()->completedLessons.value("c1") == QStringList{"l1"});
    QCOMPARE(app->profile()->courseProgress.value("c1"), 50.0);
    QCOMPARE(app->profile()->isStarted.value("c1"), true);
    QTRY_COMPARE(app->notice->text(), ConnectionNotice::offlineText + QStringLiteral(" · 1 ders kaydedilmeyi bekliyor"));
    QCOMPARE(app->home->inProgressModel()->cards().size(), 1);

    // Another client adds a course meanwhile.
    QVERIFY(write(QStringLiteral(R"({"courses/c3": {"title": "Robotik"}})")));
    QCOMPARE(app->home->content(), HomePageState::Courses);
    QCOMPARE(app->catalogue(), (QStringList{"c1", "c2"}));
    QVERIFY(app->profile()->completedLessons.value("c1") == QStringList{"l1"});

    // VELNORA_TEST_CUT_MS keeps the link cut that long in all (the outage a
    // measurement wants); by default it comes back as soon as the above holds.
    const int outageMs = qEnvironmentVariableIntValue("VELNORA_TEST_CUT_MS");
    if (outageMs > cut.elapsed())
        QTest::qWait(int(outageMs - cut.elapsed()));
    const qint64 cutMs = cut.elapsed();
    QElapsedTimer back;
    back.start();
    QVERIFY(restoreLink());
    QTRY_COMPARE_WITH_TIMEOUT(app->catalogue(), (QStringList{"c1", "c2", "c3"}), kLinkTimeout);
    const qint64 firstLiveSnapshotMs = back.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(!app->notice->shown(), kLinkTimeout);
    QVERIFY(app->backend.isReachable());
    qInfo().noquote() << QStringLiteral("link cut for %1 ms; back -> first live snapshot: %2 ms; offline line gone "
                                        "after %3 ms")
                             .arg(cutMs)
                             .arg(firstLiveSnapshotMs)
                             .arg(back.elapsed());

    // The completion is in the store.
    const std::optional<Value> stored = storedCompletions(username, uid);
    QVERIFY(stored);
    QCOMPARE(*stored, Value(ValueMap{{"c1", ValueList{"l1"}}}));
    QCOMPARE(app->profile()->completedLessons.value("c1"), QStringList{"l1"});
    QCOMPARE(app->home->content(), HomePageState::Courses);
}

void TestHostedOffline::restartWithoutTheLink_data()
{
    QTest::addColumn<bool>("finishedOffline");
    // Closed with the link up; started again without it.
    QTest::newRow("nothing waiting") << false;
    // A lesson finished after the link was cut waits in the outbox when the
    // window closes; started again with the link still cut.
    QTest::newRow("a lesson finished offline waiting") << true;
}

void TestHostedOffline::restartWithoutTheLink()
{
    QFETCH(bool, finishedOffline);
    const QString username = QStringLiteral("yeniden%1").arg(++m_accounts);
    QString uid;
    {
        auto app = startApp();
        QVERIFY(app->started);
        QCOMPARE(failureText(app->providers->authServiceProvider()->signUp(username, "gizli123")), QString());
        uid = app->backend.currentAccount()->uid;
        QTRY_VERIFY_WITH_TIMEOUT(app->home->content() == HomePageState::Courses, testing::kSlow);
        QTRY_COMPARE(app->catalogue(), (QStringList{"c1", "c2"}));
        QTRY_VERIFY(!m_kept->token.isEmpty());
        if (finishedOffline) {
            auto *lessons = app->providers->courseVideosProvider("c1");
            QTRY_VERIFY(lessons->value() && lessons->value()->size() == 2);
            QTRY_VERIFY(app->profile());
            QVERIFY(cutLink());
            QTRY_VERIFY_WITH_TIMEOUT(!app->backend.isReachable(), kLinkTimeout);
            app->providers->courseServiceProvider()->markLessonAsCompleted("c1", "l1", 2);
            // Its write failed: the completion waits in the outbox.
            QTRY_COMPARE_WITH_TIMEOUT(app->providers->courseServiceProvider()->pendingCompletions(uid).size(), 1,
                                      kLinkTimeout);
        }
    }  // the window closed

    if (!finishedOffline)
        QVERIFY(cutLink());
    QElapsedTimer started;
    started.start();
    auto app = startApp();
    QVERIFY(app->started);
    const qint64 startupMs = started.elapsed();
    QVERIFY(app->backend.currentAccount());
    // The home screen from what was kept, with the offline line.
    QTRY_VERIFY_WITH_TIMEOUT(app->home->content() == HomePageState::Courses, testing::kSlow);
    QCOMPARE(app->catalogue(), (QStringList{"c1", "c2"}));
    if (finishedOffline) {
        // The lesson shows as finished from the kept profile and the
        // completion waiting in the outbox, while the link is still cut.
        auto *lessons = app->providers->courseVideosProvider("c1");
        QTRY_VERIFY(lessons->value() && lessons->value()->size() == 2);
        QTRY_VERIFY(app->profile() && app->profile()->completedLessons.value("c1") == QStringList{"l1"});
        QCOMPARE(app->profile()->courseProgress.value("c1"), 50.0);
        QCOMPARE(app->profile()->isStarted.value("c1"), true);
        QTRY_COMPARE(app->home->inProgressModel()->cards().size(), 1);
        const CourseCardView card = app->home->inProgressModel()->cards().constFirst();
        QCOMPARE(card.courseId, QStringLiteral("c1"));
        QCOMPARE(card.progress, 50.0);
        QCOMPARE(card.state, CourseCardState::UnderWay);
        // The store has not got it yet.
        const std::optional<Value> stored = storedCompletions(username, uid);
        QVERIFY(stored);
        QVERIFY(!stored->toMap().contains(QStringLiteral("c1")));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!app->backend.isReachable(), kLinkTimeout);
    if (finishedOffline)
        QTRY_COMPARE(app->notice->text(),
                     ConnectionNotice::offlineText + QStringLiteral(" · 1 ders kaydedilmeyi bekliyor"));
    else
        QCOMPARE(app->notice->text(), ConnectionNotice::offlineText);
    QCOMPARE(app->home->content(), HomePageState::Courses);
    qInfo().noquote() << QStringLiteral("start-up without the link: %1 ms to signed in").arg(startupMs);

    // The link comes back: the same account goes on, with a fresh token.
    QVERIFY(restoreLink());
    QTRY_VERIFY_WITH_TIMEOUT(!app->notice->shown(), kLinkTimeout);
    QVERIFY(app->backend.currentAccount());
    QCOMPARE(app->home->content(), HomePageState::Courses);
    if (finishedOffline) {
        // The waiting completion reached the store.
        QCOMPARE(app->providers->courseServiceProvider()->pendingCompletions(uid).size(), 0);
        const std::optional<Value> stored = storedCompletions(username, uid);
        QVERIFY(stored);
        QCOMPARE(*stored, Value(ValueMap{{"c1", ValueList{"l1"}}}));
        QCOMPARE(app->profile()->completedLessons.value("c1"), QStringList{"l1"});
    }
}

void TestHostedOffline::silentlyDeadLinkIsNoticed()
{
    // Pings every second here, so that the test waits for seconds, not a
    // minute; VELNORA_TEST_KEEPALIVE_MS measures another interval (the
    // app's own is 30 s).
    const int kKeepaliveMs = qEnvironmentVariableIntValue("VELNORA_TEST_KEEPALIVE_MS") > 0
        ? qEnvironmentVariableIntValue("VELNORA_TEST_KEEPALIVE_MS")
        : 1000;
    auto app = startApp(kKeepaliveMs);
    QVERIFY(app->started);
    QCOMPARE(failureText(app->providers->authServiceProvider()->signUp(
                 QStringLiteral("sessiz%1").arg(++m_accounts), "gizli123")),
             QString());
    QTRY_VERIFY_WITH_TIMEOUT(app->home->content() == HomePageState::Courses, testing::kSlow);

    QElapsedTimer dead;
    dead.start();
    QVERIFY(stallLink());
    QTRY_VERIFY_WITH_TIMEOUT(!app->backend.isReachable(), kLinkTimeout);
    qInfo().noquote() << QStringLiteral("silently dead link noticed after %1 ms (pings every %2 ms)")
                             .arg(dead.elapsed())
                             .arg(kKeepaliveMs);
    QCOMPARE(app->notice->text(), ConnectionNotice::offlineText);
    QCOMPARE(app->home->content(), HomePageState::Courses);

    restoreLink();
    QTRY_VERIFY_WITH_TIMEOUT(app->backend.isReachable(), kLinkTimeout);
    QTRY_VERIFY(!app->notice->shown());
}

QTEST_MAIN(TestHostedOffline)
#include "tst_hosted_offline.moc"
