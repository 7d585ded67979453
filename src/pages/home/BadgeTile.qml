import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material.impl
import Velnora

// _MinimalBadge: one finished course on the badge shelf; a tap opens its
// player at once.
Item {
    id: badge
    required property string courseId
    required property string title

    objectName: "badge:" + courseId
    width: 110

    // Opens the player at once: a tap, Return, Enter or Space with the focus
    // here, or a screen reader's press. The tile takes the focus first: the
    // player gives it back on closing, and the keys go on from here.
    function open() {
        forceActiveFocus()
        PageOpener.open("coursePlayer", { courseId: badge.courseId, courseTitle: badge.title })
    }

    Accessible.role: Accessible.Button
    Accessible.name: CourseCardNames.badgeName(title)
    Accessible.description: "Rozet"
    Accessible.focusable: true
    Accessible.onPressAction: open()
    Keys.onReturnPressed: (event) => press(event)
    Keys.onEnterPressed: (event) => press(event)
    Keys.onSpacePressed: (event) => press(event)
    function press(event) {
        if (!event.isAutoRepeat)
            open()
    }

    SoftShadow {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.2)
        offsetY: 4
        blurRadius: 8
        radius: 16
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: AppPalette.darkCharcoal

        Column {
            x: 8
            width: parent.width - 16
            anchors.verticalCenter: parent.verticalCenter

            IconText {
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: "\ue7af" // workspace_premium
                family: Assets.iconsRound
                size: 40
                color: AppPalette.brandGold
            }
            Item { width: 1; height: 10 }
            Label {
                textFormat: Text.PlainText
                width: parent.width
                text: badge.title
                color: AppPalette.brandGold
                font.pixelSize: 13
                font.weight: 700
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Item { width: 1; height: 8 }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: pillText.implicitWidth + 24
                height: pillText.implicitHeight + 8
                radius: 12
                color: AppPalette.alpha(AppPalette.darkGold, 0.4)
                border.width: 1
                border.color: AppPalette.alpha(AppPalette.brandGold, 0.5)

                Label {
                    id: pillText
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: "ROZET"
                    color: AppPalette.brandGold
                    font.pixelSize: 10
                    font.weight: 900
                    font.letterSpacing: 0.5
                }
            }
        }

        Ripple {
            width: parent.width
            height: parent.height
            clipRadius: 16
            pressed: tap.pressed
            anchor: tap
            active: tap.pressed
            color: Qt.rgba(1, 1, 1, 0.12)
        }
    }

    MouseArea {
        id: tap
        anchors.fill: parent
        onClicked: badge.open()
    }

    // Keyboard focus, however the tile took it (by the keys, or by the tap
    // that opened the player): a thin outline in the badges' gold along its
    // rounded edge.
    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        radius: 16
        visible: badge.activeFocus
        color: "transparent"
        border.width: 2
        border.color: AppPalette.brandGold
    }
}
