pragma Singleton
import QtQuick

// The app's named colours.
QtObject {
    readonly property color brandRed: "#A90432"
    readonly property color brandGold: "#FDB912"
    readonly property color pageGrey: "#F2F2F2"
    readonly property color inkBlack: "#1A1A1A"
    readonly property color backgroundGrey: "#F3F4F6"
    readonly property color playerBlack: "#121212"
    readonly property color panelCharcoal: "#1C1D1F"
    readonly property color raisedCharcoal: "#2A2B2D"
    readonly property color mutedGrey: "#B3B3B3"

    // Greys used by the account screens and the notice bars.
    readonly property color textGrey: "#757575"
    readonly property color hintGrey: "#BDBDBD"
    readonly property color outlineGrey: "#EEEEEE"

    // `c` with its alpha set to `opacity` (0..1).
    function alpha(c: color, opacity: real): color {
        return Qt.rgba(c.r, c.g, c.b, opacity)
    }
}
