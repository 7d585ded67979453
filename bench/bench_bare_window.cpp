// The yardstick of the start-up benchmark: the least a Qt Quick Controls
// Material program does to show a window, an ApplicationWindow with one
// Label. Started with VELNORA_REPORT_FIRST_FRAME=1 it reports its first
// frame the same way the app does, and exits; otherwise it stays open (the
// yardstick of the idle benchmark).
//
//   VELNORA_REPORT_FIRST_FRAME=1 build/bench/bench_bare_window
//                                      prints first_frame_ms=<ms>
#include "app/first_frame_report.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

using namespace velnora;

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 1280
    height: 800
    visible: true
    Label {
        anchors.centerIn: parent
        text: "Velnora"
    }
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    if (FirstFrameReport::isAsked())
        new FirstFrameReport(qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst()), {}, &app);
    return QGuiApplication::exec();
}
