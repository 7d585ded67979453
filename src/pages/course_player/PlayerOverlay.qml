import QtQuick
import QtQuick.Layouts
import Velnora

// The overlay controls of the player area: back, replay 10 s, play/pause,
// forward 10 s and the bottom bar with the seek bar, on a dimmed layer.
Item {
    id: overlay
    objectName: "playerOverlay"
    required property CoursePlayerPageState pageState
    signal backRequested()

    // Material icon glyphs.
    readonly property string arrowBack: "\ue5c4"
    readonly property string replay10: "\ue059"
    readonly property string forward10: "\ue056"
    readonly property string pauseCircleFilled: "\ue035"
    readonly property string playCircleFilled: "\ue038"

    readonly property bool playing: pageState.player !== null && pageState.player.playing

    opacity: pageState.controlsVisible ? 1 : 0
    Behavior on opacity {
        NumberAnimation { duration: 300 }
    }
    visible: opacity > 0
    // Hidden (also while fading out): no input at all, taps reach the tap
    // target beneath.
    enabled: pageState.controlsVisible

    // The dimmed layer takes every tap that falls on it.
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.4)
        MouseArea {
            anchors.fill: parent
        }
    }

    // Back: a white arrow in a dark circle.
    Rectangle {
        objectName: "backButton"
        x: 15
        y: 15
        width: 40
        height: 40
        radius: 20
        color: Qt.rgba(0, 0, 0, 0.6)

        Accessible.role: Accessible.Button
        Accessible.name: "Geri"
        Accessible.onPressAction: overlay.backRequested()

        IconText {
            anchors.centerIn: parent
            glyph: overlay.arrowBack
            size: 24
            color: "white"
        }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "white"
            opacity: backArea.pressed ? 0.16 : backArea.containsMouse ? 0.08 : 0
        }
        MouseArea {
            id: backArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: overlay.backRequested()
        }
    }

    Row {
        anchors.centerIn: parent
        spacing: 40

        OverlayIconButton {
            objectName: "replayButton"
            anchors.verticalCenter: parent.verticalCenter
            glyph: overlay.replay10
            family: Assets.iconsRound
            size: 42
            color: "white"
            accessibleName: "10 saniye geri"
            onClicked: overlay.pageState.replay10()
        }
        OverlayIconButton {
            objectName: "playPauseButton"
            anchors.verticalCenter: parent.verticalCenter
            glyph: overlay.playing ? overlay.pauseCircleFilled : overlay.playCircleFilled
            family: Assets.iconsRound
            size: 70
            color: AppPalette.brandRed
            accessibleName: overlay.playing ? "Duraklat" : "Oynat"
            onClicked: overlay.pageState.playOrPause()
        }
        OverlayIconButton {
            objectName: "forwardButton"
            anchors.verticalCenter: parent.verticalCenter
            glyph: overlay.forward10
            family: Assets.iconsRound
            size: 42
            color: "white"
            accessibleName: "10 saniye ileri"
            onClicked: overlay.pageState.forward10()
        }
    }

    // Bottom bar: position, seek bar, duration.
    Rectangle {
        objectName: "bottomBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: bar.implicitHeight + 30
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: AppPalette.softBlack }
        }

        RowLayout {
            id: bar
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            anchors.topMargin: 15
            anchors.bottomMargin: 15
            spacing: 15

            Text {
                textFormat: Text.PlainText
                objectName: "positionLabel"
                text: overlay.pageState.positionText
                color: "white"
                font.pixelSize: 14
                font.weight: Font.Bold
            }
            PlayerSeekBar {
                objectName: "seekBar"
                Layout.fillWidth: true
                from: 0
                to: overlay.pageState.seekMaximum
                value: overlay.pageState.seekValue
                Accessible.name: "Oynatma konumu"
                Accessible.description: overlay.pageState.seekValueText
                onMoved: overlay.pageState.seekToSeconds(value)
            }
            Text {
                textFormat: Text.PlainText
                objectName: "durationLabel"
                text: overlay.pageState.durationText
                color: "white"
                font.pixelSize: 14
                font.weight: Font.Normal
            }
        }
    }
}
