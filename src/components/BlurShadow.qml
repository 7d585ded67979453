import QtQuick
import Qt5Compat.GraphicalEffects

// A soft shadow drawn by a blur pass of its own, on the GPU: for the home
// screen's large glows, whose whole-box images (BoxShadowImage) would take
// long to draw on the CPU and are blurred over again by the page. Place it
// before the box, with the box's geometry. blurRadius is the blur's radius (its Gaussian
// sigma is about 0.58 of it); offset moves the shadow, spread grows it.
Item {
    id: root
    property color color: Qt.rgba(0, 0, 0, 0.2)
    property real offsetX: 0
    property real offsetY: 0
    property real blurRadius: 10
    property real spread: 0
    property real radius: 0

    readonly property real sigma: blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0
    readonly property int pad: Math.ceil(sigma * 3)

    Item {
        id: shape
        x: root.offsetX - root.spread - root.pad
        y: root.offsetY - root.spread - root.pad
        width: root.width + 2 * (root.spread + root.pad)
        height: root.height + 2 * (root.spread + root.pad)
        visible: root.sigma <= 0

        Rectangle {
            x: root.pad
            y: root.pad
            width: parent.width - 2 * root.pad
            height: parent.height - 2 * root.pad
            radius: Math.min(root.radius + root.spread, width / 2, height / 2)
            color: root.color
        }
    }

    GaussianBlur {
        visible: root.sigma > 0
        x: shape.x
        y: shape.y
        width: shape.width
        height: shape.height
        source: shape
        radius: root.pad
        samples: Math.min(2 * root.pad + 1, 61)
        deviation: root.sigma
        cached: true
    }
}
