// The shared nine-patch shadow: a blurred rounded square whose middle row
// and column are plain edges (so stretching them gives the shadow of a
// larger box), at the shadow colour's opacity inside and fading to nothing
// at the image's rim.
#include "components/soft_shadows.h"

#include <QColor>
#include <QTest>

#include <cmath>

using namespace velnora;

class TestSoftShadows : public QObject {
    Q_OBJECT

private slots:
    void ninePatchOfABlurredBox_data();
    void ninePatchOfABlurredBox();
    void wholeShadowOfASmallBox_data();
    void wholeShadowOfASmallBox();
};

void TestSoftShadows::ninePatchOfABlurredBox_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<qreal>("blurRadius");
    QTest::addColumn<qreal>("radius");
    QTest::newRow("course card") << QColor::fromRgbF(0, 0, 0, 0.05f) << 10.0 << 16.0;
    QTest::newRow("badge tile") << QColor::fromRgbF(0, 0, 0, 0.2f) << 8.0 << 16.0;
    QTest::newRow("opaque, nearly sharp") << QColor(Qt::black) << 2.0 << 4.0;
}

void TestSoftShadows::ninePatchOfABlurredBox()
{
    QFETCH(QColor, color);
    QFETCH(qreal, blurRadius);
    QFETCH(qreal, radius);

    const QImage image = SoftShadows::image(color, blurRadius, radius);
    const int pad = int(std::ceil(SoftShadows::sigma(blurRadius) * 3));
    const int border = 2 * pad + int(std::ceil(radius));
    QCOMPARE(image.width(), 2 * border + 1);
    QCOMPARE(image.height(), image.width());

    const auto alpha = [&](int x, int y) { return qAlpha(image.pixel(x, y)) / 255.0; };
    // The box's middle: the colour's own opacity.
    QVERIFY(qAbs(alpha(border, border) - color.alphaF()) < 1.5 / 255);
    // The rim: nothing left.
    QVERIFY(alpha(0, border) < 1.5 / 255);
    QVERIFY(alpha(0, 0) < 1.5 / 255);
    // The stretched middle column and row: the edge profile does not change
    // near them, so any length of edge looks the same.
    for (int d = 0; d < border; ++d) {
        QVERIFY(qAbs(alpha(border, d) - alpha(border - 1, d)) < 1.5 / 255);
        QVERIFY(qAbs(alpha(d, border) - alpha(d, border + 1)) < 1.5 / 255);
    }
    // Symmetric, and darker towards the box.
    for (int d = 0; d + 1 < border; ++d) {
        QVERIFY(qAbs(alpha(d, border) - alpha(image.width() - 1 - d, border)) < 1.5 / 255);
        QVERIFY(alpha(d, border) <= alpha(d + 1, border) + 1.0 / 255);
    }
    // The colour itself, black here.
    QCOMPARE(qRed(image.pixel(border, border)), 0);
}

void TestSoftShadows::wholeShadowOfASmallBox_data()
{
    QTest::addColumn<QSize>("box");
    QTest::addColumn<qreal>("blurRadius");
    QTest::addColumn<qreal>("radius");
    QTest::newRow("logo circle") << QSize(130, 130) << 25.0 << 65.0;
    QTest::newRow("pill") << QSize(200, 40) << 12.0 << 20.0;
    QTest::newRow("radius past half the side") << QSize(60, 30) << 6.0 << 40.0;
    QTest::newRow("sharp") << QSize(20, 10) << 0.0 << 4.0;
}

// A box too small for the nine-patch's corners gets its shadow whole: the
// image is the box plus the blur's reach on every side, centred on the box,
// symmetric, faded out at its rim, and round where the box is.
void TestSoftShadows::wholeShadowOfASmallBox()
{
    QFETCH(QSize, box);
    QFETCH(qreal, blurRadius);
    QFETCH(qreal, radius);
    const QColor color = QColor::fromRgbF(0.8f, 0.1f, 0.1f, 0.5f);

    const QImage image = SoftShadows::boxImage(color, blurRadius, radius, box);
    const int pad = int(std::ceil(SoftShadows::sigma(blurRadius) * 3));
    QCOMPARE(image.size(), box + QSize(2 * pad, 2 * pad));

    const auto alpha = [&](int x, int y) { return qAlpha(image.pixel(x, y)) / 255.0; };
    const int w = image.width(), h = image.height();
    for (int y = 0; y < h; y += 3) {
        for (int x = 0; x < w; x += 3) {
            QVERIFY(qAbs(alpha(x, y) - alpha(w - 1 - x, y)) < 1.5 / 255);
            QVERIFY(qAbs(alpha(x, y) - alpha(x, h - 1 - y)) < 1.5 / 255);
        }
    }
    QVERIFY(alpha(0, 0) < 1.5 / 255);
    if (pad > 0)
        QVERIFY(alpha(w / 2, 0) < 4.0 / 255);
    QVERIFY(alpha(w / 2, h / 2) > 0.25 * color.alphaF());
    QVERIFY(alpha(w / 2, h / 2) <= color.alphaF() + 1.0 / 255);
    if (box.width() == box.height() && 2 * radius >= box.width()) {
        // A circle casts a round shadow: the same at equal distances from the
        // middle along an axis and a diagonal.
        const double r = box.width() / 2.0;
        const int c = w / 2, d = int(std::lround(r / std::sqrt(2.0)));
        QVERIFY(qAbs(alpha(c + int(r), c) - alpha(c + d, c + d)) < 0.06);
    }
    if (blurRadius == 0) {
        // No blur: the box itself in the colour's opacity, nothing around it.
        QVERIFY(qAbs(alpha(w / 2, h / 2) - color.alphaF()) < 1.5 / 255);
    }
}

QTEST_GUILESS_MAIN(TestSoftShadows)
#include "tst_soft_shadows.moc"
