/*
 * Checks that mixing white into a colour and its background beforehand gives the same pixel as
 * laying a white veil over both. The expected pixel is composed in two steps, colour over
 * background and then veil over the result; the shown one composes the two colours that
 * AppPalette::veiledColour returns. A last test pins the account backdrop to its exact value.
 */
#include "core/app_palette.h"

#include <QTest>

#include <cmath>

using namespace velnora;

namespace {

struct Rgb {
    // Doubles, so that the test's own blending adds no 8-bit rounding to the difference it
    // measures.
    double r, g, b;
};

// `top` over an opaque `bottom`, in 0..255.
Rgb over(const QColor &top, const Rgb &bottom)
{
    const double a = top.alphaF();
    return {top.red() * a + bottom.r * (1 - a), top.green() * a + bottom.g * (1 - a),
            top.blue() * a + bottom.b * (1 - a)};
}

// Drops the alpha, so it is right for opaque colours only.
Rgb rgbOf(const QColor &opaque)
{
    return {double(opaque.red()), double(opaque.green()), double(opaque.blue())};
}

}  // namespace

class TestAppPalette : public QObject {
    Q_OBJECT

private slots:
    void veiledColoursStandForTheVeil_data();
    void veiledColoursStandForTheVeil();
    void accountBackdropIsItsGreyUnderTheVeil();
};

void TestAppPalette::veiledColoursStandForTheVeil_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("veil");

    const QColor grey = AppPalette::backgroundGrey();
    QTest::newRow("gold glow") << QColor::fromRgbF(AppPalette::brandGold().redF(), AppPalette::brandGold().greenF(),
                                                   AppPalette::brandGold().blueF(), 0.25f)
                               << grey << 0.1;
    QTest::newRow("red glow") << QColor(169, 4, 50, 51) << grey << 0.1;
    QTest::newRow("opaque") << QColor(10, 200, 30) << grey << 0.1;
    QTest::newRow("transparent") << QColor(10, 200, 30, 0) << grey << 0.1;
    // Black over black stays 0, and half a white veil lifts it to about 127.5, a value no 8-bit
    // channel can hold.
    QTest::newRow("black on black, half veil") << QColor(0, 0, 0, 128) << QColor(Qt::black) << 0.5;
    QTest::newRow("no veil") << QColor(90, 20, 200, 77) << QColor(30, 30, 30) << 0.0;
    QTest::newRow("full veil") << QColor(90, 20, 200, 77) << QColor(30, 30, 30) << 1.0;
}

void TestAppPalette::veiledColoursStandForTheVeil()
{
    QFETCH(QColor, colour);
    QFETCH(QColor, background);
    QFETCH(double, veil);

    // What the screen shows: the colour over the background, then the white
    // veil over both.
    const Rgb drawn = over(colour, rgbOf(background));
    const Rgb expected = over(QColor::fromRgbF(1, 1, 1, float(veil)), drawn);
    // What is drawn instead: the veiled colour over the veiled background.
    const QColor veiledColour = AppPalette::veiledColour(colour, veil);
    // The two agree because blending is linear: with alpha a and veil v, both come to (1 - v) * (a
    // * colour + (1 - a) * background) + v * 255. This holds only if the veiled colour keeps its
    // alpha, which is checked next.
    const Rgb shown = over(veiledColour, rgbOf(AppPalette::veiledColour(background, veil)));

    QCOMPARE(veiledColour.alpha(), colour.alpha());
    // Within the 8-bit rounding of the two colours.
    QVERIFY2(std::abs(shown.r - expected.r) <= 1.0, qPrintable(QString::number(shown.r - expected.r)));
    QVERIFY2(std::abs(shown.g - expected.g) <= 1.0, qPrintable(QString::number(shown.g - expected.g)));
    QVERIFY2(std::abs(shown.b - expected.b) <= 1.0, qPrintable(QString::number(shown.b - expected.b)));
}

// Worked by channel: 243 * 0.9 + 25.5 = 244.2, 244 gives 245.1 and 246 gives 246.9, which round to
// 244, 245 and 247.
void TestAppPalette::accountBackdropIsItsGreyUnderTheVeil()
{
    // #F3F4F6 under white at 10 %.
    QCOMPARE(AppPalette::accountBackdrop(), QColor(0xF4, 0xF5, 0xF7));
}

QTEST_GUILESS_MAIN(TestAppPalette)
#include "tst_app_palette.moc"
