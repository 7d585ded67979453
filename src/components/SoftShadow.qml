import QtQuick
import Velnora

// The soft shadow of a rounded box, drawn beneath it: place it before the box,
// with the box's geometry. blurRadius is the blur's radius (its Gaussian
// sigma is about 0.58 of it); offset moves the shadow, spread grows it. One shared nine-patch
// image per colour, blur and radius (SoftShadows), stretched to the box.
Item {
    id: root
    property color color: Qt.rgba(0, 0, 0, 0.2)
    property real offsetX: 0
    property real offsetY: 0
    property real blurRadius: 10
    property real spread: 0
    property real radius: 0

    readonly property int pad: SoftShadows.pad(blurRadius)
    readonly property real grownRadius: radius + spread
    readonly property int border: SoftShadows.border(blurRadius, grownRadius)

    BorderImage {
        x: root.offsetX - root.spread - root.pad
        y: root.offsetY - root.spread - root.pad
        width: root.width + 2 * (root.spread + root.pad)
        height: root.height + 2 * (root.spread + root.pad)
        source: SoftShadows.source(root.color, root.blurRadius, root.grownRadius)
        border.left: root.border
        border.right: root.border
        border.top: root.border
        border.bottom: root.border
        smooth: true
    }
}
