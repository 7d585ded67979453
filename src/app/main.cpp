#include "core/app_identity.h"
#include "app/app_startup.h"

#include <QGuiApplication>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

int main(int argc, char *argv[])
{
    velnora::AppStartup::prepareToolkit();
    QGuiApplication app(argc, argv);
    velnora::applyAppIdentity();
    velnora::AppStartup startup;
    return startup.exec();
}
