pragma ComponentBehavior: Bound

import QtQuick
import Velnora

// The catalogue grid of the course page: all courses, laid out at full
// height inside the page's column, which alone scrolls. Only the cards in or
// near the page's viewport exist: a non-interactive GridView as high as the
// viewport slides down this item as the page scrolls and keeps its content
// aligned with it, so tile i sits where the full grid places it.
Item {
    id: grid
    required property HomePageState home
    // The page's viewport, in this item's coordinates: its top and height.
    required property real viewTop
    required property real viewHeight
    // Where this item's top lies in the page's content.
    property real contentTop: 0

    // The card of tile `row` took the focus (by the keys or by a click).
    signal cardFocused(int row)

    readonly property var layout: home.gridLayout(width)
    readonly property int columns: layout.columns
    readonly property int rows: Math.ceil(home.catalogueModel.count / columns)

    objectName: "catalogueGrid"
    height: rows > 0 ? rows * (layout.tileHeight + 16) - 16 : 0

    function forceLayout() {
        view.forceLayout()
    }

    // The top of tile `row` in the page's content.
    function tileTop(row) {
        return contentTop + Math.floor(row / columns) * (layout.tileHeight + 16)
    }

    // The card of tile `row`, made now if the page's viewport (as it is now)
    // shows it; null otherwise.
    function cardAt(row) {
        view.forceLayout()
        return view.itemAtIndex(row)
    }

    GridView {
        id: view
        objectName: "catalogueView"
        // The part of the grid in view.
        readonly property real offset: Math.max(0, Math.min(grid.viewTop, grid.height - height))

        y: offset
        // Cells are tiles plus their gaps; the last column's gap lies
        // outside the grid (half a pixel more keeps the column count whole).
        width: grid.width + 16.5
        height: Math.max(0, Math.min(grid.viewHeight, grid.height))
        cellWidth: grid.layout.tileWidth + 16
        cellHeight: grid.layout.tileHeight + 16
        interactive: false
        // No current item: a view keeps its current item's delegate even
        // when it is far out of view.
        currentIndex: -1
        highlightFollowsCurrentItem: false
        keyNavigationEnabled: false
        // The content follows the offset (from the origin, which moves when
        // rows come and go above the view). Set here rather than bound: a
        // long jump re-lays the view out, which can move the origin once
        // more, and a binding would report that as a loop; a few rounds
        // settle it.
        property bool aligning: false
        function align() {
            if (aligning)
                return
            aligning = true
            for (let round = 0; round < 3 && Math.abs(contentY - (offset + originY)) > 0.01; ++round)
                contentY = offset + originY
            aligning = false
        }
        onOffsetChanged: align()
        onOriginYChanged: align()
        Component.onCompleted: align()
        model: grid.home.catalogueModel
        delegate: CourseCard {
            required property int index
            width: grid.layout.tileWidth
            height: grid.layout.tileHeight
            onActiveFocusChanged: if (activeFocus) grid.cardFocused(index)
        }
    }
}
