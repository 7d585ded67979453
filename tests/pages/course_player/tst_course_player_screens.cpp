// What the course player page draws: colours and places of the panel, the
// lesson rows, the overlay and the badge card, read from the window's
// pixels. With VELNORA_SCREENSHOT_DIR set, the three screens are also saved
// there (player-wide.png, player-narrow.png, player-about.png).

#include "pages/course_player/player_page_stage.h"

#include <QDir>
#include <QFont>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;
using namespace velnora::testing;

namespace {
const QString kCourse = QStringLiteral("arduino");
const QString kTitle = QStringLiteral("Arduino ile Elektronik Temelleri");

const QColor kBrandRed(0xA9, 0x04, 0x32);
const QColor kBrandGold(0xFD, 0xB9, 0x12);
const QColor kPanel(0x1C, 0x1D, 0x1F);
const QColor kRaised(0x2A, 0x2B, 0x2D);

bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor &c)
{
    return c.name();
}
}  // namespace

class TestCoursePlayerScreens : public QObject {
    Q_OBJECT

    Clips clips;
    std::unique_ptr<PlayerWorld> world;

    void save(const QImage &image, const QString &name)
    {
        const QString dir = qEnvironmentVariable("VELNORA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QVERIFY(image.save(QDir(dir).filePath(name)));
    }

    // The page for the seeded course, the first lesson paused at 1 s with
    // its subtitle up, the overlay shown.
    bool prepare(PageStage &stage)
    {
        if (!stage.open(kCourse, kTitle))
            return false;
        MediaPlayer *player = stage.state->player();
        if (!QTest::qWaitFor([&] { return player->isPlaying(); }, kSlow))
            return false;
        player->pause();
        player->seek(1000);
        if (!QTest::qWaitFor([&] { return player->position() == 1000 && !player->subtitleText().isEmpty(); }, kSlow))
            return false;
        // The overlay stays up for the pictures (shown again if it hid while
        // the page opened), faded in fully.
        stage.state->setHideDelayMs(600000);
        stage.state->resetHideTimer();
        if (!stage.showControls())
            return false;
        // The first lesson is finished already: its row shows the check mark.
        if (!QTest::qWaitFor([&] { return stage.state->lessons()->isCompleted(0); }, kSlow))
            return false;
        // The current row's colour has faded to the raised one.
        return QTest::qWaitFor([&] {
            QQuickItem *row = stage.lessonRow(0);
            return row && row->property("color").value<QColor>() == kRaised;
        }, kSlow);
    }

    QPoint at(PageStage &stage, const char *name, qreal fx, qreal fy)
    {
        const QRectF r = stage.rectOf(stage.find(name));
        return QPoint(int(r.left() + r.width() * fx), int(r.top() + r.height() * fy));
    }

private slots:
    void initTestCase()
    {
        // The app's font.
        QGuiApplication::setFont(QFont(QStringList{QStringLiteral("Roboto"), QStringLiteral("DejaVu Sans")}));
        QVERIFY(!clips.subtitled().isEmpty());
        QVERIFY(!clips.longPattern().isEmpty());
    }

    void init()
    {
        world = std::make_unique<PlayerWorld>();
        QVERIFY(world->signIn());
        world->seedCourse(kCourse, {
            {"l1", "Arduino'ya Giriş ve Geliştirme Ortamı", clips.subtitled(), "00:04"},
            {"l2", "LED Yakıp Söndürme: İlk Devremiz", clips.longPattern(), "00:10"},
            {"l3", "Butonlar ve Dijital Girişler", clips.longPattern(), "00:10"},
            {"l4", "Analog Sensörler ile Ölçüm", clips.longPattern(), "00:10"},
        });
        UserModel profile;
        profile.uid = world->uid;
        profile.username = QStringLiteral("ogrenci");
        profile.completedLessons.insert(kCourse, {QStringLiteral("l1")});
        world->backend->putDocument(QStringLiteral("users/") + world->uid, profile.toMap());
    }

    void cleanup() { world.reset(); }

    void wide()
    {
        PageStage stage(world->providers.get(), QSize(1280, 800));
        QVERIFY2(prepare(stage), qPrintable(stage.errors));
        const QImage image = stage.window->grabWindow();
        save(image, QStringLiteral("player-wide.png"));

        const QRectF panel = stage.rectOf(stage.find("coursePanel"));
        QCOMPARE(panel, QRectF(896, 0, 384, 800));
        // Panel background below the last row.
        const QColor below = image.pixelColor(1270, 790);
        QVERIFY2(near(below, kPanel), qPrintable(describe(below)));

        QQuickItem *row0 = stage.lessonRow(0);
        QQuickItem *row1 = stage.lessonRow(1);
        QVERIFY(row0 && row1);
        const QRectF r0 = stage.rectOf(row0);
        const QRectF r1 = stage.rectOf(row1);
        // Current row: raised background with the red edge; the next one on
        // the panel colour.
        QVERIFY(near(image.pixelColor(int(r0.right()) - 4, int(r0.center().y())), kRaised));
        QVERIFY(near(image.pixelColor(int(r0.left()) + 1, int(r0.center().y())), kBrandRed));
        QVERIFY(near(image.pixelColor(int(r1.right()) - 4, int(r1.center().y())), kPanel));
        // The finished current lesson shows the gold check mark.
        const QRectF mark = stage.rectOf(row0->findChild<QQuickItem *>("leadingMark"));
        QCOMPARE(mark.left(), r0.left() + 20);
        QCOMPARE(mark.size(), QSizeF(18, 18));
        bool gold = false;
        for (int x = int(mark.left()); x < mark.right(); ++x)
            gold = gold || near(image.pixelColor(x, int(mark.center().y())), kBrandGold, 20);
        QVERIFY(gold);

        // Overlay: the red play button in the middle of the player area, the
        // back button's dark circle at 15, 15.
        const QRectF play = stage.rectOf(stage.find("playPauseButton"));
        QCOMPARE(play.size(), QSizeF(86, 86));
        QCOMPARE(play.center(), QPointF(448, 400));
        QVERIFY(near(image.pixelColor(448, 400 + 22), kBrandRed, 12));
        QCOMPARE(stage.rectOf(stage.find("backButton")), QRectF(15, 15, 40, 40));
        // Bottom bar: position 1 s of a 4 s lesson.
        QCOMPARE(stage.find("positionLabel")->property("text").toString(), QStringLiteral("00:00:01"));
        QCOMPARE(stage.find("durationLabel")->property("text").toString(), QStringLiteral("00:00:04"));
        const QRectF bar = stage.rectOf(stage.find("bottomBar"));
        QCOMPARE(bar.bottom(), 800.0);
        QCOMPARE(bar.width(), 896.0);
    }

    void narrow()
    {
        PageStage stage(world->providers.get(), QSize(600, 900));
        QVERIFY2(prepare(stage), qPrintable(stage.errors));
        const QImage image = stage.window->grabWindow();
        save(image, QStringLiteral("player-narrow.png"));

        QCOMPARE(stage.rectOf(stage.find("playerArea")), QRectF(0, 0, 600, 315));
        QCOMPARE(stage.rectOf(stage.find("coursePanel")), QRectF(0, 315, 600, 585));
        const QColor below = image.pixelColor(590, 890);
        QVERIFY2(near(below, kPanel), qPrintable(describe(below)));
    }

    void about()
    {
        PageStage stage(world->providers.get(), QSize(1280, 800));
        QVERIFY2(prepare(stage), qPrintable(stage.errors));
        stage.click(stage.find("aboutTab"));
        QTRY_COMPARE_WITH_TIMEOUT(stage.state->tabIndex(), 1, kSlow);
        QTest::mouseMove(stage.window.get(), QPoint(1270, 790));
        // The pages have slid to the second one.
        QQuickItem *pages = stage.find("panelPages");
        QVERIFY(pages);
        auto *view = pages->property("contentItem").value<QQuickItem *>();
        QVERIFY(view);
        QTRY_COMPARE_WITH_TIMEOUT(view->property("contentX").toReal(), pages->width(), kSlow);
        const QImage image = stage.window->grabWindow();
        save(image, QStringLiteral("player-about.png"));

        const QRectF card = stage.rectOf(stage.find("badgeCard"));
        QCOMPARE(card.left(), 896.0 + 24);
        QCOMPARE(card.width(), 384.0 - 48);
        QCOMPARE(stage.find("badgeTitle")->property("text").toString(), kTitle);
        const QString about = stage.find("aboutText")->property("text").toString();
        QVERIFY2(about.contains(QStringLiteral("toplam 4 dersten oluşmaktadır.")), qPrintable(about));
        // The award icon in gold near the top of the card.
        bool gold = false;
        for (int y = int(card.top()) + 25; y < card.top() + 105; y += 2)
            gold = gold || near(image.pixelColor(int(card.center().x()), y), kBrandGold, 20);
        QVERIFY(gold);
    }
};

// The app runs its controls in the Material style.
VELNORA_PLAYER_TEST_MAIN(TestCoursePlayerScreens, QQuickStyle::setStyle(QStringLiteral("Material")))

#include "tst_course_player_screens.moc"
