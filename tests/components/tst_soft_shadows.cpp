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

QTEST_GUILESS_MAIN(TestSoftShadows)
#include "tst_soft_shadows.moc"
