import QtQuick
import Qt5Compat.GraphicalEffects
import Velnora

// The account screens' background: a plain colour with soft colour circles,
// seen through a white veil that blurs everything behind it. Put the circles
// (GlowCircle) inside; they are placed in the backdrop's coordinates.
Item {
    id: root
    property color background: Palette.backgroundGrey
    // Gaussian sigma of the veil's blur, in logical pixels.
    property real blurSigma: 60
    property real veilOpacity: 0.1
    default property alias circles: scene.data

    // The blur is computed on a copy scaled down by this factor: a sigma of
    // 60 spreads far beyond any detail that scale would lose.
    readonly property int downscale: 4

    Item {
        id: scene
        anchors.fill: parent

        Rectangle {
            anchors.fill: parent
            color: root.background
        }
    }

    ShaderEffectSource {
        id: sceneTexture
        anchors.fill: parent
        sourceItem: scene
        hideSource: true
        visible: false
        smooth: true
        textureSize: Qt.size(Math.max(1, Math.ceil(root.width / root.downscale)),
                             Math.max(1, Math.ceil(root.height / root.downscale)))
    }

    Item {
        width: Math.ceil(root.width / root.downscale)
        height: Math.ceil(root.height / root.downscale)
        scale: root.downscale
        transformOrigin: Item.TopLeft

        GaussianBlur {
            readonly property real smallSigma: root.blurSigma / root.downscale
            anchors.fill: parent
            source: sceneTexture
            // Pixels beyond the edge repeat the edge, as a backdrop blur does.
            transparentBorder: false
            radius: Math.ceil(smallSigma * 3)
            samples: Math.min(2 * radius + 1, 61)
            deviation: smallSigma
            cached: true
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(1, 1, 1, root.veilOpacity)
    }
}
