import QtQuick
import Velnora

// An icon button of the player overlay: the glyph with 8 of space around
// it, and a round highlight while hovered or pressed.
Item {
    id: button
    property alias glyph: icon.glyph
    property alias family: icon.family
    property alias size: icon.size
    property alias color: icon.color
    // What a screen reader calls the button.
    property string accessibleName
    signal clicked()

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: button.clicked()

    width: icon.size + 16
    height: icon.size + 16

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "white"
        opacity: area.pressed ? 0.16 : area.containsMouse ? 0.08 : 0
    }
    IconText {
        id: icon
        anchors.centerIn: parent
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
