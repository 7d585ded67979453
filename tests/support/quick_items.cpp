/*
 * Finds items in a running Qt Quick scene by object name, tells which page is on top, and drives
 * the window with clicks and frames. The page helpers build on one another, from the window to its
 * stack to the stack's current item, and a missing link yields null, an empty name or false. Tests
 * can therefore poll them while the scene is still loading.
 */
#include "support/quick_items.h"

#include <QSignalSpy>
#include <QTest>

namespace velnora::testing {

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    // The root itself is not tested. A child's whole subtree is searched before its next sibling,
    // so a deep match under the first child wins over the second child.
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

QQuickItem *findItem(const QQuickWindow *window, const QString &name)
{
    return window ? findItem(window->contentItem(), name) : nullptr;
}

QList<QQuickItem *> findItems(QQuickItem *root, const QString &prefix)
{
    QList<QQuickItem *> found;
    if (!root)
        return found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName().startsWith(prefix))
            found << child;
        found << findItems(child, prefix);
    }
    return found;
}

QQuickItem *navigationStack(const QQuickWindow *window)
{
    return window ? window->findChild<QQuickItem *>(QStringLiteral("navigationStack")) : nullptr;
}

QQuickItem *currentPage(const QQuickWindow *window)
{
    QQuickItem *stack = navigationStack(window);
    return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
}

QString currentPageName(const QQuickWindow *window)
{
    QQuickItem *page = currentPage(window);
    return page ? page->objectName() : QString();
}

bool stackSettled(const QQuickWindow *window)
{
    QQuickItem *stack = navigationStack(window);
    // No stack counts as not settled, so a wait on this cannot end before the stack exists.
    return stack && !stack->property("busy").toBool();
}

QQuickItem *findOnPage(const QQuickWindow *window, const QString &name)
{
    return findItem(currentPage(window), name);
}

void clickItem(QQuickWindow *window, QQuickItem *item)
{
    // The item must not be null. An unscaled 100 by 40 item at scene position (10, 20) is clicked
    // at (60, 40).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

bool frameDrawn(QQuickWindow *window, int timeoutMs)
{
    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
    window->update();
    // The render thread may draw it before the wait begins.
    return QTest::qWaitFor([&] { return !frames.isEmpty(); }, timeoutMs);
}

}  // namespace velnora::testing
