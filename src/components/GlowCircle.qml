import QtQuick
import Velnora

// A disc of the given diameter and colour, softened by a Gaussian blur of
// blurSigma. Place it by its bounding square (x, y, diameter); the glow
// reaches 3 × blurSigma beyond it.
Item {
    id: root
    property real diameter: 100
    property color color: "black"
    property real blurSigma: 0

    width: diameter
    height: diameter

    BlurredDisc {
        anchors.centerIn: parent
        width: root.diameter + 6 * root.blurSigma
        height: width
        discRadius: root.diameter / 2
        sigma: root.blurSigma
        color: root.color
    }
}
