import QtQuick
import QtQuick.Controls.Material.impl
import Velnora

// One row of the lesson list. The model gives title, duration, videoUrl,
// current and completed; index is the lesson's place in the course.
Rectangle {
    id: row
    required property int index
    required property string title
    required property string duration
    required property string videoUrl
    required property bool current
    required property bool completed
    // Title, duration and "tamamlandı" for a finished lesson.
    required property string spoken
    // The keyboard's selection is on this row: drawn as a thin outline.
    property bool selected: false
    signal tapped()

    Accessible.role: Accessible.ListItem
    Accessible.name: spoken
    Accessible.selectable: true
    Accessible.selected: current
    Accessible.onPressAction: row.tapped()

    // Material icon glyphs.
    readonly property string checkCircle: "\ue86c"
    readonly property string playArrow: "\ue037"

    implicitHeight: content.implicitHeight + 32 + 1
    color: current ? AppPalette.raisedCharcoal : AppPalette.panelCharcoal
    Behavior on color {
        ColorAnimation { duration: 200 }
    }

    // Left edge: brand red on the current row.
    Rectangle {
        objectName: "currentEdge"
        width: 4
        height: parent.height
        color: row.current ? AppPalette.brandRed : "transparent"
    }
    // Bottom edge.
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.05)
    }

    Ripple {
        x: 4
        width: parent.width - 4
        height: parent.height - 1
        clip: true
        clipRadius: 0
        pressed: tapArea.pressed
        anchor: tapArea
        active: tapArea.pressed || tapArea.containsMouse
        color: Qt.rgba(1, 1, 1, 0.1)
    }

    Item {
        id: content
        x: 20
        y: 16
        width: parent.width - 36
        implicitHeight: Math.max(mark.height, texts.implicitHeight)
        height: implicitHeight

        Item {
            id: mark
            objectName: "leadingMark"
            anchors.verticalCenter: parent.verticalCenter
            width: row.completed || row.current ? 18 : number.implicitWidth
            height: row.completed || row.current ? 18 : number.implicitHeight

            IconText {
                visible: row.completed
                glyph: row.checkCircle
                size: 18
                color: AppPalette.brandGold
            }
            IconText {
                visible: !row.completed && row.current
                glyph: row.playArrow
                size: 18
                color: "white"
            }
            Text {
                id: number
                textFormat: Text.PlainText
                visible: !row.completed && !row.current
                text: row.index + 1
                color: AppPalette.mutedGrey
                font.pixelSize: 14
                font.weight: Font.Bold
            }
        }

        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            x: mark.width + 16
            width: parent.width - x
            spacing: 4

            Text {
                textFormat: Text.PlainText
                objectName: "lessonTitle"
                width: parent.width
                text: row.title
                color: row.current ? "white" : AppPalette.mutedGrey
                font.pixelSize: 14
                font.weight: row.current ? Font.DemiBold : Font.Normal
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                textFormat: Text.PlainText
                objectName: "lessonDuration"
                text: row.duration
                color: AppPalette.textGrey
                font.pixelSize: 12
            }
        }
    }

    // The keyboard's selection.
    Rectangle {
        objectName: "selectionOutline"
        anchors.fill: parent
        visible: row.selected
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(1, 1, 1, 0.6)
    }

    MouseArea {
        id: tapArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.tapped()
    }
}
