import QtQuick
import Velnora

// The frost of the home bar: a blur of sigma 12 of what lies behind the bar,
// the backdrop, reaching below the bar so that the blur there has something
// to take from, as a backdrop blur does. It has the bar's size and lies at
// the page's top left; drawn once on the CPU from the backdrop's own picture
// (see HomeGlowPicture).
HomeGlowPicture {
    id: frost
    objectName: "homeFrostPicture"
    property HomeBackdrop backdrop

    brandRed: backdrop ? backdrop.brandRed : "transparent"
    brandGold: backdrop ? backdrop.brandGold : "transparent"
    pageGrey: backdrop ? backdrop.pageGrey : "transparent"
    pageSize: backdrop ? Qt.size(backdrop.width, backdrop.height) : Qt.size(0, 0)
    frost: 12
}
