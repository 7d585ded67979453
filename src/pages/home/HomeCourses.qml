pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velnora

// The course page of the home screen: the greeting, the sections in order
// and the catalogue grid, in one vertically scrolling column.
Flickable {
    id: coursePage
    required property HomePageState home
    required property HomeKeys keys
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

    Column {
        id: column
        y: 20
        width: coursePage.width

        Column {
            x: 20
            width: parent.width - 40

            Label {
                textFormat: Text.PlainText
                text: "Tekrar Merhaba,"
                color: AppPalette.darkGrey
                font.pixelSize: 14
                font.weight: 600
            }
            Label {
                textFormat: Text.PlainText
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
            visible: coursePage.home.badgeModel.count > 0

            SectionTitle {
                title: "Rozetlerim"
                accent: coursePage.brandGold
            }
            Spacer { size: 20 }
            Strip {
                id: badgeShelf
                objectName: "badgeShelf"
                height: 165
                spacing: 15
                model: coursePage.home.badgeModel
                delegate: Component {
                    BadgeTile {
                        required property courseCard view
                        required property int index
                        height: 165
                        courseId: view.courseId
                        title: view.title
                        onActiveFocusChanged: if (activeFocus) coursePage.keys.setCurrent(HomeKeys.Badges, index)
                    }
                }
            }
            Spacer { size: 35 }
        }

        // 2. Courses under way.
        Column {
            width: parent.width
            visible: coursePage.home.inProgressModel.count > 0

            SectionTitle {
                title: "Devam Edenler"
                accent: coursePage.brandRed
            }
            Spacer { size: 15 }
            CourseStrip {
                id: inProgressStrip
                objectName: "inProgressStrip"
                model: coursePage.home.inProgressModel
                onCardFocused: (row) => coursePage.keys.setCurrent(HomeKeys.InProgress, row)
            }
            Spacer { size: 35 }
        }

        // 3. Finished courses (the same list as the badges).
        Column {
            width: parent.width
            visible: coursePage.home.completedModel.count > 0

            SectionTitle {
                title: "Tamamlanan Eğitimler"
                accent: AppPalette.successGreen
            }
            Spacer { size: 15 }
            CourseStrip {
                id: completedStrip
                objectName: "completedStrip"
                model: coursePage.home.completedModel
                onCardFocused: (row) => coursePage.keys.setCurrent(HomeKeys.Completed, row)
            }
            Spacer { size: 35 }
        }

        // 4. The whole catalogue; the page scrolls.
        SectionTitle {
            title: "Tüm Eğitimler"
            accent: AppPalette.softBlack
        }
        Spacer { size: 15 }
        // Laid out at full height; only the cards near the viewport exist.
        CatalogueGrid {
            id: catalogueGrid
            // Where its tiles lie in the page's content.
            contentTop: column.y + y
            x: 20
            width: parent.width - 40
            home: coursePage.home
            viewTop: coursePage.contentY - column.y - y
            viewHeight: coursePage.height
            onCardFocused: (row) => coursePage.keys.setCurrent(HomeKeys.Catalogue, row)
        }
        Spacer { size: 50 }
    }

    // Gives the keyboard's focus to the card or badge at `row` of a
    // section's list: its strip or the grid scrolls so that it exists, the
    // page so that it shows whole. (Whatever gives a card or badge the focus,
    // the keys go on from it: each tells them when it takes the focus.)
    function focusStop(section, row) {
        cancelFlick()
        let item = null
        if (section === HomeKeys.Catalogue) {
            // Not made yet, perhaps: the page scrolls to where its tile lies,
            // and the grid makes it there.
            showInPage(catalogueGrid.tileTop(row), catalogueGrid.layout.tileHeight)
            item = catalogueGrid.cardAt(row)
        } else {
            const strip = section === HomeKeys.Badges ? badgeShelf
                        : section === HomeKeys.InProgress ? inProgressStrip : completedStrip
            // Made and in view, then clear of the strip's ends by its margins
            // where it can be.
            strip.positionViewAtIndex(row, ListView.Contain)
            item = strip.itemAtIndex(row)
            if (item) {
                strip.contentX = keys.scrollTarget(strip.contentX, strip.width, item.x - strip.leftMargin,
                                                   item.width + strip.leftMargin + strip.rightMargin,
                                                   strip.contentWidth + strip.leftMargin + strip.rightMargin,
                                                   strip.originX - strip.leftMargin)
            }
            showInPage(strip.mapToItem(contentItem, 0, 0).y, strip.height)
        }
        if (item)
            item.forceActiveFocus(Qt.TabFocusReason)
    }

    // Scrolls the page as little as it must to show its content from `top`
    // for `span` whole.
    function showInPage(top, span) {
        contentY = keys.scrollTarget(contentY, height, top, span, contentHeight)
    }

    // Fixed vertical space in a column.
    component Spacer: Item {
        property real size
        width: 1
        height: size
    }

    // A sideways strip across the page, 20 in at both ends; its items are
    // made as they scroll into view. A section that appears shows its items
    // at once: the strip lays out as soon as its model's rows change.
    component Strip: ListView {
        id: strip
        width: parent ? parent.width : 0
        orientation: ListView.Horizontal
        leftMargin: 20
        rightMargin: 20
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds

        Connections {
            target: strip.model
            function onCountChanged() {
                strip.forceLayout()
            }
        }
    }

    // A strip of course cards, 320 high, each card 240 wide.
    component CourseStrip: Strip {
        id: courseStrip
        // The card of `row` took the focus (by the keys or by a click).
        signal cardFocused(int row)

        height: 320
        spacing: 16
        delegate: Component {
            CourseCard {
                required property int index
                width: 240
                height: 320
                onActiveFocusChanged: if (activeFocus) courseStrip.cardFocused(index)
            }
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
        Accessible.role: Accessible.Heading
        Accessible.name: title

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            radius: 4
            color: heading.accent
        }
        Label {
            textFormat: Text.PlainText
            Accessible.ignored: true
            anchors.verticalCenter: parent.verticalCenter
            text: heading.title
            font.pixelSize: 17
            font.weight: 700
            font.letterSpacing: -0.3
        }
    }
}
