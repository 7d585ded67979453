import QtQuick
import Velnora

// One glyph of the Material icon set.
Text {
    id: root
    textFormat: Text.PlainText
    property string glyph
    property string family: Assets.iconsRegular
    property real size: 24

    text: glyph
    font.family: family
    font.pixelSize: size
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
