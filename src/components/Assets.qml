pragma Singleton
import QtQuick
import Velnora

// Images and icon fonts shipped in the app's resources.
QtObject {
    readonly property url logo: "qrc:/qt/qml/Velnora/assets/arkaplansızvelnoralogo.png"

    // Font families of the Material icon set, in its filled, rounded and
    // outlined styles.
    readonly property string iconsRegular: IconFonts.regular
    readonly property string iconsRound: IconFonts.round
    readonly property string iconsOutlined: IconFonts.outlined

    // Glyphs (code points of the Material icon fonts).
    readonly property string alternateEmail: "\ue0e6"
    readonly property string lockOutline: "\ue899"
    readonly property string backChevron: "\ue2ea"      // arrow_back_ios_new
    readonly property string logout: "\ue9ba"
    readonly property string check: "\ue5ca"
}
