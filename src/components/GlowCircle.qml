import QtQuick

// A flat coloured disc of the given diameter; a blur behind or over it makes
// it a soft glow.
Rectangle {
    property real diameter: 100
    width: diameter
    height: diameter
    radius: diameter / 2
}
