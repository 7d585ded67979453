#include "support/started_app.h"

#include "navigation/router.h"
#include "navigation/router_provider.h"
#include "support/memory_backend.h"
#include "support/quick_items.h"
#include "support/test_support.h"

#include <QQmlApplicationEngine>
#include <QTest>

namespace velnora::testing {

StartedApp::~StartedApp()
{
    stop();
}

bool StartedApp::start(MemoryBackend *backend, const QString &mailDomain, const QUrl &root)
{
    stop();
    // The start-up deletes the backend it made. One it never took over goes
    // with the start-up's settings.
    auto pending = std::make_shared<std::unique_ptr<MemoryBackend>>(backend);
    AppStartup::Settings settings;
    settings.loadDeployment = [mailDomain](QString *) {
        DeploymentSettings deployment;
        deployment.mailDomain = mailDomain;
        return std::optional<DeploymentSettings>(deployment);
    };
    settings.makeBackend = [pending](const DeploymentSettings &, QObject *parent) -> Backend * {
        MemoryBackend *taken = pending->release();
        if (taken)
            taken->setParent(parent);
        return taken;
    };
    if (!root.isEmpty())
        settings.root = root;
    m_dataDir = std::make_unique<QTemporaryDir>();
    settings.outboxDirectory = [dir = m_dataDir->path()] { return dir + QStringLiteral("/outbox"); };
    m_startup = std::make_unique<AppStartup>(settings);

    if (std::optional<Failure> failure = failureOf(m_startup->start(), kSlow)) {
        qWarning().noquote() << "start-up failed:" << failure->toString();
        return false;
    }
    QQmlApplicationEngine *engine = m_startup->engine();
    if (!engine || engine->rootObjects().size() != 1) {
        qWarning() << "start-up did not load exactly one root object";
        return false;
    }
    m_window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
    if (!m_window) {
        qWarning() << "the root is not a window";
        return false;
    }
    if (!QTest::qWaitForWindowExposed(m_window, kSlow))
        return false;
    // Until the backend has told whether somebody is signed in, the router
    // shows the sign-in screen provisionally and replaces it once it knows:
    // a press on that first screen could be lost with it.
    const auto known = [this] {
        RouterProvider *provider = routers();
        return provider && provider->router()
               && provider->router()->signInState().phase != SignInState::Phase::Loading;
    };
    if (!QTest::qWaitFor(known, kSlow)) {
        qWarning() << "the sign-in state never became known";
        return false;
    }
    // The screen for that state laid out.
    return frameDrawn(m_window, kSlow);
}

void StartedApp::stop()
{
    m_window = nullptr;
    m_startup.reset();
}

AppProviders *StartedApp::providers() const
{
    return m_startup ? m_startup->providers() : nullptr;
}

RouterProvider *StartedApp::routers() const
{
    return RouterProvider::instance();
}

}  // namespace velnora::testing
