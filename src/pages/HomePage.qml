import QtQuick
import QtQuick.Controls
import Velnora

// The home screen (route /home). For now only its frame: the bar with the
// logo and the sign-out button.
Page {
    id: page
    objectName: "homePage"

    property color brandRed: Theme.brandRed
    property color brandGold: Theme.brandGold
    property color pageGrey: Theme.pageGrey
    property color inkBlack: Theme.inkBlack

    background: Rectangle {
        color: page.pageGrey
    }

    HomePageState {
        id: state
    }

    Row {
        x: 20
        height: 56
        spacing: 12

        Image {
            anchors.verticalCenter: parent.verticalCenter
            height: 40
            width: 40
            source: Assets.logo
            sourceSize.width: 128
            sourceSize.height: 128
            fillMode: Image.PreserveAspectFit
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: "VELNORA"
            color: "black"
            font.pixelSize: 18
            font.weight: Font.Black
            font.letterSpacing: 0.5
        }
    }

    ToolButton {
        objectName: "signOutButton"
        anchors.right: parent.right
        anchors.rightMargin: 15
        y: 4
        width: 48
        height: 48
        contentItem: IconText {
            glyph: Assets.logout
            family: Assets.iconsRound
            size: 24
            color: Qt.rgba(0, 0, 0, 0.87)
        }
        onClicked: state.signOut()
    }
}
