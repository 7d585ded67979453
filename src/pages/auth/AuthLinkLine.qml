import QtQuick
import QtQuick.Controls
import Velnora

// A centred line of grey lead text directly followed by a brand red link;
// only the link's words react to a tap.
Row {
    id: root
    property string lead
    property string link
    signal activated()

    Label {
        text: root.lead
        color: AppPalette.textGrey
        font.pixelSize: 14
    }

    Label {
        objectName: "linkText"
        text: root.link
        color: AppPalette.brandRed
        font.pixelSize: 14
        font.weight: Font.Bold

        TapHandler {
            onTapped: root.activated()
        }
        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
    }
}
