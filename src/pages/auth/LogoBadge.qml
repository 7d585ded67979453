import QtQuick
import Velnora

// The logo in its white circle with a soft brand red shadow. The circle and
// the logo are one picture (LogoDisc).
Item {
    id: root
    property real size: 130
    property real padding: 20

    width: size
    height: size

    BoxShadow {
        anchors.fill: parent
        color: AppPalette.alpha(AppPalette.brandRed, 0.2)
        offsetY: 10
        blurRadius: 25
        radius: root.size / 2
    }

    Image {
        objectName: "logoDisc"
        anchors.fill: parent
        source: LogoDisc.source(root.size, root.padding, "white")
        sourceSize.width: root.size
        sourceSize.height: root.size
        smooth: true
    }
}
