import QtQml
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velnora

// The application root: the window, the navigation stack that mirrors the
// router of RouterProvider, and the app-wide notice host. The stack knows no
// page: it makes each one from the router's entry (its page and properties,
// the provider container included), so a new page needs no change here.
ApplicationWindow {
    id: window
    width: 1280
    height: 800
    visible: true
    title: "Velnora"
    Material.theme: Material.Light
    // What the window clears to: the account screens' background as shown,
    // which they then need not draw (the other screens draw their own).
    color: AppPalette.accountBackdrop

    readonly property Router router: RouterProvider.router

    // A new router takes over the whole navigation.
    onRouterChanged: showRouter()

    // The first screen is made on the next turn of the event loop, once the
    // window has been made and mapped: the windowing system readies the
    // window while the screen is being made, rather than after.
    Timer {
        running: true
        interval: 0
        onTriggered: window.showRouter()
    }

    function showRouter() {
        stack.clear(StackView.Immediate)
        if (router)
            stack.push(router.pageAt(0), router.propertiesAt(0), StackView.Immediate)
    }

    Connections {
        target: window.router

        function onReset() {
            stack.replace(null, window.router.pageAt(0), window.router.propertiesAt(0))
        }
        function onPushed() {
            const top = window.router.depth - 1
            stack.push(window.router.pageAt(top), window.router.propertiesAt(top))
        }
        function onPopped() {
            stack.pop()
        }
    }

    // The link to the backend and the lessons that wait, when either needs
    // saying.
    header: ConnectionBar {
        providers: window.router ? window.router.providers : null
    }

    StackView {
        id: stack
        objectName: "navigationStack"
        anchors.fill: parent
    }

    NoticeHost {
        anchors.fill: parent
        z: 1000
    }
}
