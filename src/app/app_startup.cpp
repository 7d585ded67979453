#include "app/app_startup.h"

#include "app/first_frame_report.h"
#include "app/hosted_backend_module.h"
#include "app/store_problem.h"
#include "components/icon_fonts.h"
#include "notices/notice_queue.h"
#include "providers/app_providers.h"
#include "navigation/router.h"
#include "navigation/router_provider.h"
#include "player/mpv_library.h"
#include "backend/backend.h"
#include "backend/embedded/embedded_store.h"
#include "backend/firebase/emulator_hosts.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QPromise>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>

namespace velnora {

namespace {

void logLine(const QString &line)
{
    qCritical().noquote() << line;
}

QFuture<void> failedFuture(const Failure &failure)
{
    QPromise<void> promise;
    promise.start();
    promise.setException(failure);
    promise.finish();
    return promise.future();
}

// Which settings file start-up used and which backend runs, in one line.
void logChoice(const DeploymentSettings &deployment, const Backend &backend)
{
    const QString settings = deployment.sourceFile.isEmpty()
        ? QStringLiteral("no %1 found (searched %2)")
              .arg(DeploymentSettings::kFileName,
                   QDir::toNativeSeparators(DeploymentSettings::searchDirectories().join(QStringLiteral(", "))))
        : QDir::toNativeSeparators(deployment.sourceFile);
    qInfo().noquote() << QStringLiteral("Velnora: settings: %1; backend: %2").arg(settings, backend.describe());
}

bool holdsItem(const QQuickItem *item, const QString &name)
{
    if (!item)
        return false;
    if (item->objectName() == name)
        return true;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.begin(), children.end(),
                       [&name](const QQuickItem *child) { return holdsItem(child, name); });
}

// When asked (see FirstFrameReport), reports the first frame that shows the
// sign-in screen and ends the program.
void reportFirstFrame(QQmlApplicationEngine &engine, QObject *owner)
{
    if (!FirstFrameReport::isAsked() || engine.rootObjects().isEmpty())
        return;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return;
    new FirstFrameReport(window, [window] {
        return holdsItem(window->contentItem(), QStringLiteral("loginPage"));
    }, owner);
}

}  // namespace

void AppStartup::prepareToolkit()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // On X11, OpenGL through EGL rather than GLX: mpv can take hardware
    // decoded (VA-API) frames into the render context only on EGL. Qt still
    // falls back to GLX on its own where EGL cannot be initialised, and a
    // choice the user made in the environment stands.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_egl");
#endif
    // Qt Quick packs small pictures (shadows, the logo) into one atlas
    // texture sized after the screen, 2048×1024 at 1280×800: 8 MB held for
    // the whole run, also while a lesson plays. The app's small pictures
    // fill a fraction of 512×512; larger ones get textures of their own.
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") && !qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT")) {
        qputenv("QSG_ATLAS_WIDTH", "512");
        qputenv("QSG_ATLAS_HEIGHT", "512");
    }
    prepareRendering();
}

void AppStartup::prepareRendering()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    // Text drawn from the platform's glyphs (FreeType, hinted as the desktop
    // is) rather than from distance fields: nothing in the app scales text,
    // and a distance field costs each new glyph a field computed on the
    // render thread, which the first frame of a screen waits for.
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
}

void AppStartup::prepareLogging()
{
    qSetMessagePattern(QStringLiteral("%{message}"));
}

void AppStartup::prepareEngine(QQmlEngine *engine)
{
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
}

AppStartup::AppStartup() : AppStartup(Settings()) {}

AppStartup::AppStartup(Settings settings, QObject *parent) : QObject(parent), m_settings(std::move(settings))
{
    // The rest of step 1: the look and the toolkit's own texts (en-US).
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QGuiApplication::setFont(QFont(QStringList{QStringLiteral("Roboto"), QStringLiteral("DejaVu Sans")}));
    // Read while the window's QML is compiled.
    IconFonts::startLoading();
}

Backend *AppStartup::deploymentBackend(const DeploymentSettings &settings, QObject *parent)
{
    if (settings.usesHostedBackend()) {
        // An emulator elsewhere would get the password and the API key
        // without TLS.
        const QString problem = firebase::emulatorHostsProblem();
        if (!problem.isEmpty())
            throw Failure::service(problem);
        return HostedBackendModule::make(*settings.firebase, parent);
    }
    return new EmbeddedStore(parent);
}

