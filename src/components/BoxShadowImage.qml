import QtQuick
import Velnora

// A soft shadow drawn from one image of the box's own size: for boxes too
// small for the shared nine-patch's corners (see BoxShadow). The image is
// drawn once per colour, blur, radius and size and shared like the
// nine-patch. Place it before the box, with the box's geometry.
Item {
    id: root
    property color color: Qt.rgba(0, 0, 0, 0.2)
    property real offsetX: 0
    property real offsetY: 0
    property real blurRadius: 10
    property real spread: 0
    property real radius: 0

    readonly property int pad: SoftShadows.pad(blurRadius)
    readonly property real boxWidth: Math.ceil(width + 2 * spread)
    readonly property real boxHeight: Math.ceil(height + 2 * spread)

    Image {
        x: root.offsetX - root.spread - root.pad
        y: root.offsetY - root.spread - root.pad
        width: root.boxWidth + 2 * root.pad
        height: root.boxHeight + 2 * root.pad
        visible: root.boxWidth > 0 && root.boxHeight > 0
        source: visible ? SoftShadows.boxSource(root.color, root.blurRadius, root.radius + root.spread,
                                                root.boxWidth, root.boxHeight) : ""
        smooth: true
    }
}
