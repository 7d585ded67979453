/*
 * Drives the app's start-up sequence with its media, settings and backend steps replaced by
 * lambdas, and checks how far it gets. The order under test is media library, deployment settings,
 * backend creation, backend initialisation, then the QML engine and its window; a failure must
 * leave the later steps undone. The exception is a media library still loading, which lets the
 * window appear and can fail the start afterwards. Most cases use a stub backend that finishes,
 * fails or holds back its initialisation as told. Environment variables and the window icon are
 * process-wide, so the tests set or restore them around their own use.
 */
#include "app/app_startup.h"
#include "app/hosted_backend_module.h"
#include "providers/app_providers.h"
#include "navigation/router_provider.h"
#include "backend/backend.h"
#include "backend/embedded/document_database.h"
#include "backend/embedded/embedded_store.h"
#include "backend/firebase/firebase_backend.h"
#include "support/log_capture.h"
#include "support/memory_backend.h"
#include "support/quick_items.h"
#include "support/started_app.h"
#include "support/test_support.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPromise>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <optional>

// The QML module is linked in statically; without this reference its plugin isn't registered and
// the engine can't rely on finding the module's types.
Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;
using velnora::testing::failed;

namespace {

// Gives a future that has already finished with an Unavailable failure, so a caller gets its error
// at once and never waits on the stub.
template <class T>
QFuture<T> refused()
{
    QPromise<T> p;
    p.start();
    p.setException(Failure::backend(errc::Unavailable, QStringLiteral("not in this test")));
    p.finish();
    return p.future();
}

// A backend whose start-up the test controls; nothing else is used here.
class StartupBackend : public Backend {
public:
    using Backend::Backend;
    // Read when initialize() runs, so it has to be set before that, usually inside the makeBackend
    // lambda. It has no effect while pending is set.
    std::optional<Failure> failure;
    int initializeCalls = 0;
    // When set, start-up waits until the test finishes this promise.
    std::shared_ptr<QPromise<void>> pending;

    QString describe() const override { return QStringLiteral("StartupBackend"); }
    // With pending set, the returned future stays open until the test finishes the promise;
    // start() is called here, so the test only calls finish(). Otherwise the future is already
    // finished on return, with the failure if there is one.
    QFuture<void> initialize() override
    {
        ++initializeCalls;
        if (pending) {
            pending->start();
            return pending->future();
        }
        QPromise<void> p;
        p.start();
        if (failure)
            p.setException(*failure);
        p.finish();
        return p.future();
    }
    QFuture<void> signInWithEmailAndPassword(const QString &, const QString &) override { return refused<void>(); }
    QFuture<OptionalAccount> createUserWithEmailAndPassword(const QString &, const QString &) override
    {
        return refused<OptionalAccount>();
    }
    QFuture<void> signOut() override { return refused<void>(); }
    OptionalAccount currentAccount() const override { return std::nullopt; }
    // One value, "nobody signed in", which is what leads the window to the sign-in screen.
    Stream<OptionalAccount> authStateChanges() override { return Stream<OptionalAccount>::single(std::nullopt); }
    QFuture<DocumentSnapshot> getDocument(const QString &) override { return refused<DocumentSnapshot>(); }
    QFuture<void> setDocument(const QString &, const ValueMap &) override { return refused<void>(); }
    QFuture<void> updateDocument(const QString &, const ValueMap &) override { return refused<void>(); }
    QFuture<void> runTransaction(const QString &, TransactionUpdate,
                                 QDeadlineTimer = QDeadlineTimer(QDeadlineTimer::Forever),
                                 TransactionMode = TransactionMode::UpdateOnly) override
    {
        return refused<void>();
    }
    Stream<DocumentSnapshot> watchDocument(const QString &) override { return {}; }
    Stream<QuerySnapshot> watchCollection(const QString &, std::optional<OrderBy>) override { return {}; }
};

}  // namespace

// A test replaces only the steps it cares about in AppStartup::Settings, and the private slots run
// in the order declared here.
class TestAppStartup : public QObject {
    Q_OBJECT

private slots:
    void toolkitAsksForEglUnlessTheUserChose_data();
    void toolkitAsksForEglUnlessTheUserChose();
    void mediaLibraryLoads();
    void missingMediaLibraryStopsBeforeTheBackend();
    void backendFailureStopsBeforeAnyWindow();
    void faultySettingsStopBeforeTheBackend();
    void settingsChooseTheBackend();
    void emulatorElsewhereStopsStartUp_data();
    void emulatorElsewhereStopsStartUp();
    void logsTheSettingsFileAndTheBackend();
    void showsTheSignInScreenOnceTheBackendIsReady();
    void restoredSessionWithoutProfileGetsOne();
    void mediaLibraryFoundMissingLaterStopsStartUp();
};

