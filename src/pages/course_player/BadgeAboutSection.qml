import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Velnora

// The "Hakkında" page of the course panel: the course's badge card and a
// short description with the number of lessons.
Flickable {
    id: section
    required property CoursePlayerPageState pageState

    readonly property string workspacePremium: "\ue7af"

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    contentWidth: width
    contentHeight: column.implicitHeight + 48
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column
        x: 24
        y: 24
        width: section.width - 48

        Item {
            id: card
            objectName: "badgeCard"
            width: parent.width
            height: cardContent.implicitHeight + 50

            BoxShadow {
                anchors.fill: parent
                color: Qt.rgba(0, 0, 0, 0.3)
                offsetY: 5
                blurRadius: 15
                radius: 20
            }

            // Diagonal gradient from the top-left to the bottom-right corner.
            Shape {
                anchors.fill: parent
                layer.enabled: true
                layer.samples: 4
                ShapePath {
                    strokeWidth: -1
                    fillGradient: LinearGradient {
                        x1: 0
                        y1: 0
                        x2: card.width
                        y2: card.height
                        GradientStop { position: 0; color: AppPalette.raisedCharcoal }
                        GradientStop { position: 1; color: AppPalette.panelCharcoal }
                    }
                    startX: 20
                    startY: 0
                    PathLine { x: card.width - 20; y: 0 }
                    PathArc { x: card.width; y: 20; radiusX: 20; radiusY: 20 }
                    PathLine { x: card.width; y: card.height - 20 }
                    PathArc { x: card.width - 20; y: card.height; radiusX: 20; radiusY: 20 }
                    PathLine { x: 20; y: card.height }
                    PathArc { x: 0; y: card.height - 20; radiusX: 20; radiusY: 20 }
                    PathLine { x: 0; y: 20 }
                    PathArc { x: 20; y: 0; radiusX: 20; radiusY: 20 }
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 20
                color: "transparent"
                border.width: 1
                border.color: AppPalette.alpha(AppPalette.brandGold, 0.3)
            }

            Column {
                id: cardContent
                x: 20
                y: 25
                width: parent.width - 40

                IconText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    glyph: section.workspacePremium
                    family: Assets.iconsRound
                    size: 80
                    color: AppPalette.brandGold
                }
                Item { width: 1; height: 15 }
                Text {
                    textFormat: Text.PlainText
                    objectName: "badgeTitle"
                    width: parent.width
                    text: section.pageState.courseTitle
                    color: AppPalette.brandGold
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Item { width: 1; height: 8 }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: badgeLabel.implicitWidth + 20
                    height: badgeLabel.implicitHeight + 8
                    radius: 10
                    color: AppPalette.alpha(AppPalette.brandGold, 0.2)
                    Text {
                        id: badgeLabel
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: "ROZET"
                        color: AppPalette.brandGold
                        font.pixelSize: 10
                        font.weight: Font.Bold
                    }
                }
            }
        }

        Item { width: 1; height: 30 }
        Text {
            textFormat: Text.PlainText
            text: "Genel Bakış"
            color: "white"
            font.pixelSize: 20
            font.weight: Font.Bold
        }
        Item { width: 1; height: 10 }
        Text {
            textFormat: Text.PlainText
            objectName: "aboutText"
            width: parent.width
            text: section.pageState.aboutText
            color: AppPalette.mutedGrey
            font.pixelSize: 14
            // 1.5 times the font size per line.
            lineHeightMode: Text.FixedHeight
            lineHeight: 21
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 20 }
    }
}