AppStartup::~AppStartup()
{
    // The window goes before what it shows, the providers before the backend
    // they listen to.
    m_engine.reset();
    m_rootEngine.reset();
    delete std::exchange(m_routerProvider, nullptr);
    delete std::exchange(m_providers, nullptr);
    delete std::exchange(m_backend, nullptr);
    // A start-up that stopped early may leave them being read.
    IconFonts::finishLoading();
}

QFuture<void> AppStartup::start()
{
    // Step 2; what is not known yet is awaited beside steps 3 and 4.
    const QFuture<bool> media = m_settings.initMedia ? m_settings.initMedia() : QFuture<bool>();
    if (media.isFinished() && (media.resultCount() == 0 || !media.result())) {
        logLine(mediaMissingMessage);
        return failedFuture(Failure::service(mediaMissingMessage));
    }
    m_mediaReady = media.isFinished();
    // The QML loader starts on its thread now, while the settings are read
    // and the backend is made.
    prepareRoot();

    // Step 3.
    QString error;
    std::optional<DeploymentSettings> deployment =
        m_settings.loadDeployment ? m_settings.loadDeployment(&error) : DeploymentSettings();
    if (!deployment) {
        logLine(QStringLiteral("Hata: ") + error);
        return failedFuture(Failure::service(error));
    }
    m_deployment = *deployment;
    QFuture<void> ready;
    try {
        if (!m_settings.makeBackend)
            throw Failure::service(QStringLiteral("arka uç yapılandırılmadı"));
        m_backend = m_settings.makeBackend(m_deployment, this);
        logChoice(m_deployment, *m_backend);
        ready = m_backend->initialize();
    } catch (...) {
        const Failure failure = failureFrom(std::current_exception());
        logLine(QStringLiteral("Hata: ") + failure.toString());
        return failedFuture(failure);
    }

    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    if (!m_mediaReady)
        awaitMedia(media, promise);
    awaitBackend(ready, promise);
    return promise->future();
}

void AppStartup::prepareRoot()
{
    // Before the backend is made and while it gets ready (the embedded
    // store opens on a thread of its own), an engine reads and compiles the
    // window's QML and the sign-in screen's, with the modules they import;
    // step 4 then only creates them.
    m_rootEngine = std::make_unique<QQmlApplicationEngine>();
    prepareEngine(m_rootEngine.get());
    for (const QUrl &url : {m_settings.root, Router::moduleBase.resolved(QUrl(QStringLiteral("pages/auth/LoginPage.qml")))})
        new QQmlComponent(m_rootEngine.get(), url, QQmlComponent::PreferSynchronous, m_rootEngine.get());
}

void AppStartup::awaitMedia(QFuture<bool> loaded, const std::shared_ptr<QPromise<void>> &promise)
{
    loaded.then(this, [this, promise](bool usable) {
        if (promise->future().isFinished())
            return;
        if (!usable) {
            logLine(mediaMissingMessage);
            promise->setException(Failure::service(mediaMissingMessage));
            promise->finish();
            return;
        }
        m_mediaReady = true;
        if (m_rootShown)
            promise->finish();
    });
}

void AppStartup::awaitBackend(QFuture<void> ready, const std::shared_ptr<QPromise<void>> &promise)
{
    ready.then(this, [this, promise](QFuture<void> done) {
        // Stopped meanwhile (libmpv missing).
        if (promise->future().isFinished())
            return;
        try {
            done.waitForFinished();
        } catch (...) {
            const Failure failure = failureFrom(std::current_exception());
            logLine(QStringLiteral("Hata: ") + failure.toString());
            // The embedded store's file cannot be opened: say so in a
            // window, which the user can act on, rather than only here.
            if (auto *store = qobject_cast<EmbeddedStore *>(m_backend)) {
                showStoreProblem(*store, failure, promise);
                return;
            }
            promise->setException(failure);
            promise->finish();
            return;
        }
        // Step 4.
        showRoot();
        if (m_engine->rootObjects().isEmpty()) {
            promise->setException(Failure::service(QStringLiteral("MyApp yüklenemedi")));
            promise->finish();
            return;
        }
        m_rootShown = true;
        if (m_mediaReady)
            promise->finish();
    });
}

