import QtQuick
import Velnora

// The home backdrop's four glows under a Gaussian blur of sigma 80, in the
// colours the backdrop hands over: one picture, worked out on the CPU once
// per page size and colours (see HomeGlowPicture).
HomeGlowPicture {
    objectName: "homeGlowPicture"
}
