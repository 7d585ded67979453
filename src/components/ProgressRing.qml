import QtQuick
import QtQuick.Shapes

// An indeterminate circular progress ring: a turning arc that grows and
// shrinks. It only animates while visible.
Item {
    id: root
    property color color: "white"
    property real strokeWidth: 2.5
    property bool running: visible

    implicitWidth: 24
    implicitHeight: 24

    Shape {
        id: shape
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        layer.smooth: true

        ShapePath {
            strokeColor: root.color
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap

            PathAngleArc {
                centerX: shape.width / 2
                centerY: shape.height / 2
                radiusX: (shape.width - root.strokeWidth) / 2
                radiusY: (shape.height - root.strokeWidth) / 2
                startAngle: root.head - 90
                sweepAngle: root.sweep
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1568
            loops: Animation.Infinite
            running: root.running
        }
    }

    // t runs through 36 cycles of "grow, then shrink while the head moves on
    // by 250 degrees"; 36 × 250 is a whole number of turns, so the loop is
    // seamless.
    property real t
    readonly property real cycle: Math.floor(t)
    readonly property real phase: t - cycle

    function ease(x: real): real {
        return x < 0.5 ? 4 * x * x * x : 1 - Math.pow(-2 * x + 2, 3) / 2
    }

    readonly property real sweep: phase < 0.5 ? 20 + 250 * ease(phase * 2) : 270 - 250 * ease((phase - 0.5) * 2)
    readonly property real head: cycle * 250 + (phase < 0.5 ? 0 : 250 * ease((phase - 0.5) * 2))

    NumberAnimation on t {
        from: 0
        to: 36
        duration: 36 * 1332
        loops: Animation.Infinite
        running: root.running
    }
}