void AppStartup::showStoreProblem(const EmbeddedStore &store, const Failure &failure,
                                  const std::shared_ptr<QPromise<void>> &promise)
{
    const QString file = store.databaseFile();
    auto *problem = new StoreProblem(QFileInfo(file).path(), file, failure.message(), this);
    m_storeProblem = problem;
    connect(problem, &StoreProblem::quitRequested, this, [this, problem, failure, promise] {
        closeStoreProblem(problem);
        promise->setException(failure);
        promise->finish();
    });
    connect(problem, &StoreProblem::moved, this, [this, problem, promise] {
        closeStoreProblem(problem);
        // A new store on the empty place, awaited as the first one was.
        delete std::exchange(m_backend, nullptr);
        QFuture<void> ready;
        try {
            m_backend = m_settings.makeBackend(m_deployment, this);
            ready = m_backend->initialize();
        } catch (...) {
            const Failure again = failureFrom(std::current_exception());
            logLine(QStringLiteral("Hata: ") + again.toString());
            promise->setException(again);
            promise->finish();
            return;
        }
        awaitBackend(ready, promise);
    });

    applyWindowIcon();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    prepareEngine(m_engine.get());
    m_engine->setInitialProperties({{QStringLiteral("problem"), QVariant::fromValue(problem)}});
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Velnora/app/StoreProblemWindow.qml")));
    if (m_engine->rootObjects().isEmpty()) {
        closeStoreProblem(problem);
        promise->setException(failure);
        promise->finish();
    }
}

void AppStartup::closeStoreProblem(StoreProblem *problem)
{
    if (m_engine)
        m_engine.release()->deleteLater();
    problem->deleteLater();
    if (m_storeProblem == problem)
        m_storeProblem = nullptr;
}

void AppStartup::showRoot()
{
    m_providers = new AppProviders(m_backend, m_deployment.mailDomain, this);
    // A session kept from a run that was killed while it registered the
    // account has no profile, and no lesson it finishes would be recorded.
    m_providers->authServiceProvider()->restoreMissingProfile();
    if (m_settings.outboxDirectory)
        m_providers->courseServiceProvider()->setOutboxDirectory(m_settings.outboxDirectory());
    m_routerProvider = new RouterProvider(this);
    m_routerProvider->watch(m_providers);
    RouterProvider::setInstance(m_routerProvider);
    NoticeQueue::instance();

    if (m_rootEngine) {
        m_engine = std::move(m_rootEngine);
    } else {
        m_engine = std::make_unique<QQmlApplicationEngine>();
        prepareEngine(m_engine.get());
    }
    m_engine->load(m_settings.root);
    reportFirstFrame(*m_engine, this);
    loadMediaAfterFirstFrame();
}

void AppStartup::loadMediaAfterFirstFrame()
{
    // libmpv loads once the window has shown its first frame (see
    // mpv_library.h); the player waits for it if it comes first. The
    // window's icon is decoded then too.
    auto *window = m_engine->rootObjects().isEmpty()
        ? nullptr
        : qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    auto afterFirstFrame = [this] {
        applyWindowIcon();
        startLoadingMediaLibrary();
    };
    if (!window) {
        afterFirstFrame();
        return;
    }
    connect(window, &QQuickWindow::frameSwapped, this, afterFirstFrame,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void AppStartup::applyWindowIcon() const
{
    if (!m_settings.windowIcon.isEmpty())
        QGuiApplication::setWindowIcon(QIcon(m_settings.windowIcon));
}

int AppStartup::exec()
{
    QFuture<void> started = start();
    if (started.isFinished() && started.isValid()) {
        try {
            started.waitForFinished();
        } catch (...) {
            return 1;
        }
    }
    bool failed = false;
    started.onFailed(this, [&failed] {
        failed = true;
        QCoreApplication::exit(1);
    });
    const int code = QGuiApplication::exec();
    return failed ? 1 : code;
}

}  // namespace velnora
