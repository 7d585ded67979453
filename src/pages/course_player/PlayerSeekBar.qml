import QtQuick
import QtQuick.Controls.Basic
import Velnora

// The player's seek bar: a 4 high track, brand red left of the thumb and
// translucent white right of it, a brand red thumb of radius 8 and a halo of
// radius 16 while hovered or pressed.
Slider {
    id: slider
    stepSize: 0
    live: true
    implicitHeight: 48
    leftPadding: 16
    rightPadding: 16
    topPadding: 0
    bottomPadding: 0
    focusPolicy: Qt.NoFocus

    // The range as a screen reader reads it: Qt Quick's accessibility looks
    // for these names, not for the slider's from and to.
    readonly property real minimumValue: from
    readonly property real maximumValue: to

    readonly property real fraction: to > from ? Math.max(0, Math.min(1, (value - from) / (to - from))) : 0

    background: Item {
        x: slider.leftPadding
        width: slider.availableWidth
        height: slider.height

        Rectangle {
            objectName: "inactiveTrack"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 4
            radius: 2
            color: AppPalette.seekTrackWhite
        }
        Rectangle {
            objectName: "activeTrack"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width * slider.fraction
            height: 4
            radius: 2
            color: AppPalette.brandRed
        }
    }

    handle: Item {
        x: slider.leftPadding + slider.fraction * slider.availableWidth - width / 2
        y: (slider.height - height) / 2
        width: 32
        height: 32

        Rectangle {
            anchors.fill: parent
            radius: 16
            color: AppPalette.brandRed
            opacity: slider.pressed ? 0.12 : slider.hovered ? 0.08 : 0
        }
        // Elevation: a soft dark disc a little below the thumb.
        Rectangle {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: slider.pressed ? 2 : 0.5
            width: 16 + (slider.pressed ? 4 : 1)
            height: width
            radius: width / 2
            color: Qt.rgba(0, 0, 0, slider.pressed ? 0.25 : 0.2)
        }
        Rectangle {
            anchors.centerIn: parent
            width: 16
            height: 16
            radius: 8
            color: AppPalette.brandRed
        }
    }
}
