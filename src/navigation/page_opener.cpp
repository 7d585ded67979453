#include "navigation/page_opener.h"

#include "navigation/router_provider.h"

#include <QPointer>
#include <QQuickItem>
#include <QTimer>

#include <memory>

namespace velnora {

namespace {
// On the current router's stack, which the navigation view shows.
void openOnRouter(const QString &page, const QVariantMap &arguments)
{
    RouterProvider *routers = RouterProvider::instance();
    if (!routers || !routers->router())
        return;
    routers->router()->open(page, arguments);
}

PageOpener::Handler &handler()
{
    static PageOpener::Handler h = openOnRouter;
    return h;
}

void openNow(const QString &page, const QVariantMap &arguments)
{
    // A copy: the handler may replace itself while it runs.
    const PageOpener::Handler h = handler();
    h(page, arguments);
}
}  // namespace

PageOpener::PageOpener(QObject *parent) : QObject(parent) {}

void PageOpener::open(const QString &page, const QVariantMap &arguments)
{
    openNow(page, arguments);
}

void PageOpener::openAfterPress(QQuickItem *origin, const QString &page, const QVariantMap &arguments)
{
    if (!origin)
        return;
    // Any push, pop or new router before the open's turn means the press was
    // made on a screen that is no longer the one shown.
    RouterProvider *routers = RouterProvider::instance();
    QPointer<Router> router = routers ? routers->router() : nullptr;
    auto moved = std::make_shared<bool>(false);
    QMetaObject::Connection watch;
    if (router)
        watch = QObject::connect(router, &Router::changed, origin, [moved] { *moved = true; });
    // With the origin as context the call is dropped if it is destroyed first.
    QTimer::singleShot(0, origin, [item = QPointer<QQuickItem>(origin), page, arguments, router, moved, watch] {
        QObject::disconnect(watch);
        RouterProvider *routers = RouterProvider::instance();
        const bool sameScreen = !*moved && (routers ? routers->router() : nullptr) == router.data();
        if (sameScreen && isShown(item))
            openNow(page, arguments);
    });
}

bool PageOpener::isShown(const QQuickItem *item)
{
    return item && item->window() && item->isVisible();
}

void PageOpener::setHandler(Handler h)
{
    handler() = h ? std::move(h) : Handler(openOnRouter);
}

}  // namespace velnora
