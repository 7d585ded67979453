#pragma once

#include "support/test_support.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace velnora::testing {

// The first item below root (depth first) with the given object name.
QQuickItem *findItem(QQuickItem *root, const QString &name);

// A left click at the centre of item, in its window.
void clickItem(QQuickWindow *window, QQuickItem *item);

// Asks window for a frame and runs the event loop until it has drawn one:
// its items are polished and laid out as of now.
bool frameDrawn(QQuickWindow *window, int timeoutMs = kSlow);

}  // namespace velnora::testing
