import QtQuick
import QtQuick.Controls
import Velnora

// The boxed single-line input of the account screens: a white rounded box
// with a faint shadow (and, when outlined, a thin grey outline), a leading
// icon in the accent colour and a grey hint while empty. The field owns its
// text; the screen reads `text` when its button is pressed. Enter does
// nothing here.
Item {
    id: root
    property alias text: input.text
    property string hint
    property bool obscured: false
    property string icon
    property string iconFamily: Assets.iconsRound
    property color accentColor: AppPalette.brandRed
    property bool outlined: false
    readonly property alias input: input
    // Tab and Shift+Tab move on to these (the screen's reading order).
    property Item nextItem: null
    property Item previousItem: null

    implicitWidth: 370
    implicitHeight: 60

    BoxShadow {
        anchors.fill: box
        color: Qt.rgba(0, 0, 0, 0.03)
        offsetY: 4
        blurRadius: 15
        radius: box.radius
    }

    Rectangle {
        id: box
        anchors.fill: parent
        radius: 16
        color: "white"
        border.width: root.outlined ? 1 : 0
        border.color: AppPalette.outlineGrey
    }

    // The leading icon sits centred in a 48-wide slot at the box's left edge.
    IconText {
        x: (48 - size) / 2
        anchors.verticalCenter: parent.verticalCenter
        glyph: root.icon
        family: root.iconFamily
        size: 22
        color: AppPalette.alpha(root.accentColor, 0.8)
    }

    Text {
        textFormat: Text.PlainText
        objectName: "hint"
        x: input.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - input.leftPadding - input.rightPadding
        visible: input.length === 0 && input.preeditText.length === 0
        text: root.hint
        color: AppPalette.hintGrey
        font.pixelSize: 16
        font.weight: Font.Normal
        elide: Text.ElideRight
    }

    TextField {
        id: input
        anchors.fill: parent
        leftPadding: 48
        rightPadding: 20
        topPadding: 18
        bottomPadding: 18
        leftInset: 0
        rightInset: 0
        topInset: 0
        bottomInset: 0
        verticalAlignment: TextInput.AlignVCenter
        background: null
        echoMode: root.obscured ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        color: Qt.rgba(0, 0, 0, 0.87)
        font.pixelSize: 16
        font.weight: Font.DemiBold
        selectByMouse: true
        KeyNavigation.tab: root.nextItem
        KeyNavigation.backtab: root.previousItem
        // Screen readers get the hint as the field's name and description.
        // A password field has no accessible name in Qt Quick (it could read
        // out the password), so there the description carries it; the
        // toolkit takes the description from the placeholder text, which is
        // never drawn (the hint above is).
        Accessible.name: root.hint
        Accessible.description: root.hint
        placeholderText: root.hint
        placeholderTextColor: "transparent"
        inputMethodHints: root.obscured ? (Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText)
                                        : Qt.ImhNone
    }
}
