#pragma once

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace velnora {

// Opens the course player as a full page over the current one, on the
// current router's navigation stack. The home screen's course cards and badge
// tiles use it.
class CoursePlayerOpener : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Puts the player for a course on the navigation stack.
    using Handler = std::function<void(const QString &courseId, const QString &courseTitle)>;

    // The player page, relative to the app's QML module.
    static constexpr const char *playerPage = "pages/course_player/CoursePlayerPage.qml";

    explicit CoursePlayerOpener(QObject *parent = nullptr);

    // Opens the player at once.
    Q_INVOKABLE void open(const QString &courseId, const QString &courseTitle);
    // Opens the player on a later turn of the event loop, after the press
    // that asked for it has been handled, and only if `origin` is then still
    // part of the screen (see isShown).
    Q_INVOKABLE void openAfterPress(QQuickItem *origin, const QString &courseId, const QString &courseTitle);

    // An item is part of the screen while it exists, sits in a window and is
    // effectively visible (it and all its ancestors).
    static bool isShown(const QQuickItem *item);

    // Replaces the way the player is put on the stack (tests); an empty
    // handler restores the app's own.
    static void setHandler(Handler handler);
};

}  // namespace velnora
