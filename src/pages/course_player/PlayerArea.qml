import QtQuick
import Velnora

// The player area of the course player: the video on black, a tap target
// that shows and hides the overlay, and the overlay controls, which fade in
// and out and take no input while hidden.
Item {
    id: area
    required property CoursePlayerPageState pageState
    signal backRequested()

    clip: true

    // True while the video is drawn beneath the scene: what lies under the
    // area then leaves it unpainted.
    readonly property bool videoBeneath: video.drawing

    // Black until the video draws (mpv paints the whole area itself).
    Rectangle {
        anchors.fill: parent
        color: "black"
        visible: !video.drawing
    }

    VideoView {
        id: video
        objectName: "videoView"
        anchors.fill: parent
        player: area.pageState.player
    }

    // Where the picture lies inside the area (fitted, centred).
    Item {
        id: picture
        readonly property size source: area.pageState.player ? area.pageState.player.videoSize : Qt.size(0, 0)
        readonly property real scale: source.width > 0 && source.height > 0
                                      ? Math.min(area.width / source.width, area.height / source.height) : 0
        width: scale > 0 ? source.width * scale : area.width
        height: scale > 0 ? source.height * scale : area.height
        anchors.centerIn: parent

        Rectangle {
            objectName: "subtitle"
            readonly property string line: area.pageState.player ? area.pageState.player.subtitleText : ""
            visible: line !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            width: subtitleText.width
            height: subtitleText.height
            color: AppPalette.subtitleShade

            Text {
                id: subtitleText
                textFormat: Text.PlainText
                width: Math.min(implicitWidth, picture.width - 32)
                text: parent.line
                color: "white"
                font.pixelSize: 32
                font.weight: Font.Normal
                // 1.4 times the font size per line.
                lineHeightMode: Text.FixedHeight
                lineHeight: 44.8
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }

    // A tap anywhere on the area shows or hides the overlay.
    MouseArea {
        objectName: "tapTarget"
        anchors.fill: parent
        onClicked: area.pageState.toggleControls()
    }

    PlayerOverlay {
        anchors.fill: parent
        pageState: area.pageState
        onBackRequested: area.backRequested()
    }
}
