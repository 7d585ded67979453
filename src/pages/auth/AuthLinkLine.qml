import QtQuick
import QtQuick.Controls
import Velnora

// A centred line of grey lead text directly followed by a brand red link;
// only the link's words react to a tap.
Row {
    id: root
    property string lead
    property string link
    // The link's words, which take the keyboard focus.
    readonly property alias linkItem: linkText
    // Tab and Shift+Tab move on to these (the screen's reading order).
    property Item nextItem: null
    property Item previousItem: null
    signal activated()

    Label {
        textFormat: Text.PlainText
        text: root.lead
        color: AppPalette.textGrey
        font.pixelSize: 14
    }

    // The link's words, in an item of their own that takes the focus and
    // tells screen readers it is a link.
    Item {
        id: linkText
        objectName: "linkText"
        implicitWidth: linkLabel.implicitWidth
        implicitHeight: linkLabel.implicitHeight
        activeFocusOnTab: true
        KeyNavigation.tab: root.nextItem
        KeyNavigation.backtab: root.previousItem
        // Space, Return and Enter follow the link.
        Keys.onPressed: (event) => {
            if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                return
            event.accepted = true
            if (!event.isAutoRepeat)
                root.activated()
        }

        Accessible.role: Accessible.Link
        Accessible.name: root.link
        Accessible.description: root.lead.trim()
        Accessible.focusable: true
        Accessible.onPressAction: root.activated()

        Label {
            id: linkLabel
            textFormat: Text.PlainText
            objectName: "linkLabel"
            text: root.link
            color: AppPalette.brandRed
            font.pixelSize: 14
            font.weight: Font.Bold
            // Keyboard focus underlines the words.
            font.underline: linkText.activeFocus
            Accessible.ignored: true
        }

        TapHandler {
            onTapped: root.activated()
        }
        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
    }
}
