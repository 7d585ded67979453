pragma ComponentBehavior: Bound
import QtQuick
// Basic controls: the panel draws its own tab indicator and colours, with
// nothing added by the app's style.
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velnora

// The course panel: a header with the current lesson's title, the tabs
// "Dersler" and "Hakkında", and their pages: the lesson list, and the badge
// card with the course's description.
Rectangle {
    id: panel
    required property CoursePlayerPageState pageState

    color: AppPalette.panelCharcoal

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header.
        Item {
            objectName: "panelHeader"
            Layout.fillWidth: true
            implicitHeight: headerColumn.implicitHeight + 41

            Column {
                id: headerColumn
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 10

                Text {
                    textFormat: Text.PlainText
                    text: "Kurs İçeriği"
                    color: "white"
                    font.pixelSize: 16
                    font.weight: Font.Bold
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "currentLessonTitle"
                    width: parent.width
                    text: panel.pageState.currentLessonTitle
                    color: AppPalette.mutedGrey
                    font.pixelSize: 14
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Qt.rgba(1, 1, 1, 0.1)
            }
        }

        TabBar {
            id: tabs
            objectName: "panelTabs"
            Layout.fillWidth: true
            currentIndex: panel.pageState.tabIndex
            onCurrentIndexChanged: panel.pageState.tabIndex = currentIndex
            background: Item {}
            spacing: 0

            PanelTab { text: "Dersler"; objectName: "lessonsTab" }
            PanelTab { text: "Hakkında"; objectName: "aboutTab" }
        }

        SwipeView {
            id: pages
            objectName: "panelPages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            currentIndex: panel.pageState.tabIndex
            onCurrentIndexChanged: panel.pageState.tabIndex = currentIndex

            ListView {
                id: lessonList
                objectName: "lessonList"
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: panel.pageState.lessons
                Accessible.role: Accessible.List
                Accessible.name: "Dersler"
                // The row the keyboard selects scrolls into view.
                readonly property int selectedIndex: panel.pageState.keys.selectedIndex
                readonly property bool selectionShown: panel.pageState.keys.selectionShown
                onSelectedIndexChanged: if (selectionShown) positionViewAtIndex(selectedIndex, ListView.Contain)
                onSelectionShownChanged: if (selectionShown) positionViewAtIndex(selectedIndex, ListView.Contain)
                delegate: LessonRow {
                    id: lessonRow
                    width: ListView.view.width
                    selected: lessonList.selectionShown && lessonList.selectedIndex === lessonRow.index
                    onTapped: panel.pageState.playVideo(lessonRow.videoUrl, lessonRow.index)
                }
                ScrollBar.vertical: ScrollBar {}
            }

            BadgeAboutSection {
                pageState: panel.pageState
            }
        }
    }

    // A tab of the panel: white label when selected, muted grey otherwise, a
    // brand red bar under the label of the selected one.
    component PanelTab: TabButton {
        id: tab
        implicitHeight: 46
        focusPolicy: Qt.NoFocus
        Accessible.role: Accessible.PageTab
        Accessible.name: text
        // Picking a tab twice changes nothing, whoever else handles the press.
        Accessible.onPressAction: tab.checked = true
        contentItem: Text {
            textFormat: Text.PlainText
            text: tab.text
            color: tab.checked ? "white" : AppPalette.mutedGrey
            font.pixelSize: 14
            font.weight: Font.Medium
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Item {
            Rectangle {
                anchors.fill: parent
                color: "white"
                opacity: tab.pressed ? 0.1 : tab.hovered ? 0.04 : 0
            }
            // Rounded at the top, flat at the bottom.
            Item {
                objectName: "tabIndicator"
                visible: tab.checked
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                width: tab.contentItem.implicitWidth
                height: 3
                clip: true
                Rectangle {
                    width: parent.width
                    height: 6
                    radius: 3
                    color: AppPalette.brandRed
                }
            }
        }
    }
}
