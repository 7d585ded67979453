#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace velnora {

// One page of the app, declared once: the only place that names the page,
// its QML file and the way it is opened. The router matches its routes here,
// PageOpener opens the others by name, and the navigation view (MyApp.qml)
// shows whatever the router's stack holds, so adding a page means adding a
// declaration.
//
// Besides the arguments of its opener, every page gets its services from the
// router: the provider container as the initial property `providers` (see
// Router::propertiesAt), which the page hands to its state.
struct PageDeclaration {
    enum class Opening {
        // A route: shown by its path with go or push, through the sign-in
        // guard.
        Route,
        // No route: put over the current page by PageOpener, with the
        // arguments it names, and dropped with the router that holds it.
        OverCurrent,
    };

    // A route's path ("/home"), which is its only name; for a page that is
    // no route, the name its opener asks for ("coursePlayer").
    QString name;
    Opening opening = Opening::Route;
    // The page's QML, relative to the app's QML module.
    QString file;
    // The initial properties the opener must give (none for a route).
    QStringList arguments;

    bool isRoute() const { return opening == Opening::Route; }
};

// Every page of the app; the routes in the order the router matches them.
const QList<PageDeclaration> &pageDeclarations();

// The declaration of that name, or nullptr.
const PageDeclaration *pageDeclaration(const QString &name);

}  // namespace velnora
