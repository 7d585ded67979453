import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material.impl
import Velnora

// _UnifiedCourseCard: picture, title, description, progress while under way,
// and the button that opens the player. It draws the card that
// UnifiedCourseCard derived and picks its colours from the card's state.
Item {
    id: card
    required property courseCard view

    readonly property color buttonColor: view.state === CourseCardState.Finished ? AppPalette.softBlack
                                                                                 : AppPalette.brandRed

    objectName: "courseCard:" + view.courseId

    // One control for the keyboard and for screen readers: the page's keys
    // give the card the focus, and Return, Enter or Space on it (or a
    // screen reader's press) do what a click on its button does.
    Accessible.role: Accessible.Button
    Accessible.name: CourseCardNames.cardName(view)
    Accessible.description: view.buttonLabel
    Accessible.focusable: true
    Accessible.onPressAction: openButton.clicked()
    Keys.onReturnPressed: (event) => press(event)
    Keys.onEnterPressed: (event) => press(event)
    Keys.onSpacePressed: (event) => press(event)
    function press(event) {
        if (!event.isAutoRepeat)
            openButton.clicked()
    }

    SoftShadow {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.05)
        offsetY: 4
        blurRadius: 10
        radius: 16
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "white"
    }

    // The picture area: 9 parts of 20, top corners rounded.
    Item {
        id: pictureArea
        width: card.width
        height: card.height * 9 / 20

        // The picture over a very light grey, top corners rounded, shared
        // with every card of the same picture and size.
        RoundedPicture {
            id: picture
            objectName: "cardPicture"
            anchors.fill: parent
            source: card.view.imageSource
            radius: 16
            fillColor: AppPalette.veryLightGrey
        }
        IconText {
            objectName: "cardPictureFallback"
            anchors.centerIn: parent
            visible: picture.status === RoundedPicture.Error
            glyph: "\uf116" // image_not_supported
            family: Assets.iconsOutlined
            size: 24
            color: AppPalette.lightGrey
        }

        Rectangle {
            objectName: "cardCheck"
            visible: card.view.showCheck
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 10
            width: 24
            height: 24
            radius: 12
            color: AppPalette.brandGold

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
                textFormat: Text.PlainText
                objectName: "cardTitle"
                width: parent.width
                text: card.view.title
                color: Qt.rgba(0, 0, 0, 0.87)
                font.pixelSize: 14
                font.weight: 700
                lineHeightMode: Text.FixedHeight
                lineHeight: 14 * 1.2
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Item { width: 1; height: 6 }
            Label {
                textFormat: Text.PlainText
                width: parent.width
                text: card.view.description
                color: AppPalette.captionGrey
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
                visible: card.view.showProgress
                width: parent.width
                height: visible ? Math.max(5, percent.implicitHeight) + 12 : 0

                Rectangle {
                    y: (percent.implicitHeight - height) / 2
                    width: parent.width - percent.width - 8
                    height: 5
                    radius: 4
                    color: AppPalette.veryLightGrey

                    Rectangle {
                        objectName: "cardProgressFill"
                        width: parent.width * card.view.progressFraction
                        height: parent.height
                        radius: 4
                        color: AppPalette.brandRed
                    }
                }
                Label {
                    id: percent
                    textFormat: Text.PlainText
                    objectName: "cardPercent"
                    anchors.right: parent.right
                    text: card.view.progressText
                    color: AppPalette.brandRed
                    font.pixelSize: 11
                    font.weight: 700
                }
            }

            Button {
                id: openButton
                objectName: "cardButton"
                // The card takes the focus and speaks for the button.
                focusPolicy: Qt.NoFocus
                Accessible.ignored: true
                width: parent.width
                height: 38
                padding: 0
                topInset: 0
                bottomInset: 0
                leftInset: 0
                rightInset: 0

                background: Rectangle {
                    radius: 10
                    color: card.buttonColor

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
                    textFormat: Text.PlainText
                    text: card.view.buttonLabel
                    color: "white"
                    font.pixelSize: 13
                    font.weight: 700
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: {
                    // However it was pressed, the card takes the focus: the
                    // player gives it back on closing, and the keys go on
                    // from here.
                    card.forceActiveFocus()
                    PageOpener.openAfterPress(card, "coursePlayer",
                                              { courseId: card.view.courseId, courseTitle: card.view.title })
                }
            }
        }
    }

    // Keyboard focus, however the card took it (by the keys, or by the click
    // that opened the player): a thin accent outline along its rounded edge.
    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        radius: 16
        visible: card.activeFocus
        color: "transparent"
        border.width: 2
        border.color: AppPalette.brandRed
    }
}
