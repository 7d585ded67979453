/*
 * Holds one router for the current sign-in state and swaps it for a fresh one when that state
 * differs. The watched source's signal reaches refresh, which reads the state again through the
 * stored reader and calls rebuild only on a real difference. The instance is kept in a guarded
 * pointer, and create makes one only when setInstance has not supplied it.
 */
#include "navigation/router_provider.h"

#include "providers/app_providers.h"

#include <QCoreApplication>
#include <QJSEngine>

namespace velnora {

namespace {
QPointer<RouterProvider> g_instance;
}

SignInState signInStateOf(const StreamProvider<OptionalAccount> &auth)
{
    SignInState state;
    switch (auth.status()) {
    case ProviderState::Loading:
        state.phase = SignInState::Phase::Loading;
        break;
    case ProviderState::Ready:
        state.phase = SignInState::Phase::Ready;
        break;
    case ProviderState::Failed:
        state.phase = SignInState::Phase::Failed;
        break;
    }
    // The account carried, also through loading and failure.
    if (auth.value() && auth.value()->has_value()) {
        state.hasAccount = true;
        state.uid = (*auth.value())->uid;
    }
    return state;
}

void RouterProvider::watch(AppProviders *providers)
{
    // Stored before the watch below, because that call rebuilds at once and the new router takes
    // its container from here.
    m_providers = providers;
    StreamProvider<OptionalAccount> *auth = providers->authStateProvider();
    // The cast to the base matches the class that declares the signal. The guarded pointer lets
    // the reader answer with the loading state once the provider is gone.
    watch(static_cast<ProviderState *>(auth), &ProviderState::changed,
          [auth = QPointer<ProviderState>(auth)] {
              return auth ? signInStateOf(*static_cast<StreamProvider<OptionalAccount> *>(auth.data()))
                          : SignInState::loading();
          });
}

RouterProvider::RouterProvider(QObject *parent) : QObject(parent)
{
    m_router = new Router(m_state, {}, this);
}

RouterProvider::~RouterProvider() = default;

void RouterProvider::refresh()
{
    // A signal that leaves phase, account and uid as they were keeps the router and its stack. A
    // switch from uid "a" to uid "b" differs by uid alone and still rebuilds.
    if (m_read && m_read() != m_state)
        rebuild();
}

void RouterProvider::rebuild()
{
    m_state = m_read ? m_read() : SignInState::loading();
    Router *old = m_router;
    m_router = new Router(m_state, {}, this);
    m_router->setProviders(m_providers);
    emit routerChanged();
    // The view may still be handling the old router's last signal.
    if (old)
        old->deleteLater();
}

RouterProvider *RouterProvider::instance()
{
    return g_instance;
}

void RouterProvider::setInstance(RouterProvider *provider)
{
    g_instance = provider;
}

RouterProvider *RouterProvider::create(QQmlEngine *, QJSEngine *)
{
    if (!g_instance)
        g_instance = new RouterProvider(QCoreApplication::instance());
    // Keeps the engine from deleting an object that C++ owns.
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

}  // namespace velnora
