import QtQuick
import QtQuick.Controls
import Velnora

// The account screens' translucent card, centred in the window and scrolling
// vertically when the window is too small. Its content is one column whose
// items centre themselves across it.
Item {
    id: root
    property real cardOpacity: 0.85
    readonly property real contentWidth: card.width - 2 * horizontalPadding
    readonly property real horizontalPadding: 40
    readonly property real verticalPadding: 50
    readonly property real outerMargin: 24
    default property alias content: column.data

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: frame.height
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        clip: true

        ScrollBar.vertical: ScrollBar {
            policy: flick.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        Item {
            id: frame
            width: flick.width
            height: Math.max(flick.height, card.height + 2 * root.outerMargin)

            BoxShadow {
                anchors.fill: card
                color: AppPalette.alpha(AppPalette.brandRed, 0.1)
                offsetY: 15
                blurRadius: 30
                radius: card.radius
            }

            Rectangle {
                id: card
                objectName: "authCard"
                anchors.centerIn: parent
                width: Math.max(0, Math.min(450, frame.width - 2 * root.outerMargin))
                height: column.implicitHeight + 2 * root.verticalPadding
                radius: 24
                color: Qt.rgba(1, 1, 1, root.cardOpacity)
                border.color: "white"
                border.width: 2

                Column {
                    id: column
                    x: root.horizontalPadding
                    y: root.verticalPadding
                    width: root.contentWidth
                }
            }
        }
    }
}
