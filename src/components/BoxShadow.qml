import QtQuick
import Velnora

// The soft shadow of a rounded box, drawn beneath it: place it before the box,
// with the box's geometry. blurRadius is the blur's radius (its Gaussian
// sigma is about 0.58 of it); offset moves the shadow, spread grows it.
// A box wide and tall enough for the corners of the shared nine-patch image
// gets that image stretched (as SoftShadow does: no blur pass, no shader
// made at run time); a smaller one (a circle, a pill) gets an image of its
// own size, equally drawn once and shared, shown as it is. Either way one
// picture item, made with the box.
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
    readonly property bool shared: sharedFor(width, height)
    // The box the shadow is cast by, grown by the spread; whole pixels when
    // it has a picture of its own.
    readonly property real boxWidth: shared ? width + 2 * spread : Math.ceil(width + 2 * spread)
    readonly property real boxHeight: shared ? height + 2 * spread : Math.ceil(height + 2 * spread)

    // Whether a box of w × h is large enough for the nine-patch's corners.
    function sharedFor(w, h) {
        return blurRadius > 0 && Math.min(w, h) + 2 * spread >= 2 * (border - pad)
    }

    BorderImage {
        objectName: "boxShadowPicture"
        x: root.offsetX - root.spread - root.pad
        y: root.offsetY - root.spread - root.pad
        width: root.boxWidth + 2 * root.pad
        height: root.boxHeight + 2 * root.pad
        visible: root.width > 0 && root.height > 0
        // Worked out from the box's own size, not from the size-dependent
        // properties above, which may not have caught up yet while the box
        // is laid out.
        source: {
            const w = root.width, h = root.height
            if (!(w > 0 && h > 0))
                return ""
            return root.sharedFor(w, h)
                ? SoftShadows.source(root.color, root.blurRadius, root.grownRadius)
                : SoftShadows.boxSource(root.color, root.blurRadius, root.grownRadius,
                                        Math.ceil(w + 2 * root.spread), Math.ceil(h + 2 * root.spread))
        }
        border.left: root.shared ? root.border : 0
        border.right: root.shared ? root.border : 0
        border.top: root.shared ? root.border : 0
        border.bottom: root.shared ? root.border : 0
        smooth: true
    }
}
