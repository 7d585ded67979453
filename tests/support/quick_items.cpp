#include "support/quick_items.h"

#include <QSignalSpy>
#include <QTest>

namespace velnora::testing {

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

void clickItem(QQuickWindow *window, QQuickItem *item)
{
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
