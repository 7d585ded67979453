#pragma once

#include "support/test_support.h"

#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace velnora::testing {

// The first item below root (depth first) with the given object name.
QQuickItem *findItem(QQuickItem *root, const QString &name);
// The same below the window's content item.
QQuickItem *findItem(const QQuickWindow *window, const QString &name);
// Every item below root whose object name starts with prefix, depth first.
QList<QQuickItem *> findItems(QQuickItem *root, const QString &prefix);

// The app's pages, on the navigation stack of its root window (MyApp): the
// stack (null while there is none), the page on top of it (null while there
// is none) and that page's object name ("loginPage", "homePage", …; empty
// while there is none), and whether the stack is at rest (no page
// transition runs).
QQuickItem *navigationStack(const QQuickWindow *window);
QQuickItem *currentPage(const QQuickWindow *window);
QString currentPageName(const QQuickWindow *window);
bool stackSettled(const QQuickWindow *window);
// The first item on the page on top (depth first) with the given object name.
QQuickItem *findOnPage(const QQuickWindow *window, const QString &name);

// A left click at the centre of item, in its window.
void clickItem(QQuickWindow *window, QQuickItem *item);

// Asks window for a frame and runs the event loop until it has drawn one:
// its items are polished and laid out as of now.
bool frameDrawn(QQuickWindow *window, int timeoutMs = kSlow);

}  // namespace velnora::testing
