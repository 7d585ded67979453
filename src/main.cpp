/*
 * Starts the app: loads the root QML from the resources and runs the event loop until it ends.
 */
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

int main(int argc, char *argv[])
{
    // The video player draws through OpenGL; keep Qt Quick on it too.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("velnora"));
    QGuiApplication::setOrganizationName(QStringLiteral("Velnora"));

    QQmlApplicationEngine engine;
    // Queued, since load() below runs before exec(): calling exit() directly would have no effect
    // while no event loop runs.
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Velnora/MyApp.qml")));
    return app.exec();
}
