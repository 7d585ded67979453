/*
 * Holds a router built for the current sign-in state and replaces it whole when that state
 * changes. refresh() compares a new reading with the state in use and calls rebuild() on a
 * difference; rebuild() itself replaces the router even when the state is the same.
 */
#include "router_provider.h"

#include <QCoreApplication>
#include <QJSEngine>

namespace velnora {

namespace {
QPointer<RouterProvider> g_instance;
}

RouterProvider::RouterProvider(QObject *parent) : QObject(parent)
{
    m_router = new Router(m_state, {}, this);
}

RouterProvider::~RouterProvider() = default;

void RouterProvider::refresh()
{
    if (m_read && m_read() != m_state)
        rebuild();
}

void RouterProvider::rebuild()
{
    m_state = m_read ? m_read() : SignInState::loading();
    Router *old = m_router;
    m_router = new Router(m_state, {}, this);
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
    // Keeps the QML engine from deleting an object that C++ code also reaches through instance().
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

}  // namespace velnora
