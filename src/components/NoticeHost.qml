import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velnora

// Draws the notice bar that NoticeQueue shows now: floating above the bottom
// edge with a margin, or fixed to it across the whole width; an optional
// leading item, the text, and an optional action button. The bar's colours
// follow the notice's kind. Fill the window with it, above the pages.
Item {
    id: host
    objectName: "noticeHost"

    // The bar drawn now; kept while the closing bar fades out.
    property Notice notice: null
    readonly property Notice current: NoticeQueue.current
    readonly property bool showing: current !== null && current === notice

    onCurrentChanged: if (current) notice = current

    readonly property bool floating: notice ? notice.floating : true
    readonly property real margin: notice && notice.margin >= 0 ? notice.margin : -1
    readonly property real leftMargin: !floating ? 0 : margin >= 0 ? margin : 15
    readonly property real rightMargin: !floating ? 0 : margin >= 0 ? margin : 15
    readonly property real bottomMargin: !floating ? 0 : margin >= 0 ? margin : 10
    readonly property real elevation: notice && notice.elevation >= 0 ? notice.elevation : 6

    // The colours of the notice's kind.
    readonly property int kind: notice ? notice.kind : Notice.Default
    readonly property color barColor: kind === Notice.Error ? AppPalette.brandRed
                                    : kind === Notice.Countdown ? AppPalette.darkCharcoal
                                    : AppPalette.noticeGrey
    readonly property color accentColor: kind === Notice.Countdown ? AppPalette.brandGold : AppPalette.noticeLilac
    readonly property color ringColor: kind === Notice.Countdown ? AppPalette.brandGold : "white"

    BoxShadow {
        x: bar.x
        y: bar.y
        width: bar.width
        height: bar.height
        opacity: bar.opacity
        visible: host.notice !== null && host.elevation > 0
        color: Qt.rgba(0, 0, 0, 0.3)
        offsetY: host.elevation / 2
        blurRadius: host.elevation * 1.5
        radius: bar.radius
    }

    Rectangle {
        id: bar
        objectName: "noticeBar"
        x: host.leftMargin
        width: host.width - host.leftMargin - host.rightMargin
        height: Math.max(48, row.implicitHeight + 2 * verticalPadding)
        y: host.height - host.bottomMargin - height + (host.showing ? 0 : slide)
        visible: host.notice !== null && opacity > 0
        opacity: host.showing ? 1 : 0
        radius: host.notice && host.notice.radius >= 0 ? host.notice.radius : host.floating ? 4 : 0
        color: host.barColor

        // Screen readers announce the bar as an alert with its text.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: host.notice ? host.notice.text : ""
        Accessible.ignored: !host.showing

        readonly property real slide: host.floating ? 0 : 24
        readonly property real verticalPadding: 14
        readonly property real horizontalPadding: host.floating ? 16 : 24

        Behavior on opacity {
            NumberAnimation { duration: 150 }
        }

        // Swallows clicks so that they do not reach the page beneath.
        MouseArea {
            anchors.fill: parent
        }

        RowLayout {
            id: row
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: bar.horizontalPadding
            anchors.rightMargin: host.notice && host.notice.actionLabel !== "" ? 8 : bar.horizontalPadding
            spacing: 0

            ProgressRing {
                objectName: "noticeRing"
                visible: host.notice !== null && host.notice.leading === "progressRing"
                running: visible && host.showing
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                Layout.rightMargin: 15
                strokeWidth: 2
                color: host.ringColor
            }

            Loader {
                active: host.notice !== null && host.notice.leadingComponent !== undefined
                        && host.notice.leadingComponent !== null
                visible: active
                sourceComponent: active ? host.notice.leadingComponent : null
                Layout.rightMargin: 15
            }

            Label {
                textFormat: Text.PlainText
                objectName: "noticeText"
                Layout.fillWidth: true
                text: host.notice ? host.notice.text : ""
                color: "white"
                font.pixelSize: 14
                font.weight: host.notice ? host.notice.textWeight : Font.Normal
                wrapMode: Text.Wrap
            }

            AbstractButton {
                id: action
                objectName: "noticeAction"
                visible: host.notice !== null && host.notice.actionLabel !== ""
                enabled: host.showing
                leftPadding: host.notice && host.notice.actionPadding >= 0 ? host.notice.actionPadding : 8
                rightPadding: leftPadding
                topPadding: 0
                bottomPadding: 0
                Layout.leftMargin: 8
                focusPolicy: Qt.NoFocus
                onClicked: host.notice.triggerAction()
                Accessible.name: host.notice ? host.notice.actionLabel : ""
                // A screen reader's press does what a click does (Qt's own
                // press action of a button does not click it).
                Accessible.onPressAction: if (action.enabled) action.clicked()

                contentItem: Label {
                    textFormat: Text.PlainText
                    text: host.notice ? host.notice.actionLabel : ""
                    color: host.accentColor
                    font.pixelSize: 14
                    font.weight: host.notice ? host.notice.actionWeight : Font.Medium
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 4
                    color: "white"
                    opacity: action.pressed ? 0.16 : action.hovered ? 0.08 : 0
                }
                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
            }
        }
    }
}
