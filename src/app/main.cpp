#include "app/app_startup.h"
#include "app/command_line.h"
#include "core/app_identity.h"

#include <QGuiApplication>
#include <QIcon>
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
    // The installed desktop entry and icon carry the same id.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.velnora.Velnora"));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("com.velnora.Velnora"), QIcon(QStringLiteral(":/velnora/icon.png"))));
    velnora::AppStartup startup;
    return startup.exec();
}
