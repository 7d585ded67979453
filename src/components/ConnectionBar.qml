import QtQuick
import QtQuick.Controls
import Velnora

// A slim, quiet strip across the top of the window while the backend cannot
// be reached or finished lessons wait to be written; takes no room
// otherwise.
Rectangle {
    id: bar
    objectName: "connectionBar"

    // Whose connection the bar tells of.
    required property AppProviders providers
    property ConnectionNotice notice: ConnectionNotice {
        providers: bar.providers
    }
    readonly property string text: notice.text

    implicitHeight: notice.shown ? 26 : 0
    visible: notice.shown
    color: AppPalette.raisedCharcoal
    clip: true

    Behavior on implicitHeight {
        NumberAnimation { duration: 150 }
    }

    Label {
        objectName: "connectionBarText"
        anchors.centerIn: parent
        width: parent.width - 24
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
        text: bar.notice.text
        color: "white"
        font.pixelSize: 12
    }
}