void TestAppStartup::faultySettingsStopBeforeTheBackend()
{
    int backendsMade = 0;
    AppStartup::Settings settings;
    // The loader reports a fault by filling in the error text and returning no settings; the text
    // is expected in the log behind "Hata: ".
    settings.loadDeployment = [](QString *error) {
        *error = QStringLiteral("velnora-settings.json: unknown key \"x\"");
        return std::optional<DeploymentSettings>();
    };
    settings.makeBackend = [&backendsMade](const DeploymentSettings &, QObject *parent) {
        ++backendsMade;
        return new StartupBackend(parent);
    };
    AppStartup startup(settings);
    // Has to be registered before start() logs. It also fails the test if the message never comes,
    // so it checks the text as well as silencing it.
    QTest::ignoreMessage(QtCriticalMsg, "Hata: velnora-settings.json: unknown key \"x\"");
    QVERIFY(failed(startup.start()));
    QCOMPARE(backendsMade, 0);
    QVERIFY(!startup.engine());
}

void TestAppStartup::settingsChooseTheBackend()
{
    // Made only, never initialised: nothing is reached over the network.
    DeploymentSettings hosted;
    // The key is a distinctive text so that the search for it in the description below can't match
    // anything else.
    hosted.firebase = FirebaseOptions{"SECRET-KEY-1", "app", "sender", "project-x", "domain", "bucket", ""};
    // Parent of both backends made here, which deletes them when the test ends.
    QObject owner;
    qputenv("FIREBASE_AUTH_EMULATOR_HOST", "127.0.0.1:9099");
    qputenv("FIRESTORE_EMULATOR_HOST", "127.0.0.1:8080");
    Backend *backend = AppStartup::deploymentBackend(hosted, &owner);
    // Cleared before the first check, because a failing QVERIFY returns at once and would leave
    // the variables to later tests. The description below must still name both addresses, so they
    // have to be taken up while the backend is made.
    qunsetenv("FIREBASE_AUTH_EMULATOR_HOST");
    qunsetenv("FIRESTORE_EMULATOR_HOST");
    QVERIFY(qobject_cast<firebase::FirebaseBackend *>(backend));
    QCOMPARE(backend->parent(), &owner);
    // The log names the project and the emulators, never the API key.
    const QString line = backend->describe();
    QVERIFY2(line.contains("project-x") && line.contains("127.0.0.1:9099") && line.contains("127.0.0.1:8080"),
             qPrintable(line));
    QVERIFY(!line.contains("SECRET-KEY-1"));

    // Settings without Firebase options choose the embedded store, whose description must name its
    // default data folder.
    Backend *embedded = AppStartup::deploymentBackend(DeploymentSettings(), &owner);
    QVERIFY(qobject_cast<EmbeddedStore *>(embedded));
    QVERIFY2(embedded->describe().contains(DocumentDatabase::defaultDirectory()), qPrintable(embedded->describe()));
}

void TestAppStartup::emulatorElsewhereStopsStartUp_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::newRow("accounts") << QByteArray("FIREBASE_AUTH_EMULATOR_HOST");
    QTest::newRow("documents") << QByteArray("FIRESTORE_EMULATOR_HOST");
}

void TestAppStartup::emulatorElsewhereStopsStartUp()
{
    QFETCH(QByteArray, variable);
    AppStartup::Settings settings;
    // The media step succeeds at once, so the failure seen below can't come from it. makeBackend
    // is left alone here, so that the app's own choice of backend is what runs.
    settings.initMedia = [] { return QtFuture::makeReadyFuture(true); };
    settings.loadDeployment = [](QString *) {
        DeploymentSettings hosted;
        hosted.firebase = FirebaseOptions{"SECRET-KEY-1", "app", "sender", "project-x", "domain", "bucket", ""};
        return std::optional<DeploymentSettings>(hosted);
    };
    qputenv(variable.constData(), "192.168.1.20:8080");
    // Runs on each way out, including the early return of a failing check, so the variable doesn't
    // reach the next row.
    const auto restore = qScopeGuard([&variable] { qunsetenv(variable.constData()); });
    AppStartup startup(settings);
    testing::LogCapture log;
    QVERIFY(failed(startup.start()));
    QVERIFY(!startup.engine());
    QStringList errors;
    for (const auto &line : log.lines())
        if (line.message.startsWith(QStringLiteral("Hata: ")))
            errors << line.message;
    // Exactly one error line: the refusal must be neither silent nor reported twice.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QString::fromLatin1(variable + "=\"192.168.1.20:8080\"")), qPrintable(errors.first()));
    QVERIFY(!errors.first().contains("SECRET-KEY-1"));
}

