// The course card's picture area: the picture scaled to cover the area and
// cropped in the middle, top corners rounded (transparent outside the
// curve), bottom corners square, the fill showing where the picture is
// missing or see-through.
#include "components/rounded_picture.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace velnora;

class TestRoundedPicture : public QObject {
    Q_OBJECT

private slots:
    void coversTheAreaWithRoundedTopCorners();
    void withoutPictureShowsTheFill();
};

namespace {
const QColor kFill = QColor::fromRgba(0xFFF5F5F5);

// A picture twice as wide as high: red left half, blue right half, with a
// green band in the middle third.
QImage stripes()
{
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.fillRect(0, 0, 200, 200, Qt::red);
    p.fillRect(200, 0, 200, 200, Qt::blue);
    p.fillRect(133, 0, 134, 200, Qt::green);
    return image;
}
}  // namespace

void TestRoundedPicture::coversTheAreaWithRoundedTopCorners()
{
    // A square area: the picture is scaled to 200 high and its middle 200
    // columns are kept, so the left and right edges show red and blue and
    // the middle green.
    const QImage out = RoundedPicture::rounded(stripes(), QSize(100, 100), 16, kFill);
    QCOMPARE(out.size(), QSize(100, 100));
    QCOMPARE(QColor(out.pixel(50, 50)), QColor(Qt::green));
    QCOMPARE(QColor(out.pixel(2, 50)).red(), 255);
    QCOMPARE(QColor(out.pixel(97, 50)).blue(), 255);
    // The top corners are cut by the curve of radius 16, the bottom ones
    // are not.
    QCOMPARE(qAlpha(out.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(out.pixel(99, 0)), 0);
    QCOMPARE(qAlpha(out.pixel(3, 3)), 0);
    QCOMPARE(qAlpha(out.pixel(8, 8)), 255);
    QCOMPARE(qAlpha(out.pixel(0, 99)), 255);
    QCOMPARE(qAlpha(out.pixel(99, 99)), 255);
    QCOMPARE(qAlpha(out.pixel(0, 20)), 255);
}

void TestRoundedPicture::withoutPictureShowsTheFill()
{
    const QImage out = RoundedPicture::rounded(QImage(), QSize(120, 60), 16, kFill);
    QCOMPARE(QColor(out.pixel(60, 30)), kFill);
    QCOMPARE(qAlpha(out.pixel(0, 0)), 0);
    QCOMPARE(QColor(out.pixel(0, 59)), kFill);
}

QTEST_MAIN(TestRoundedPicture)
#include "tst_rounded_picture.moc"
