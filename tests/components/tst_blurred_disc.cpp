/*
 * Checks the coverage of a blurred disc against known mathematics, and the item's small texture
 * against a full-size painting. The static coverage function takes the distance from the centre,
 * the radius and sigma, and is tested at the centre, at the edge, along the radius and without
 * blur. The last test sets up an item, paints it at two sizes and compares the pixels after
 * stretching the smaller one.
 */
#include "components/blurred_disc.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace velnora;

class TestBlurredDisc : public QObject {
    Q_OBJECT

private slots:
    void centreHasClosedForm_data();
    void centreHasClosedForm();
    void edgeIsAboutHalfForLargeDiscs();
    void fallsOffMonotonically();
    void withoutBlurIsTheDisc();
    void coarseTextureLooksTheSame_data();
    void coarseTextureLooksTheSame();
};

void TestBlurredDisc::centreHasClosedForm_data()
{
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<qreal>("sigma");
    // R²/2σ² is 22500/7200 = 3.125 here, so the centre is covered to about 0.956. The small disc
    // below gives 400/7200 and only about 0.054.
    QTest::newRow("login glow") << 150.0 << 60.0;
    QTest::newRow("registration glow") << 125.0 << 60.0;
    QTest::newRow("small disc, wide blur") << 20.0 << 60.0;
    QTest::newRow("sharp") << 100.0 << 2.0;
}

void TestBlurredDisc::centreHasClosedForm()
{
    QFETCH(qreal, radius);
    QFETCH(qreal, sigma);
    // At the centre the blurred disc is 1 - exp(-R² / 2σ²).
    const qreal expected = 1 - std::exp(-radius * radius / (2 * sigma * sigma));
    QVERIFY2(std::abs(BlurredDisc::coverage(0, radius, sigma) - expected) < 1e-3,
             qPrintable(QString::number(BlurredDisc::coverage(0, radius, sigma))));
}

void TestBlurredDisc::edgeIsAboutHalfForLargeDiscs()
{
    // Far larger than the blur, the edge looks straight: half covered, and
    // one sigma in or out gives the normal distribution's 84 % and 16 %.
    QVERIFY(std::abs(BlurredDisc::coverage(1000, 1000, 10) - 0.5) < 0.01);
    // 990 lies one sigma of 10 inside the edge, and 1010 one sigma outside.
    QVERIFY(std::abs(BlurredDisc::coverage(990, 1000, 10) - 0.841) < 0.01);
    QVERIFY(std::abs(BlurredDisc::coverage(1010, 1000, 10) - 0.159) < 0.01);
}

void TestBlurredDisc::fallsOffMonotonically()
{
    qreal last = 1;
    for (qreal r = 0; r <= 150 + 4 * 60; r += 5) {
        const qreal c = BlurredDisc::coverage(r, 150, 60);
        // The small allowance is for rounding where the curve is nearly flat. A real rise would
        // show as a ring in the glow.
        QVERIFY(c <= last + 1e-9);
        last = c;
    }
    // Three sigma past the edge less than 1 % is left, which is why the item below needs a margin
    // of only 3 sigma.
    QVERIFY(BlurredDisc::coverage(150 + 3 * 60, 150, 60) < 0.01);
}

void TestBlurredDisc::withoutBlurIsTheDisc()
{
    // A sigma of 0 can't be divided by, so it has to give a hard edge: full inside and nothing
    // outside.
    QCOMPARE(BlurredDisc::coverage(99, 100, 0), 1.0);
    QCOMPARE(BlurredDisc::coverage(101, 100, 0), 0.0);
    QCOMPARE(BlurredDisc::coverage(0, 0, 10), 0.0);
}

void TestBlurredDisc::coarseTextureLooksTheSame_data()
{
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<qreal>("sigma");
    QTest::addColumn<QColor>("color");
    QTest::newRow("account screens' glow") << 150.0 << 60.0 << QColor::fromRgbF(0.66f, 0.0f, 0.2f, 0.2f);
    QTest::newRow("opaque, little blur") << 40.0 << 12.0 << QColor(Qt::black);
    QTest::newRow("no blur") << 40.0 << 0.0 << QColor(Qt::black);
}

void TestBlurredDisc::coarseTextureLooksTheSame()
{
    // The glow as the renderer shows it: painted into its texture, then
    // stretched over the item with linear filtering. It must match the glow
    // painted at full size, within what a screen shows (2 of 255 levels).
    QFETCH(qreal, radius);
    QFETCH(qreal, sigma);
    QFETCH(QColor, color);
    BlurredDisc disc;
    disc.setColor(color);
    disc.setDiscRadius(radius);
    disc.setSigma(sigma);
    // Room for the disc and 3 sigma of blur on either side: 2 * (150 + 180) + 1 = 661 for the
    // first row, 81 for the one without blur.
    const qreal side = 2 * (radius + 3 * sigma) + 1;
    disc.setSize(QSizeF(side, side));
    const QSize full(int(std::ceil(side)), int(std::ceil(side)));
    QCOMPARE(disc.textureSize(), BlurredDisc::textureSizeFor(disc.size(), sigma));
    // A wide blur has no fine detail, so its texture must be at most a quarter as wide as the
    // item; otherwise the saving is lost.
    if (sigma >= 16)
        QVERIFY(disc.textureSize().width() * 4 <= full.width());

    const auto painted = [&](QSize size) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Maps the item's coordinates onto the image, so the same paint call fills a texture of
        // whatever size.
        painter.scale(size.width() / side, size.height() / side);
        disc.paint(&painter);
        return image;
    };
    const QImage reference = painted(full);
    // Smooth scaling takes the place of the renderer's linear filtering.
    const QImage shown = painted(disc.textureSize()).scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int worst = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            worst = std::max(worst, std::abs(qAlpha(reference.pixel(x, y)) - qAlpha(shown.pixel(x, y))));
    // A hard edge would not survive stretching, so without blur the texture has to have the full
    // size instead.
    if (sigma > 0)
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    else
        QCOMPARE(disc.textureSize(), full);
}

QTEST_MAIN(TestBlurredDisc)
#include "tst_blurred_disc.moc"
