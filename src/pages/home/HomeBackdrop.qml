import QtQuick

// _buildVibrantBackground: the page colour with four glows, all under a
// Gaussian blur of sigma 80 that covers the whole page, bar included.
Item {
    id: backdrop
    required property color brandRed
    required property color brandGold
    required property color pageGrey

    clip: true

    // The glows' picture exists only while the backdrop is shown: a page
    // covered by another (the course player) does not need its texture. It
    // is made again, from the same values, when the page shows again.
    Loader {
        id: glowsLoader
        objectName: "homeGlows"
        anchors.fill: parent
        active: backdrop.visible
        source: "HomeGlows.qml"
    }
    Binding {
        target: glowsLoader.item
        property: "brandRed"
        value: backdrop.brandRed
    }
    Binding {
        target: glowsLoader.item
        property: "brandGold"
        value: backdrop.brandGold
    }
    Binding {
        target: glowsLoader.item
        property: "pageGrey"
        value: backdrop.pageGrey
    }
}