void TestAppStartup::logsTheSettingsFileAndTheBackend()
{
    AppStartup::Settings settings;
    settings.initMedia = [] { return QtFuture::makeReadyFuture(true); };
    settings.loadDeployment = [](QString *) {
        DeploymentSettings deployment;
        deployment.sourceFile = QStringLiteral("/etc/xdg/Velnora/velnora/velnora-settings.json");
        return std::optional<DeploymentSettings>(deployment);
    };
    settings.makeBackend = [](const DeploymentSettings &, QObject *parent) {
        auto *backend = new StartupBackend(parent);
        // The failure is deliberate: start-up ends after the line under test has been logged, and
        // no window has to be built.
        backend->failure = Failure::backend(errc::Unavailable, QStringLiteral("stop here"));
        return backend;
    };
    AppStartup startup(settings);
    testing::LogCapture log;
    QFuture<void> started = startup.start();
    QTRY_VERIFY_WITH_TIMEOUT(started.isFinished(), testing::kSlow);
    QVERIFY(failed(started));
    QStringList info;
    for (const auto &line : log.lines())
        if (line.type == QtInfoMsg && line.message.startsWith(QStringLiteral("Velnora: ")))
            info << line.message;
    // File and backend have to share one line, so a log split over two "Velnora: " lines fails
    // here.
    QCOMPARE(info.size(), 1);
    QVERIFY2(info.first().contains("/etc/xdg/Velnora/velnora/velnora-settings.json")
                 && info.first().contains("StartupBackend"),
             qPrintable(info.first()));
}

void TestAppStartup::toolkitAsksForEglUnlessTheUserChose_data()
{
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QByteArray>("expected");
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // A null "given" stands for an unset variable. On Unix other than macOS start-up then fills in
    // xcb_egl; elsewhere it must leave the variable unset.
    QTest::newRow("not set") << QByteArray() << QByteArray("xcb_egl");
#else
    QTest::newRow("not set") << QByteArray() << QByteArray();
#endif
    // A value that is already there must come through unchanged, even "none".
    QTest::newRow("GLX chosen") << QByteArray("xcb_glx") << QByteArray("xcb_glx");
    QTest::newRow("none chosen") << QByteArray("none") << QByteArray("none");
}

void TestAppStartup::toolkitAsksForEglUnlessTheUserChose()
{
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, expected);
    const QByteArray before = qgetenv("QT_XCB_GL_INTEGRATION");
    const bool wasSet = qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION");
    // isNull() rather than isEmpty(), since a variable set to an empty text is not the same as one
    // that isn't set.
    if (given.isNull())
        qunsetenv("QT_XCB_GL_INTEGRATION");
    else
        qputenv("QT_XCB_GL_INTEGRATION", given);
    AppStartup::prepareToolkit();
    const QByteArray after = qgetenv("QT_XCB_GL_INTEGRATION");
    // The earlier state is put back before the comparison, which returns from the test when it
    // fails. wasSet keeps "unset" apart from "set but empty".
    if (wasSet)
        qputenv("QT_XCB_GL_INTEGRATION", before);
    else
        qunsetenv("QT_XCB_GL_INTEGRATION");
    QCOMPARE(after, expected);
}

void TestAppStartup::mediaLibraryLoads()
{
    // The one test that calls the real loader directly, so it needs libmpv on the machine.
    QVERIFY(initMediaLibrary());
}

void TestAppStartup::missingMediaLibraryStopsBeforeTheBackend()
{
    int backendsMade = 0;
    int settingsRead = 0;
    AppStartup::Settings settings;
    // The answer is there before start() is called, which lets the test demand below that the
    // start has failed by the time the call returns.
    settings.initMedia = [] { return QtFuture::makeReadyFuture(false); };
    settings.loadDeployment = [&settingsRead](QString *) {
        ++settingsRead;
        return std::optional<DeploymentSettings>(DeploymentSettings());
    };
    settings.makeBackend = [&backendsMade](const DeploymentSettings &, QObject *parent) {
        ++backendsMade;
        return new StartupBackend(parent);
    };
    AppStartup startup(settings);
    QTest::ignoreMessage(QtCriticalMsg, "Hata: medya kitaplıkları (libmpv) bulunamadı");
    QFuture<void> started = startup.start();
    // Checked without running the event loop: a library known to be missing must stop the start
    // within the call itself.
    QVERIFY(started.isFinished());
    QVERIFY(failed(started));
    QCOMPARE(backendsMade, 0);
    // The settings come after the media check, so they mustn't even be read.
    QCOMPARE(settingsRead, 0);
    QVERIFY(!startup.engine());
    QVERIFY(QGuiApplication::topLevelWindows().isEmpty());
}

