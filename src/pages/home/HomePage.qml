import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import Qt5Compat.GraphicalEffects
import Velnora

// The signed-in student's start page (route /home): the greeting, the badge
// shelf, the courses in progress, the finished ones and the whole catalogue,
// over four blurred colour glows, under a frosted bar with sign-out.
// Everything shown comes from HomePageState, which derives it anew from the
// profile and the catalogue whenever either changes.
Page {
    id: page
    objectName: "homePage"

    // Given by the route, in this order.
    property color brandRed: Theme.brandRed
    property color brandGold: Theme.brandGold
    property color pageGrey: Theme.pageGrey
    property color inkBlack: Theme.inkBlack

    readonly property real barHeight: 56

    Material.accent: page.brandRed

    HomePageState {
        id: homeState
    }

    background: Rectangle {
        color: page.pageGrey
    }

    // _buildVibrantBackground: the page colour with four glows, all under a
    // Gaussian blur of sigma 80 that covers the whole page, bar included.
    Item {
        id: vibrant
        anchors.fill: parent
        clip: true

        Item {
            id: glowScene
            anchors.fill: parent
            visible: false

            Rectangle {
                anchors.fill: parent
                color: page.pageGrey
            }
            GradientBlob {
                x: -100
                y: -100
                diameter: 400
                color: page.brandRed
            }
            GradientBlob {
                x: glowScene.width + 120 - diameter
                y: 200
                diameter: 450
                color: page.brandGold
            }
            GradientBlob {
                x: -80
                y: glowScene.height + 50 - diameter
                diameter: 350
                color: page.brandGold
            }
            GradientBlob {
                x: glowScene.width + 80 - diameter
                y: glowScene.height - 100 - diameter
                diameter: 300
                color: page.brandRed
            }
        }

        // GaussianBlur's deviation is the Gaussian sigma. Its kernel reaches
        // `radius` pixels (3 sigma) with `samples` taps spread evenly over
        // it; 61 taps over 240 pixels are ample for shapes this soft. Edges
        // repeat the border pixels, so the page corners stay coloured.
        GaussianBlur {
            anchors.fill: parent
            source: glowScene
            deviation: 80
            radius: 240
            samples: 61
            cached: true
        }
    }

    // The content layer, clear of the bar.
    Item {
        id: contentLayer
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

        CoursePage {
            anchors.fill: parent
            visible: homeState.content === HomePageState.Courses
            home: homeState
            brandRed: page.brandRed
            brandGold: page.brandGold
            inkBlack: page.inkBlack
        }
    }

    // _buildAppBar: transparent, over a frosted strip of what lies behind it.
    Item {
        id: appBar
        objectName: "homeAppBar"
        width: parent.width
        height: page.barHeight
        clip: true

        ShaderEffectSource {
            id: behindBar
            width: appBar.width
            // Reaches below the bar so that the blur there has something to
            // take from, as a backdrop blur does.
            height: appBar.height + 36
            sourceItem: vibrant
            sourceRect: Qt.rect(0, 0, width, height)
            visible: false
        }
        // Sigma 12: deviation 12, over a kernel of 3 sigma.
        GaussianBlur {
            width: behindBar.width
            height: behindBar.height
            source: behindBar
            deviation: 12
            radius: 36
            samples: 61
        }
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0xD6 / 255, 0xD6 / 255, 0xD6 / 255, 0.8)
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
                sourceSize.height: 80
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: "VELNORA"
                color: "black"
                font.pixelSize: 18
                font.weight: 900
                font.letterSpacing: 0.5
            }
        }

        ToolButton {
            objectName: "signOutButton"
            anchors.right: parent.right
            anchors.rightMargin: 15
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            padding: 12
            contentItem: IconText {
                glyph: Assets.logout
                family: Assets.iconsRound
                size: 24
                color: Qt.rgba(0, 0, 0, 0.87)
            }
            onClicked: homeState.signOut()
        }
    }

    // The course page: greeting, the sections in order and the catalogue
    // grid, in one vertically scrolling column.
    component CoursePage: Flickable {
        id: coursePage
        property HomePageState home
        property color brandRed
        property color brandGold
        property color inkBlack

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
                    color: "#424242"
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
                    delegate: MinimalBadge {
                        required property var modelData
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
                    accent: "#4CAF50"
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
                accent: Qt.rgba(0, 0, 0, 0xDD / 255)
            }
            Spacer { size: 15 }
            CatalogueGrid {
                objectName: "catalogueGrid"
                layout: coursePage.home ? coursePage.home.gridLayout(width) : ({})
                x: 20
                width: parent.width - 40

                Repeater {
                    model: coursePage.home.catalogueCards
                    delegate: UnifiedCourseCard {
                        required property var modelData
                        width: parent?.layout?.tileWidth ?? 0
                        height: parent?.layout?.tileHeight ?? 0
                        view: modelData
                    }
                }
            }
            Spacer { size: 50 }
        }
    }

    // The catalogue grid: tiles of the size the layout gives, 16 apart.
    component CatalogueGrid: Grid {
        property var layout: ({})
        columns: layout.columns ?? 1
        columnSpacing: 16
        rowSpacing: 16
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
        delegate: Component {
            UnifiedCourseCard {
                required property var modelData
                width: 240
                height: ListView.view.height
                view: modelData
            }
        }
    }

    // _buildGradientBlob: a disc at 30 % of its colour with a shadow of the
    // same colour (blur radius 50, spread 10).
    component GradientBlob: Item {
        id: blob
        property real diameter
        property color color
        readonly property color faint: Qt.rgba(color.r, color.g, color.b, 0.3)

        width: diameter
        height: diameter

        BoxShadow {
            anchors.fill: parent
            color: blob.faint
            blurRadius: 50
            spread: 10
            radius: blob.diameter / 2
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: blob.faint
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

    // _MinimalBadge: one finished course; a tap opens its player at once.
    component MinimalBadge: Item {
        id: badge
        property string courseId
        property string title

        objectName: "badge:" + courseId
        width: 110

        BoxShadow {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.2)
            offsetY: 4
            blurRadius: 8
            radius: 16
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: "#333333"

            Column {
                x: 8
                width: parent.width - 16
                anchors.verticalCenter: parent.verticalCenter

                IconText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    glyph: "\ue7af" // workspace_premium
                    family: Assets.iconsRound
                    size: 40
                    color: Theme.brandGold
                }
                Spacer { size: 10 }
                Label {
                    width: parent.width
                    text: badge.title
                    color: Theme.brandGold
                    font.pixelSize: 13
                    font.weight: 700
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Spacer { size: 8 }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: pillText.implicitWidth + 24
                    height: pillText.implicitHeight + 8
                    radius: 12
                    color: Qt.rgba(0x8B / 255, 0x6B / 255, 0, 0.4)
                    border.width: 1
                    border.color: Theme.alpha(Theme.brandGold, 0.5)

                    Label {
                        id: pillText
                        anchors.centerIn: parent
                        text: "ROZET"
                        color: Theme.brandGold
                        font.pixelSize: 10
                        font.weight: 900
                        font.letterSpacing: 0.5
                    }
                }
            }

            Ripple {
                width: parent.width
                height: parent.height
                clipRadius: 16
                pressed: tap.pressed
                anchor: tap
                active: tap.pressed
                color: Qt.rgba(1, 1, 1, 0.12)
            }
        }

        MouseArea {
            id: tap
            anchors.fill: parent
            onClicked: CoursePlayerOpener.open(badge.courseId, badge.title)
        }
    }

    // _UnifiedCourseCard: picture, title, description, progress while under
    // way, and the button that opens the player.
    component UnifiedCourseCard: Item {
        id: card
        // UnifiedCourseCard::viewData of the course.
        property var view: ({})

        objectName: "courseCard:" + (view.courseId ?? "")

        BoxShadow {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.05)
            offsetY: 4
            blurRadius: 10
            radius: 16
        }
        Rectangle {
            id: box
            anchors.fill: parent
            radius: 16
            color: "white"
        }

        // The picture area: 9 parts of 20, top corners rounded.
        Item {
            id: pictureArea
            width: card.width
            height: card.height * 9 / 20

            Item {
                id: pictureShape
                anchors.fill: parent
                visible: false

                Rectangle {
                    width: parent.width
                    height: parent.height
                    radius: 16
                }
                Rectangle {
                    y: parent.height / 2
                    width: parent.width
                    height: parent.height / 2
                }
            }
            Item {
                id: pictureContent
                anchors.fill: parent
                visible: false

                Rectangle {
                    anchors.fill: parent
                    color: "#F5F5F5"
                }
                Image {
                    id: picture
                    objectName: "cardPicture"
                    anchors.fill: parent
                    source: card.view.imagePath ?? ""
                    fillMode: Image.PreserveAspectCrop
                    smooth: true
                    mipmap: true
                    asynchronous: true
                }
            }
            OpacityMask {
                anchors.fill: parent
                source: pictureContent
                maskSource: pictureShape
            }
            IconText {
                objectName: "cardPictureFallback"
                anchors.centerIn: parent
                visible: picture.status === Image.Error
                glyph: "\uf116" // image_not_supported
                family: Assets.iconsOutlined
                size: 24
                color: "#E0E0E0"
            }

            Rectangle {
                objectName: "cardCheck"
                visible: card.view.showCheck ?? false
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 10
                width: 24
                height: 24
                radius: 12
                color: Theme.brandGold

                IconText {
                    anchors.centerIn: parent
                    glyph: Assets.check
                    size: 16
                    color: "black"
                }
            }
        }

        // The text area: 11 parts of 20, 14 of space inside.
        Item {
            x: 14
            y: pictureArea.height + 14
            width: card.width - 28
            height: card.height - pictureArea.height - 28

            Column {
                width: parent.width

                Label {
                    objectName: "cardTitle"
                    width: parent.width
                    text: card.view.title ?? ""
                    color: Qt.rgba(0, 0, 0, 0.87)
                    font.pixelSize: 14
                    font.weight: 700
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 14 * 1.2
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Spacer { size: 6 }
                Label {
                    width: parent.width
                    text: card.view.description ?? ""
                    color: "#9E9E9E"
                    font.pixelSize: 12
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 12 * 1.2
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }

            Column {
                anchors.bottom: parent.bottom
                width: parent.width

                Item {
                    objectName: "cardProgress"
                    visible: card.view.showProgress ?? false
                    width: parent.width
                    height: visible ? Math.max(5, percent.implicitHeight) + 12 : 0

                    Rectangle {
                        id: track
                        y: (percent.implicitHeight - height) / 2
                        width: parent.width - percent.width - 8
                        height: 5
                        radius: 4
                        color: "#F5F5F5"

                        Rectangle {
                            objectName: "cardProgressFill"
                            width: parent.width * (card.view.barFraction ?? 0)
                            height: parent.height
                            radius: 4
                            color: Theme.brandRed
                        }
                    }
                    Label {
                        id: percent
                        objectName: "cardPercent"
                        anchors.right: parent.right
                        text: card.view.percentText ?? ""
                        color: Theme.brandRed
                        font.pixelSize: 11
                        font.weight: 700
                    }
                }

                Button {
                    id: openButton
                    objectName: "cardButton"
                    width: parent.width
                    height: 38
                    padding: 0
                    topInset: 0
                    bottomInset: 0
                    leftInset: 0
                    rightInset: 0

                    background: Rectangle {
                        radius: 10
                        color: card.view.buttonColor ?? Theme.brandRed

                        Ripple {
                            width: parent.width
                            height: parent.height
                            clipRadius: 10
                            pressed: openButton.pressed
                            anchor: openButton
                            active: openButton.down || openButton.visualFocus || openButton.hovered
                            color: Qt.rgba(1, 1, 1, 0.16)
                        }
                    }
                    contentItem: Label {
                        text: card.view.buttonLabel ?? ""
                        color: "white"
                        font.pixelSize: 13
                        font.weight: 700
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: CoursePlayerOpener.openAfterPress(card, card.view.courseId, card.view.title)
                }
            }
        }
    }
}
