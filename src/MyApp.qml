import QtQuick
import QtQuick.Controls.Material

ApplicationWindow {
    width: 1280
    height: 800
    visible: true
    title: "Velnora"
    Material.theme: Material.Light

    Label {
        anchors.centerIn: parent
        text: "Velnora"
    }
}
