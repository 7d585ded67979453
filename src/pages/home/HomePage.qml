import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velnora

// The signed-in student's start page (route /home): the greeting, the badge
// shelf, the courses in progress, the finished ones and the whole catalogue,
// over four blurred colour glows, under a frosted bar with sign-out.
// Everything shown comes from HomePageState, which derives it anew from the
// profile and the catalogue whenever either changes.
Page {
    id: page
    objectName: "homePage"
    // What a screen reader announces when the screen comes up.
    Accessible.name: "Ana Sayfa"

    // Given by the router, as to every page; handed to the page's state.
    required property AppProviders providers

    // The four colours the screen is drawn in, the palette's unless given.
    property color brandRed: AppPalette.brandRed
    property color brandGold: AppPalette.brandGold
    property color pageGrey: AppPalette.pageGrey
    property color inkBlack: AppPalette.inkBlack

    readonly property real barHeight: 56

    Material.accent: page.brandRed

    HomePageState {
        id: homeState
        providers: page.providers
    }

    // The keyboard: Tab and Shift+Tab, which the controls leave to the page,
    // visit the bar's sign-out button and the sections' cards and badges in
    // reading order (see HomeKeys); the controls take Return and Space.
    HomeKeys {
        id: homeKeys
        home: homeState
        onFocusRequested: (section, row) => {
            if (section === HomeKeys.SignOut)
                appBar.focusSignOut()
            else
                courses.focusStop(section, row)
        }
    }
    // For tests and tools that look at the page from outside.
    readonly property HomeKeys keys: homeKeys

    focus: true
    // Back from the player: the control that had the focus has it again.
    StackView.onActivated: forceActiveFocus()
    Keys.onPressed: (event) => {
        event.accepted = homeKeys.handleKey(event.key, event.modifiers)
    }

    background: Rectangle {
        color: page.pageGrey
    }

    HomeBackdrop {
        id: backdrop
        anchors.fill: parent
        brandRed: page.brandRed
        brandGold: page.brandGold
        pageGrey: page.pageGrey
    }

    // The content layer, clear of the bar.
    Item {
        anchors.fill: parent
        anchors.topMargin: page.barHeight

        BusyIndicator {
            objectName: "homeSpinner"
            anchors.centerIn: parent
            visible: homeState.content === HomePageState.Loading
                     || homeState.content === HomePageState.CatalogueLoading
            running: visible
        }

        Label {
            textFormat: Text.PlainText
            objectName: "homeMessage"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 40)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 14
            visible: text.length > 0
            text: {
                switch (homeState.content) {
                case HomePageState.ProfileFailed:
                    return homeState.errorText
                case HomePageState.NoProfile:
                    return "Oturum açılmadı"
                case HomePageState.CatalogueFailed:
                    return "Veri hatası"
                default:
                    return ""
                }
            }
        }

        HomeCourses {
            id: courses
            anchors.fill: parent
            visible: homeState.content === HomePageState.Courses
            home: homeState
            keys: homeKeys
            brandRed: page.brandRed
            brandGold: page.brandGold
            inkBlack: page.inkBlack
        }
    }

    HomeAppBar {
        id: appBar
        width: parent.width
        height: page.barHeight
        backdrop: backdrop
        onSignOutClicked: homeState.signOut()
    }
}
