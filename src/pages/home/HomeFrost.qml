import QtQuick
import Qt5Compat.GraphicalEffects

// The frost of the home bar: a blur of what lies behind the bar, taken from
// the backdrop. It has the bar's size.
Item {
    id: frost
    property Item backdrop

    ShaderEffectSource {
        id: behindBar
        width: frost.width
        // Reaches below the bar so that the blur there has something to
        // take from, as a backdrop blur does.
        height: frost.height + 36
        sourceItem: frost.backdrop
        sourceRect: Qt.rect(0, 0, width, height)
        visible: false
    }
    // Sigma 12: deviation 12, over a kernel of 3 sigma.
    GaussianBlur {
        width: behindBar.width
        height: behindBar.height
        source: behindBar
        deviation: 12
        radius: 36
        samples: 61
    }
}
