import QtQuick
import QtQuick.Controls
import Velnora

// The account screens' full-width action button: brand red with a coloured
// shadow; while busy it is disabled and shows a white progress ring instead
// of its label.
Button {
    id: control
    property string label
    property bool busy: false
    property color fillColor: AppPalette.brandRed
    property real elevation: 10
    property color shadowColor: AppPalette.alpha(AppPalette.brandRed, 0.4)

    enabled: !busy
    implicitHeight: 56
    padding: 0
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    focusPolicy: Qt.StrongFocus

    // Space presses the button (the toolkit's own), and so do Return and
    // Enter while it has the focus.
    Keys.onReturnPressed: (event) => activate(event)
    Keys.onEnterPressed: (event) => activate(event)
    function activate(event) {
        if (control.enabled && !event.isAutoRepeat)
            control.clicked()
    }

    Accessible.name: label
    // A screen reader's press does what a click does (Qt's own press action
    // of a button does not click it).
    Accessible.onPressAction: if (control.enabled) control.clicked()

    background: Item {
        BoxShadow {
            anchors.fill: parent
            visible: control.enabled && control.elevation > 0
            color: control.shadowColor
            offsetY: control.elevation / 2
            blurRadius: control.elevation * 1.5
            radius: 16
        }

        Rectangle {
            anchors.fill: parent
            radius: 16
            // Disabled: the toolkit's disabled fill (black at 12 %).
            color: control.enabled ? control.fillColor : Qt.rgba(0, 0, 0, 0.12)

            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: "white"
                opacity: !control.enabled ? 0 : control.down ? 0.16 : (control.hovered || control.visualFocus) ? 0.08 : 0
            }
        }

        // Keyboard focus: a dark ring just outside the button.
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -4
            radius: 20
            visible: control.visualFocus
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(0, 0, 0, 0.87)
        }
    }

    contentItem: Item {
        implicitHeight: 56

        Label {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: !control.busy
            text: control.label
            color: control.enabled ? "white" : Qt.rgba(0, 0, 0, 0.38)
            font.pixelSize: 16
            font.weight: Font.Bold
            font.letterSpacing: 0.5
        }

        ProgressRing {
            anchors.centerIn: parent
            objectName: "busyRing"
            visible: control.busy
            width: 24
            height: 24
            strokeWidth: 2.5
            color: "white"
        }
    }
}
