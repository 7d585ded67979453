import QtQuick
import Velnora

// The account screens' background: a plain colour with soft colour circles
// (GlowCircle, placed in the backdrop's coordinates), under a white veil that
// blurs everything behind it with blurSigma. The circles draw themselves
// blurred with the backdrop's sigma, which over a flat background is the same
// picture.
Item {
    id: root
    property color background: AppPalette.backgroundGrey
    // Gaussian sigma of the veil's blur, in logical pixels.
    property real blurSigma: 60
    property real veilOpacity: 0.1
    default property alias circles: scene.data

    clip: true

    Rectangle {
        anchors.fill: parent
        color: root.background
    }

    Item {
        id: scene
        anchors.fill: parent
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(1, 1, 1, root.veilOpacity)
    }
}
