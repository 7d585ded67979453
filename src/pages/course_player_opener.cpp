#include "pages/course_player_opener.h"

#include <QPointer>
#include <QQuickItem>
#include <QTimer>

namespace velnora {

namespace {
void pushPlayerPage(const QString &, const QString &)
{
    // Wired to the navigation stack once the player page is part of the app.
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
