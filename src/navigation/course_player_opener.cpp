#include "navigation/course_player_opener.h"

#include "navigation/router_provider.h"

#include <QPointer>
#include <QQuickItem>
#include <QTimer>

namespace velnora {

namespace {
// The player is no route: it goes on the current router's stack as a plain
// page, which the navigation view shows over the home screen.
void pushPlayerPage(const QString &courseId, const QString &courseTitle)
{
    RouterProvider *routers = RouterProvider::instance();
    if (!routers || !routers->router())
        return;
    routers->router()->pushPage(QString::fromLatin1(CoursePlayerOpener::playerPage),
                                {{QStringLiteral("courseId"), courseId}, {QStringLiteral("courseTitle"), courseTitle}});
}

CoursePlayerOpener::Handler &handler()
{
    static CoursePlayerOpener::Handler h = pushPlayerPage;
    return h;
}

void openNow(const QString &courseId, const QString &courseTitle)
{
    // A copy: the handler may replace itself while it runs.
    const CoursePlayerOpener::Handler h = handler();
    h(courseId, courseTitle);
}
}  // namespace

CoursePlayerOpener::CoursePlayerOpener(QObject *parent) : QObject(parent) {}

void CoursePlayerOpener::open(const QString &courseId, const QString &courseTitle)
{
    openNow(courseId, courseTitle);
}

void CoursePlayerOpener::openAfterPress(QQuickItem *origin, const QString &courseId, const QString &courseTitle)
{
    if (!origin)
        return;
    // With the origin as context the call is dropped if it is destroyed first.
    QTimer::singleShot(0, origin, [item = QPointer<QQuickItem>(origin), courseId, courseTitle] {
        if (isShown(item))
            openNow(courseId, courseTitle);
    });
}

bool CoursePlayerOpener::isShown(const QQuickItem *item)
{
    return item && item->window() && item->isVisible();
}

void CoursePlayerOpener::setHandler(Handler h)
{
    handler() = h ? std::move(h) : Handler(pushPlayerPage);
}

}  // namespace velnora
