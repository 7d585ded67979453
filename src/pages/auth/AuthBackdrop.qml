import QtQuick
import Velnora

// The account screens' background: a plain colour with soft colour circles
// (GlowCircle, placed in the backdrop's coordinates), under a white veil
// that blurs everything behind it with blurSigma. The circles draw
// themselves blurred with the backdrop's sigma, which over a flat background
// is the same picture; and the veil is drawn into the colours (veiled(): the
// circles are given their colours through it), which is the same picture
// again without a layer over the whole window.
//
// While the screen is settled (not moving in or out) in a window that
// clears to the background as shown (MyApp does), the window's clearing is
// the background and the backdrop draws only the circles.
Item {
    id: root
    property color background: AppPalette.backgroundGrey
    // Gaussian sigma of the veil's blur, in logical pixels.
    property real blurSigma: 60
    property real veilOpacity: AppPalette.accountVeil
    // Whether the screen stands alone in its window; while it moves, what is
    // behind it must not show through.
    property bool settled: false
    default property alias circles: scene.data

    // The background under the veil.
    readonly property color shownBackground: veiled(background)

    // `colour` as it shows through the veil.
    function veiled(colour) {
        return AppPalette.veiled(colour, veilOpacity)
    }

    clip: true

    Rectangle {
        objectName: "backdropBackground"
        anchors.fill: parent
        color: root.shownBackground
        visible: !(root.settled && root.Window.window
                   && Qt.colorEqual(root.Window.window.color, root.shownBackground))
    }

    Item {
        id: scene
        anchors.fill: parent
    }
}
