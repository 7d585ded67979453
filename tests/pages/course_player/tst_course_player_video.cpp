// Where the course player's video shows: the lesson's picture (one colour)
// fitted into the player area, black around it inside the area, the page's
// own colours everywhere else, read from the grabbed window; and the picture
// follows the area when the window changes its size.

#include "pages/course_player/player_page_stage.h"

#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;
using namespace velnora::testing;

namespace {

const QColor kPanel(0x1C, 0x1D, 0x1F);

bool isGreen(const QColor &c)
{
    return c.green() > 180 && c.red() < 80 && c.blue() < 80;
}

bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

class TestCoursePlayerVideo : public QObject {
    Q_OBJECT

    Clips clips;
    std::unique_ptr<PlayerWorld> world;

    // The picture fills `picture` (window coordinates, 2 pixels in from its
    // edges), black fills the rest of `area`, and the course panel's colour
    // shows at `panel`.
    static QString mismatch(const QImage &image, const QRect &area, const QRect &picture, QPoint panel)
    {
        const QRect inner = picture.adjusted(2, 2, -2, -2);
        for (QPoint p : {inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight(), inner.center()}) {
            if (!isGreen(image.pixelColor(p)))
                return QStringLiteral("picture at (%1, %2): %3").arg(p.x()).arg(p.y()).arg(image.pixelColor(p).name());
        }
        QList<QPoint> bands;
        if (picture.top() - area.top() > 4)
            bands += {QPoint(area.center().x(), area.top() + 2), QPoint(area.center().x(), area.bottom() - 2)};
        if (picture.left() - area.left() > 4)
            bands += {QPoint(area.left() + 2, area.center().y()), QPoint(area.right() - 2, area.center().y())};
        for (QPoint p : bands) {
            if (!isBlack(image.pixelColor(p)))
                return QStringLiteral("band at (%1, %2): %3").arg(p.x()).arg(p.y()).arg(image.pixelColor(p).name());
        }
        if (!near(image.pixelColor(panel), kPanel))
            return QStringLiteral("panel at (%1, %2): %3").arg(panel.x()).arg(panel.y()).arg(image.pixelColor(panel).name());
        return {};
    }

private slots:
    void initTestCase() { QVERIFY(!clips.solid("lime").isEmpty()); }

    void init()
    {
        world = std::make_unique<PlayerWorld>();
        QVERIFY(world->signIn());
        world->seedCourse(kPlayerCourse, threeLessonsOf(clips.solid("lime"), "00:10"));
    }

    void cleanup() { world.reset(); }

    void showsThePictureInThePlayerArea()
    {
        PageStage stage(world->providers.get(), QSize(1280, 800));
        QVERIFY2(openPlaying(stage), qPrintable(stage.errors));
        // The overlay dims the picture: hide it.
        if (stage.state->controlsVisible())
            stage.state->toggleControls();
        QQuickItem *overlay = stage.find("playerOverlay");
        QVERIFY(overlay);
        QTRY_VERIFY_WITH_TIMEOUT(!overlay->isVisible(), kSlow);

        // Wide: the area is 896x800, the 16:9 picture 896x504 from y = 148.
        QCOMPARE(stage.rectOf(stage.find("playerArea")), QRectF(0, 0, 896, 800));
        QString wrong;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (wrong = mismatch(stage.window->grabWindow(), QRect(0, 0, 896, 800), QRect(0, 148, 896, 504),
                              QPoint(1270, 790)))
                .isEmpty(),
            qPrintable(wrong), kSlow);

        // Narrow: the area is 600x315 on top, the picture 560x315 from
        // x = 20, the panel below it.
        stage.window->resize(600, 900);
        QTRY_COMPARE_WITH_TIMEOUT(stage.rectOf(stage.find("playerArea")), QRectF(0, 0, 600, 315), kSlow);
        QTRY_VERIFY2_WITH_TIMEOUT(
            (wrong = mismatch(stage.window->grabWindow(), QRect(0, 0, 600, 315), QRect(20, 0, 560, 315),
                              QPoint(590, 890)))
                .isEmpty(),
            qPrintable(wrong), kSlow);
        // Where the wide picture was, the panel covers it.
        const QImage image = stage.window->grabWindow();
        QVERIFY(!isGreen(image.pixelColor(300, 500)));
        QVERIFY(!isGreen(image.pixelColor(300, 330)));
    }
};

// The app runs its controls in the Material style.
VELNORA_PLAYER_TEST_MAIN(TestCoursePlayerVideo, QQuickStyle::setStyle(QStringLiteral("Material")))

#include "tst_course_player_video.moc"
