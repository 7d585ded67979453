import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velnora

// The router's own page for a location that matches no route.
Page {
    id: page
    objectName: "routeErrorPage"
    property string location
    property string message

    header: ToolBar {
        Label {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            text: "Page Not Found"
            font.pixelSize: 20
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16

        Label {
            textFormat: Text.PlainText
            objectName: "routeErrorMessage"
            Layout.alignment: Qt.AlignHCenter
            text: page.message
        }
        Button {
            objectName: "routeErrorHomeButton"
            Layout.alignment: Qt.AlignHCenter
            text: "Go to home page"
            flat: true
            // A screen reader's press does what a click does.
            Accessible.onPressAction: clicked()
            onClicked: RouterProvider.router.go("/login")
        }
    }
}
