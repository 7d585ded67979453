import QtQuick
import QtQuick.Controls
import Velnora

// _buildAppBar: transparent, over a frosted strip of what lies behind it (the
// backdrop), with the logo and title at the leading side and sign-out at the
// trailing one.
Item {
    id: appBar
    objectName: "homeAppBar"
    // What the bar frosts.
    required property HomeBackdrop backdrop

    signal signOutClicked()

    // The keyboard reaches sign-out first in the page's order.
    function focusSignOut() {
        signOut.forceActiveFocus(Qt.TabFocusReason)
    }

    clip: true

    // The frost exists only while the bar is shown (its texture is of no use
    // to a page covered by another).
    Loader {
        id: frostLoader
        objectName: "homeFrost"
        anchors.fill: parent
        active: appBar.visible
        source: "HomeFrost.qml"
    }
    Binding {
        target: frostLoader.item
        property: "backdrop"
        value: appBar.backdrop
    }
    Rectangle {
        anchors.fill: parent
        color: AppPalette.alpha(AppPalette.frostGrey, 0.8)
    }

    Row {
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Image {
            anchors.verticalCenter: parent.verticalCenter
            height: 40
            width: implicitHeight > 0 ? height * implicitWidth / implicitHeight : height
            source: Assets.logo
            // Decoded at the height it is shown: a larger picture would need
            // mipmaps to shrink cleanly, and making those costs a software
            // renderer more than the rest of the bar.
            sourceSize.height: height
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
        Label {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: "VELNORA"
            color: "black"
            font.pixelSize: 18
            font.weight: 900
            font.letterSpacing: 0.5
        }
    }

    ToolButton {
        id: signOut
        objectName: "signOutButton"
        anchors.right: parent.right
        anchors.rightMargin: 15
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48
        padding: 12
        contentItem: IconText {
            Accessible.ignored: true
            glyph: Assets.logout
            family: Assets.iconsRound
            size: 24
            color: Qt.rgba(0, 0, 0, 0.87)
        }
        // Clicks leave the focus where it is; the page's keys bring it
        // here. Space presses it (the toolkit's own), and so do Return and
        // Enter.
        focusPolicy: Qt.NoFocus
        Keys.onReturnPressed: (event) => activate(event)
        Keys.onEnterPressed: (event) => activate(event)
        function activate(event) {
            if (!event.isAutoRepeat)
                signOut.clicked()
        }
        Accessible.name: "Çıkış Yap"
        Accessible.focusable: true
        // A screen reader's press does what a click does (Qt's own press
        // action of a button does not click it).
        Accessible.onPressAction: signOut.clicked()

        onClicked: appBar.signOutClicked()
    }
}
