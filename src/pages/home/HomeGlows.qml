import QtQuick
import Qt5Compat.GraphicalEffects
import Velnora

// The home backdrop's four glows under a Gaussian blur of sigma 80, in the
// colours the backdrop hands over.
Item {
    id: glows
    property color brandRed
    property color brandGold
    property color pageGrey

    Item {
        id: glowScene
        anchors.fill: parent
        visible: false

        Rectangle {
            anchors.fill: parent
            color: glows.pageGrey
        }
        GradientBlob {
            x: -100
            y: -100
            diameter: 400
            color: glows.brandRed
        }
        GradientBlob {
            x: glowScene.width + 120 - diameter
            y: 200
            diameter: 450
            color: glows.brandGold
        }
        GradientBlob {
            x: -80
            y: glowScene.height + 50 - diameter
            diameter: 350
            color: glows.brandGold
        }
        GradientBlob {
            x: glowScene.width + 80 - diameter
            y: glowScene.height - 100 - diameter
            diameter: 300
            color: glows.brandRed
        }
    }

    // GaussianBlur's deviation is the Gaussian sigma. Its kernel
    // reaches `radius` pixels (3 sigma) with `samples` taps spread
    // evenly over it; 61 taps over 240 pixels are ample for shapes
    // this soft. Edges repeat the border pixels, so the page corners
    // stay coloured.
    GaussianBlur {
        anchors.fill: parent
        source: glowScene
        deviation: 80
        radius: 240
        samples: 61
        cached: true
    }

    // _buildGradientBlob: a disc at 30 % of its colour with a shadow of the
    // same colour (blur radius 50, spread 10).
    component GradientBlob: Item {
        id: blob
        property real diameter
        property color color
        readonly property color faint: AppPalette.alpha(color, 0.3)

        width: diameter
        height: diameter

        BlurShadow {
            anchors.fill: parent
            color: blob.faint
            blurRadius: 50
            spread: 10
            radius: blob.diameter / 2
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: blob.faint
        }
    }
}
