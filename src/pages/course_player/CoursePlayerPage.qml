import QtQuick
import QtQuick.Controls
import Velnora

// The course player: the lesson video with its overlay controls, and the
// course panel with the lesson list and the course's badge. The home screen
// opens it on the common navigation stack with
//     PageOpener.open("coursePlayer", { courseId: id, courseTitle: title })
// (see page_declarations.cpp) and its back control pops it.
Item {
    id: page
    objectName: "coursePlayerPage"
    // A page to screen readers, named after its course.
    Accessible.role: Accessible.PageTab
    Accessible.name: page.courseTitle

    // Given by the router, as to every page; handed to the page's state.
    required property AppProviders providers
    required property string courseId
    property string courseTitle

    // The window is wide above this width: player and panel side by side.
    readonly property real wideFrom: 800
    readonly property bool wide: width > wideFrom

    // Closes the page and returns to the page beneath: through the app's
    // router, whose stack the navigation view mirrors, or straight on the
    // stack view when the page was put there without a router. The page's
    // state is torn down as the close starts: no countdown, player or timer
    // of a page that slides away acts any more.
    function close() {
        const router = RouterProvider.router
        let closed = router ? router.back() : false
        if (!closed && page.StackView.view)
            closed = page.StackView.view.pop() !== null
        if (closed)
            pageState.tearDown()
    }

    CoursePlayerPageState {
        id: pageState
        providers: page.providers
        courseId: page.courseId
        courseTitle: page.courseTitle
        window: page.Window.window
    }
    // For tests and tools that look at the page from outside.
    readonly property CoursePlayerPageState playerState: pageState

    // The keyboard: the page takes the keys its controls leave (see
    // PlayerKeys); Escape and Alt+Left close it as the back control does.
    focus: true
    StackView.onActivated: forceActiveFocus()
    Keys.onPressed: (event) => {
        event.accepted = pageState.handleKey(event.key, event.modifiers, event.isAutoRepeat)
    }
    Connections {
        target: pageState.keys
        function onCloseRequested() { page.close() }
    }

    // The page's ground; while the video is drawn beneath the scene the
    // player area and the course panel cover the page, and the video must
    // show through.
    Rectangle {
        anchors.fill: parent
        color: AppPalette.playerBlack
        visible: !playerArea.videoBeneath
    }

    BusyIndicator {
        objectName: "lessonsLoading"
        anchors.centerIn: parent
        visible: pageState.content === CoursePlayerPageState.Loading
        running: visible
    }

    Text {
        textFormat: Text.PlainText
        objectName: "lessonsMessage"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        visible: pageState.content === CoursePlayerPageState.Failed
                 || pageState.content === CoursePlayerPageState.Empty
        text: pageState.content === CoursePlayerPageState.Failed ? pageState.errorText : "İçerik yok."
        color: "white"
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    // Player area and course panel. Kept (hidden) while a failure is shown,
    // so the video view and its picture survive; the two arrangements only
    // move the same two items.
    Item {
        id: content
        objectName: "playerContent"
        anchors.fill: parent
        visible: pageState.content === CoursePlayerPageState.Lessons

        PlayerArea {
            id: playerArea
            objectName: "playerArea"
            pageState: pageState
            x: 0
            y: 0
            width: page.wide ? content.width * 0.7 : content.width
            height: page.wide ? content.height : page.height * 0.35
            onBackRequested: page.close()
        }

        CoursePanel {
            objectName: "coursePanel"
            pageState: pageState
            x: page.wide ? playerArea.width : 0
            y: page.wide ? 0 : playerArea.height
            width: content.width - x
            height: content.height - y
        }
    }
}
