#pragma once

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace velnora {

// Opens a declared page (page_declarations.h) by its name on the current
// router's navigation stack; a page that is no route goes on top of the
// current one as a full page. The home screen's course cards and badge tiles
// open the course player with it:
//
//     PageOpener.open("coursePlayer", { courseId: id, courseTitle: title })
class PageOpener : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Puts a page on the navigation stack.
    using Handler = std::function<void(const QString &page, const QVariantMap &arguments)>;

    explicit PageOpener(QObject *parent = nullptr);

    // Opens the page at once.
    Q_INVOKABLE void open(const QString &page, const QVariantMap &arguments = {});
    // Opens the page on a later turn of the event loop, after the press that
    // asked for it has been handled, and only if `origin` is then still part
    // of the screen (see isShown) and the navigation has not moved since the
    // press. Presses that a busy machine hands over together (Return,
    // Escape, Return on a course card) therefore open one page, not one per
    // press: the first one's page covers the origin before the second's turn.
    Q_INVOKABLE void openAfterPress(QQuickItem *origin, const QString &page, const QVariantMap &arguments = {});

    // An item is part of the screen while it exists, sits in a window and is
    // effectively visible (it and all its ancestors).
    static bool isShown(const QQuickItem *item);

    // Replaces the way a page is put on the stack (tests); an empty handler
    // restores the app's own.
    static void setHandler(Handler handler);
};

}  // namespace velnora
