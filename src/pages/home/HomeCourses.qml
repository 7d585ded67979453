pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velnora

// The course page of the home screen: the greeting, the sections in order
// and the catalogue grid, in one vertically scrolling column.
Flickable {
    id: coursePage
    required property HomePageState home
    required property color brandRed
    required property color brandGold
    required property color inkBlack

    objectName: "homeScroller"
    clip: true
    contentWidth: width
    contentHeight: column.height + 40
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.DragAndOvershootBounds
    ScrollBar.vertical: ScrollBar {}

    // Back at the top whenever the page shows again.
    onVisibleChanged: {
        if (!visible)
            contentY = 0
    }

    Column {
        id: column
        y: 20
        width: coursePage.width

        Column {
            x: 20
            width: parent.width - 40

            Label {
                text: "Tekrar Merhaba,"
                color: AppPalette.darkGrey
                font.pixelSize: 14
                font.weight: 600
            }
            Label {
                objectName: "greetingName"
                width: parent.width
                elide: Text.ElideRight
                text: coursePage.home.greetingName
                color: coursePage.inkBlack
                font.pixelSize: 24
                font.weight: 900
            }
        }
        Spacer { size: 30 }

        // 1. Badges of the finished courses.
        Column {
            width: parent.width
            visible: coursePage.home.badges.length > 0

            SectionTitle {
                title: "Rozetlerim"
                accent: coursePage.brandGold
            }
            Spacer { size: 20 }
            ListView {
                objectName: "badgeShelf"
                width: parent.width
                height: 165
                orientation: ListView.Horizontal
                leftMargin: 20
                rightMargin: 20
                spacing: 15
                clip: true
                boundsBehavior: Flickable.DragAndOvershootBounds
                model: coursePage.home.badges
                delegate: BadgeTile {
                    required property courseCard modelData
                    height: ListView.view.height
                    courseId: modelData.courseId
                    title: modelData.title
                }
            }
            Spacer { size: 35 }
        }

        // 2. Courses under way.
        Column {
            width: parent.width
            visible: coursePage.home.inProgressCards.length > 0

            SectionTitle {
                title: "Devam Edenler"
                accent: coursePage.brandRed
            }
            Spacer { size: 15 }
            CourseStrip {
                objectName: "inProgressStrip"
                model: coursePage.home.inProgressCards
            }
            Spacer { size: 35 }
        }

        // 3. Finished courses (the same list as the badges).
        Column {
            width: parent.width
            visible: coursePage.home.completedCards.length > 0

            SectionTitle {
                title: "Tamamlanan Eğitimler"
                accent: AppPalette.successGreen
            }
            Spacer { size: 15 }
            CourseStrip {
                objectName: "completedStrip"
                model: coursePage.home.completedCards
            }
            Spacer { size: 35 }
        }

        // 4. The whole catalogue, laid out in full; the page scrolls.
        SectionTitle {
            title: "Tüm Eğitimler"
            accent: AppPalette.softBlack
        }
        Spacer { size: 15 }
        // The catalogue grid: tiles of the size the layout gives, 16 apart.
        Grid {
            id: catalogueGrid
            objectName: "catalogueGrid"
            readonly property var layout: coursePage.home.gridLayout(width)
            x: 20
            width: parent.width - 40
            columns: layout.columns
            columnSpacing: 16
            rowSpacing: 16

            Repeater {
                model: coursePage.home.catalogueCards
                delegate: CourseCard {
                    required property courseCard modelData
                    width: catalogueGrid.layout.tileWidth
                    height: catalogueGrid.layout.tileHeight
                    view: modelData
                }
            }
        }
        Spacer { size: 50 }
    }

    // Fixed vertical space in a column.
    component Spacer: Item {
        property real size
        width: 1
        height: size
    }

    // A sideways strip of course cards, 320 high, each card 240 wide; cards
    // are made as they scroll into view.
    component CourseStrip: ListView {
        width: parent ? parent.width : 0
        height: 320
        orientation: ListView.Horizontal
        leftMargin: 20
        rightMargin: 20
        spacing: 16
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds
        delegate: CourseCard {
            required property courseCard modelData
            width: 240
            height: ListView.view.height
            view: modelData
        }
    }

    // _SectionTitle: an accent dot of radius 4, 8 of space and the title;
    // placed 20 in from both sides.
    component SectionTitle: Row {
        id: heading
        property string title
        property color accent

        objectName: "sectionTitle:" + title
        x: 20
        width: parent ? parent.width - 40 : 0
        spacing: 8

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            radius: 4
            color: heading.accent
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: heading.title
            font.pixelSize: 17
            font.weight: 700
            font.letterSpacing: -0.3
        }
    }
}