void TestAppStartup::backendFailureStopsBeforeAnyWindow()
{
    StartupBackend *backend = nullptr;
    AppStartup::Settings settings;
    settings.initMedia = [] { return QtFuture::makeReadyFuture(true); };
    settings.loadDeployment = [](QString *) { return std::optional<DeploymentSettings>(DeploymentSettings()); };
    // Keeps a pointer to the stub so that its call count can be read after the start; the object
    // itself is given the parent that start-up passes in.
    settings.makeBackend = [&backend](const DeploymentSettings &, QObject *parent) {
        backend = new StartupBackend(parent);
        backend->failure = Failure::backend(errc::Unavailable, QStringLiteral("store locked"));
        return backend;
    };
    AppStartup startup(settings);
    // The expected line is the "Hata: " prefix followed by the failure's code in brackets and its
    // message.
    QTest::ignoreMessage(QtCriticalMsg, "Hata: [UNAVAILABLE] store locked");
    QFuture<void> started = startup.start();
    QTRY_VERIFY_WITH_TIMEOUT(started.isFinished(), testing::kSlow);
    QVERIFY(failed(started));
    // One call only: a failed initialisation isn't tried again.
    QCOMPARE(backend->initializeCalls, 1);
    QVERIFY(!startup.engine());
    QVERIFY(QGuiApplication::topLevelWindows().isEmpty());
}

void TestAppStartup::showsTheSignInScreenOnceTheBackendIsReady()
{
    // Shared between the test and the stub: initialize() starts the promise and hands out its
    // future, and the test finishes it further down.
    auto ready = std::make_shared<QPromise<void>>();
    AppStartup::Settings settings;
    settings.loadDeployment = [](QString *) {
        DeploymentSettings deployment;
        // Followed through to the authentication service below, to show that the deployment's
        // domain is really used.
        deployment.mailDomain = QStringLiteral("okul.example");
        return std::optional<DeploymentSettings>(deployment);
    };
    settings.makeBackend = [ready](const DeploymentSettings &, QObject *parent) {
        auto *backend = new StartupBackend(parent);
        backend->pending = ready;
        return backend;
    };
    QTemporaryDir iconDir;
    // A plain red picture, so one pixel is enough to recognise it on the window later.
    QImage iconPicture(48, 48, QImage::Format_ARGB32);
    iconPicture.fill(Qt::red);
    settings.windowIcon = iconDir.filePath(QStringLiteral("icon.png"));
    QVERIFY(iconPicture.save(settings.windowIcon));
    // The icon belongs to the whole application; clearing it makes the check for "no icon yet"
    // independent of earlier tests.
    QGuiApplication::setWindowIcon(QIcon());
    AppStartup startup(settings);
    QFuture<void> started = startup.start();
    // Nothing is shown before the backend is ready (nothing to wait for; a
    // slow machine only lets less of a wrong start show).
    QTest::qWait(50);
    QVERIFY(!startup.engine());
    QVERIFY(QGuiApplication::topLevelWindows().isEmpty());
    QVERIFY(QGuiApplication::windowIcon().isNull());
    // Only finish() is needed, because the stub has already started the promise. From here
    // start-up may go on to build the window.
    ready->finish();
    QTRY_VERIFY_WITH_TIMEOUT(started.isFinished(), testing::kSlow);
    QVERIFY(!failed(started));

    QCOMPARE(startup.engine()->rootObjects().size(), 1);
    QVERIFY(startup.providers());
    // The container the screens are given is the one start-up made.
    QCOMPARE(RouterProvider::instance()->router()->providers(), startup.providers());
    QCOMPARE(startup.providers()->authServiceProvider()->mailDomain(), QStringLiteral("okul.example"));
    auto *window = qobject_cast<QQuickWindow *>(startup.engine()->rootObjects().first());
    QVERIFY(window);
    QCOMPARE(window->title(), QStringLiteral("Velnora"));
    QCOMPARE(QQuickStyle::name(), QStringLiteral("Material"));
    // Both are checked: the default QLocale used by C++ code, and the locale property the window's
    // QML controls take theirs from.
    QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
    QCOMPARE(window->property("locale").value<QLocale>().name(), QStringLiteral("en_US"));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Before the sign-in state is known: the sign-in screen.
    QCOMPARE(RouterProvider::instance()->router()->location(), QStringLiteral("/login"));
    // The router's location changes at once, while the page itself may need more time to load, so
    // this one is polled.
    QTRY_COMPARE_WITH_TIMEOUT(testing::currentPageName(window), QStringLiteral("loginPage"), testing::kSlow);
    // The icon comes once the window has shown.
    QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::windowIcon().isNull(), testing::kSlow);
    // The centre pixel shows that it is the picture saved above, not merely some icon.
    QCOMPARE(window->icon().pixmap(QSize(48, 48)).toImage().pixelColor(24, 24), QColor(Qt::red));
}

