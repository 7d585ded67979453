import QtQuick
import Velnora

// The logo in its white circle with a soft brand red shadow.
Item {
    id: root
    property real size: 130
    property real padding: 20

    width: size
    height: size

    BoxShadow {
        anchors.fill: circle
        color: AppPalette.alpha(AppPalette.brandRed, 0.2)
        offsetY: 10
        blurRadius: 25
        radius: root.size / 2
    }

    Rectangle {
        id: circle
        anchors.fill: parent
        radius: width / 2
        color: "white"

        Image {
            anchors.fill: parent
            anchors.margins: root.padding
            source: Assets.logo
            fillMode: Image.PreserveAspectFit
            sourceSize.width: 256
            sourceSize.height: 256
            smooth: true
            mipmap: true
        }
    }
}
