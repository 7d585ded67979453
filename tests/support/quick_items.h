#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace velnora::testing {

// The first item below root (depth first) with the given object name.
QQuickItem *findItem(QQuickItem *root, const QString &name);

// A left click at the centre of item, in its window.
void clickItem(QQuickWindow *window, QQuickItem *item);

}  // namespace velnora::testing