void TestAppStartup::restoredSessionWithoutProfileGetsOne()
{
    // The run that registered the account was killed between its two
    // steps: the session is kept, the profile was never written. The next
    // start signs that session in again without the sign-in screen, and the
    // account gets the profile registration would have written.
    auto *backend = new testing::MemoryBackend;
    const QString uid = backend->addAccount(QStringLiteral("Veli@okul.example"), QStringLiteral("secret1"));
    // Signing in before the app starts gives it a session to find; the next check confirms that
    // this alone wrote no profile.
    QVERIFY(testing::waitFor(
        backend->signInWithEmailAndPassword(QStringLiteral("Veli@okul.example"), QStringLiteral("secret1"))));
    QVERIFY(!backend->document(QStringLiteral("users/") + uid));
    testing::StartedApp app;
    QVERIFY(app.start(backend, QStringLiteral("okul.example")));
    QTRY_VERIFY_WITH_TIMEOUT(backend->document(QStringLiteral("users/") + uid).has_value(), testing::kSlow);
    // "Veli" is the part of the address before the "@". The other fields keep their defaults, and
    // the whole map is compared, so an extra or missing field fails as well.
    UserModel fresh;
    fresh.uid = uid;
    fresh.username = QStringLiteral("Veli");
    QCOMPARE(backend->document(QStringLiteral("users/") + uid).value(), fresh.toMap());
    QTRY_COMPARE_WITH_TIMEOUT(testing::currentPageName(app.window()), QStringLiteral("homePage"), testing::kSlow);
}

void TestAppStartup::mediaLibraryFoundMissingLaterStopsStartUp()
{
    auto media = std::make_shared<QPromise<bool>>();
    // Started but without a result, so start-up sees a library that is still loading.
    media->start();
    AppStartup::Settings settings;
    settings.initMedia = [media] { return media->future(); };
    settings.loadDeployment = [](QString *) { return std::optional<DeploymentSettings>(DeploymentSettings()); };
    settings.makeBackend = [](const DeploymentSettings &, QObject *parent) { return new StartupBackend(parent); };
    AppStartup startup(settings);
    QFuture<void> started = startup.start();
    // Start-up goes on while libmpv loads: the window shows meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(startup.engine() && startup.engine()->rootObjects().size() == 1, testing::kSlow);
    // The window alone doesn't complete the start; it stays open until the media result is known.
    QVERIFY(!started.isFinished());

    // Capturing begins only now, so lines logged while the window was built don't count among the
    // errors.
    testing::LogCapture log;
    // Start-up learns through the future that loading has failed, with the window already on
    // screen.
    media->addResult(false);
    media->finish();
    QTRY_VERIFY_WITH_TIMEOUT(started.isFinished(), testing::kSlow);
    QVERIFY(failed(started));
    QStringList errors;
    for (const auto &line : log.lines())
        if (line.message.startsWith(QStringLiteral("Hata: ")))
            errors << line.message;
    QCOMPARE(errors, QStringList{AppStartup::mediaMissingMessage});
}

int main(int argc, char *argv[])
{
    // Has to come before QGuiApplication, whose constructor loads the platform plugin that reads
    // QT_XCB_GL_INTEGRATION. QTEST_MAIN leaves no room for such a step, hence the main() written
    // out here.
    AppStartup::prepareToolkit();
    QGuiApplication app(argc, argv);
    // The hosted backend linked here rather than loaded as the app's module.
    HostedBackendModule::useLinked([](const FirebaseOptions &options, QObject *parent) -> Backend * {
        // Registered before the tests run, since those with Firebase options go through the app's
        // own choice of backend. The parent passed in becomes the owner.
        return new firebase::FirebaseBackend(options, parent);
    });
    TestAppStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_app_startup.moc"
