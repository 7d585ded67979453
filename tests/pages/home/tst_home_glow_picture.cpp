// The home backdrop's picture, worked out on the CPU: it looks as the screen
// was designed (the page's glows under Qt's blur effect, whose pixels at
// these points were read off the designed scene drawn by Qt Quick at
// 1280×800), it is small, and the bar's frost is the backdrop blurred again.

#include "core/app_palette.h"
#include "pages/home/home_glow_picture.h"

#include <QTest>

#include <cmath>

using namespace velnora;

namespace {

HomeGlowPicture::Colours appColours()
{
    return {AppPalette::brandRed(), AppPalette::brandGold(), AppPalette::pageGrey()};
}

// The picture at page pixel (x, y) as the renderer draws it: stretched, with
// linear filtering, a grid point every kStep pixels.
QColor drawnAt(const QImage &picture, int x, int y)
{
    const qreal step = HomeGlowPicture::kStep;
    const qreal fx = std::max(0.0, (x + 0.5) / step - 0.5), fy = std::max(0.0, (y + 0.5) / step - 0.5);
    const int x0 = std::min(int(fx), picture.width() - 1), y0 = std::min(int(fy), picture.height() - 1);
    const int x1 = std::min(x0 + 1, picture.width() - 1), y1 = std::min(y0 + 1, picture.height() - 1);
    const qreal tx = fx - int(fx), ty = fy - int(fy);
    const auto channel = [&](int (*of)(QRgb)) {
        const qreal top = of(picture.pixel(x0, y0)) * (1 - tx) + of(picture.pixel(x1, y0)) * tx;
        const qreal bottom = of(picture.pixel(x0, y1)) * (1 - tx) + of(picture.pixel(x1, y1)) * tx;
        return int(std::lround(top * (1 - ty) + bottom * ty));
    };
    return QColor(channel(qRed), channel(qGreen), channel(qBlue));
}

}  // namespace

class TestHomeGlowPicture : public QObject {
    Q_OBJECT

private slots:
    void looksAsDesigned_data();
    void looksAsDesigned();
    void isOnePointEveryStep();
    void frostIsTheBackdropBlurredAgain();
    void sharedWhileSizeAndColoursStay();
};

void TestHomeGlowPicture::looksAsDesigned_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("designed");
    QTest::newRow("top left, red glow") << QPoint(2, 60) << QColor(197, 95, 124);
    QTest::newRow("red glow's centre") << QPoint(100, 100) << QColor(204, 119, 143);
    QTest::newRow("left edge, red fading to gold") << QPoint(2, 300) << QColor(220, 164, 170);
    QTest::newRow("bottom left, gold glow") << QPoint(2, 790) << QColor(247, 209, 111);
    QTest::newRow("right edge, gold glow") << QPoint(1277, 400) << QColor(224, 150, 99);
    QTest::newRow("top right") << QPoint(1277, 100) << QColor(244, 231, 201);
    QTest::newRow("bottom right, red glow") << QPoint(1277, 790) << QColor(229, 195, 194);
    QTest::newRow("a glow's faint reach") << QPoint(400, 400) << QColor(239, 230, 226);
    QTest::newRow("near the top, middle") << QPoint(1000, 50) << QColor(243, 238, 228);
    QTest::newRow("middle, the page's grey") << QPoint(640, 400) << QColor(242, 242, 242);
    QTest::newRow("bottom, middle") << QPoint(700, 790) << QColor(242, 242, 242);
}

void TestHomeGlowPicture::looksAsDesigned()
{
    QFETCH(QPoint, at);
    QFETCH(QColor, designed);
    const QImage picture = HomeGlowPicture::backdrop(QSize(1280, 800), appColours());
    const QColor drawn = drawnAt(picture, at.x(), at.y());
    // Within 2 of 255 per channel.
    QVERIFY2(std::abs(drawn.red() - designed.red()) <= 2 && std::abs(drawn.green() - designed.green()) <= 2
                 && std::abs(drawn.blue() - designed.blue()) <= 2,
             qPrintable(drawn.name() + QStringLiteral(" drawn, designed ") + designed.name()));
}

void TestHomeGlowPicture::isOnePointEveryStep()
{
    const QImage picture = HomeGlowPicture::backdrop(QSize(1280, 800), appColours());
    QCOMPARE(picture.size(), QSize(1280 / HomeGlowPicture::kStep, 800 / HomeGlowPicture::kStep));
    QVERIFY(!picture.hasAlphaChannel());
    // A size that is no multiple of the step still covers the page.
    QCOMPARE(HomeGlowPicture::backdrop(QSize(1001, 599), appColours()).size(), QSize(126, 75));
}

void TestHomeGlowPicture::frostIsTheBackdropBlurredAgain()
{
    const QImage backdrop = HomeGlowPicture::backdrop(QSize(1280, 800), appColours());
    const QImage frost = HomeGlowPicture::frosted(backdrop, 56, 12);
    QCOMPARE(frost.size(), QSize(backdrop.width(), 7));
    // The backdrop is smooth already: blurring it again moves it a little
    // where it changes fastest, and nowhere by much.
    int moved = 0;
    for (int y = 0; y < frost.height(); ++y) {
        for (int x = 0; x < frost.width(); ++x) {
            const QRgb a = frost.pixel(x, y), b = backdrop.pixel(x, y);
            const int most = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                       std::abs(qBlue(a) - qBlue(b))});
            QVERIFY2(most <= 6, qPrintable(QStringLiteral("%1 at %2, %3").arg(most).arg(x).arg(y)));
            moved += most > 0;
        }
    }
    QVERIFY(moved > 0);
}

void TestHomeGlowPicture::sharedWhileSizeAndColoursStay()
{
    const int before = HomeGlowPicture::backdropsMade();
    const QImage first = HomeGlowPicture::sharedBackdrop(QSize(1280, 800), appColours());
    const QImage again = HomeGlowPicture::sharedBackdrop(QSize(1280, 800), appColours());
    QCOMPARE(again.cacheKey(), first.cacheKey());
    QCOMPARE(HomeGlowPicture::backdropsMade(), before + 1);
    // Another size is another picture.
    const QImage other = HomeGlowPicture::sharedBackdrop(QSize(1000, 700), appColours());
    QCOMPARE(other.size(), QSize(125, 88));
    QCOMPARE(HomeGlowPicture::backdropsMade(), before + 2);
}

QTEST_MAIN(TestHomeGlowPicture)
#include "tst_home_glow_picture.moc"
