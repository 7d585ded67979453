#include "app/app_startup.h"
#include "app/command_line.h"
#include "core/app_identity.h"

#include <QGuiApplication>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

int main(int argc, char *argv[])
{
    if (const auto exitCode = velnora::handleInformationOptions(argc, argv))
        return *exitCode;
    velnora::AppStartup::prepareLogging();
    velnora::AppStartup::prepareToolkit();
    QGuiApplication app(argc, argv);
    velnora::applyAppIdentity();
    // The installed desktop entry and icon carry the same id; the window's
    // own icon is set once it shows (AppStartup::Settings::windowIcon).
    QGuiApplication::setDesktopFileName(QStringLiteral("com.velnora.Velnora"));
    velnora::AppStartup startup;
    return startup.exec();
}
