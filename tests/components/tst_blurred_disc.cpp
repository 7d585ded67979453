#include "components/blurred_disc.h"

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
};

void TestBlurredDisc::centreHasClosedForm_data()
{
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<qreal>("sigma");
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
    QVERIFY(std::abs(BlurredDisc::coverage(990, 1000, 10) - 0.841) < 0.01);
    QVERIFY(std::abs(BlurredDisc::coverage(1010, 1000, 10) - 0.159) < 0.01);
}

void TestBlurredDisc::fallsOffMonotonically()
{
    qreal last = 1;
    for (qreal r = 0; r <= 150 + 4 * 60; r += 5) {
        const qreal c = BlurredDisc::coverage(r, 150, 60);
        QVERIFY(c <= last + 1e-9);
        last = c;
    }
    QVERIFY(BlurredDisc::coverage(150 + 3 * 60, 150, 60) < 0.01);
}

void TestBlurredDisc::withoutBlurIsTheDisc()
{
    QCOMPARE(BlurredDisc::coverage(99, 100, 0), 1.0);
    QCOMPARE(BlurredDisc::coverage(101, 100, 0), 0.0);
    QCOMPARE(BlurredDisc::coverage(0, 0, 10), 0.0);
}

QTEST_GUILESS_MAIN(TestBlurredDisc)
#include "tst_blurred_disc.moc"
