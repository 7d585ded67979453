import QtQuick
import Velnora

// The soft shadow of a rounded box, drawn beneath it: place it before the box,
// with the box's geometry. blurRadius is the blur's radius (its Gaussian
// sigma is about 0.58 of it); offset moves the shadow, spread grows it.
// A box wide and tall enough for the corners of the shared nine-patch image
// gets that image stretched (SoftShadow: no blur pass, no shader made at run
// time); a smaller one (a circle, a pill) gets an image of its own size
// (BoxShadowImage), equally drawn once and shared.
Item {
    id: root
    property color color: Qt.rgba(0, 0, 0, 0.2)
    property real offsetX: 0
    property real offsetY: 0
    property real blurRadius: 10
    property real spread: 0
    property real radius: 0

    readonly property bool shared: blurRadius > 0
        && Math.min(width, height) + 2 * spread
           >= 2 * (SoftShadows.border(blurRadius, radius + spread) - SoftShadows.pad(blurRadius))

    Loader {
        id: shadow
        anchors.fill: parent
        active: root.width > 0 && root.height > 0
        sourceComponent: root.shared ? sharedShadow : sizedShadow
    }
    Component {
        id: sharedShadow
        SoftShadow {}
    }
    Component {
        id: sizedShadow
        BoxShadowImage {}
    }

    Binding { target: shadow.item; property: "color"; value: root.color; when: shadow.item !== null }
    Binding { target: shadow.item; property: "offsetX"; value: root.offsetX; when: shadow.item !== null }
    Binding { target: shadow.item; property: "offsetY"; value: root.offsetY; when: shadow.item !== null }
    Binding { target: shadow.item; property: "blurRadius"; value: root.blurRadius; when: shadow.item !== null }
    Binding { target: shadow.item; property: "spread"; value: root.spread; when: shadow.item !== null }
    Binding { target: shadow.item; property: "radius"; value: root.radius; when: shadow.item !== null }
}
