// The account screens' badge: the logo fitted inside a filled disc, drawn as
// one picture, and the image provider that serves it at the size asked for.
#include "components/drawn_picture_cache.h"
#include "components/logo_disc.h"

#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace velnora;

namespace {

// The smallest rectangle holding every pixel that differs from the fill.
QRect logoBounds(const QImage &image, QRgb fill)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) == 255 && p != fill)
                bounds |= QRect(x, y, 1, 1);
        }
    return bounds;
}

}  // namespace

class TestLogoDisc : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void logoFittedInsideTheDisc_data();
    void logoFittedInsideTheDisc();
    void providerDrawsAtTheAskedSize_data();
    void providerDrawsAtTheAskedSize();

private:
    QTemporaryDir m_cache;
};

void TestLogoDisc::initTestCase()
{
    QVERIFY(m_cache.isValid());
    DrawnPictureCache::setDirectory(m_cache.path());
}

void TestLogoDisc::logoFittedInsideTheDisc_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<qreal>("padding");
    QTest::addColumn<QColor>("fill");
    QTest::newRow("sign-in badge") << 130 << 20.0 << QColor(Qt::white);
    QTest::newRow("at twice the pixels") << 260 << 40.0 << QColor(Qt::white);
    QTest::newRow("small, no padding, grey") << 48 << 0.0 << QColor(0xee, 0xee, 0xee);
}

void TestLogoDisc::logoFittedInsideTheDisc()
{
    QFETCH(int, side);
    QFETCH(qreal, padding);
    QFETCH(QColor, fill);
    const QImage image = LogoDisc::image(side, padding, fill);
    QCOMPARE(image.size(), QSize(side, side));

    // Outside the disc: nothing. On the disc, between its edge and the
    // logo: the fill, opaque.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(side - 1, side - 1)), 0);
    if (padding >= 4)
        QCOMPARE(image.pixel(side / 2, int(padding / 2)), fill.rgba());

    // The logo: drawn (not the fill alone), centred, inside the padding and
    // filling most of it (its file has a transparent margin of its own).
    const QRect logo = logoBounds(image, fill.rgba());
    QVERIFY(!logo.isEmpty());
    const int inner = int(side - 2 * padding);
    QVERIFY2(logo.width() > inner * 7 / 10 && logo.width() <= inner, qPrintable(QString::number(logo.width())));
    QVERIFY(logo.left() >= int(padding) && logo.right() < side - int(padding));
    QVERIFY(logo.top() >= int(padding) && logo.bottom() < side - int(padding));
    QVERIFY(qAbs(logo.center().x() - side / 2) <= side / 20 + 1);
}

void TestLogoDisc::providerDrawsAtTheAskedSize_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("expected");
    const QString badge = QStringLiteral("ffffffff/130/20");
    QTest::newRow("as given") << badge << QSize() << QSize(130, 130);
    QTest::newRow("screen at twice the pixels") << badge << QSize(260, 260) << QSize(260, 260);
    QTest::newRow("not a colour") << QStringLiteral("white/130/20") << QSize() << QSize();
    QTest::newRow("no diameter") << QStringLiteral("ffffffff/0/20") << QSize() << QSize();
    QTest::newRow("negative padding") << QStringLiteral("ffffffff/130/-1") << QSize() << QSize();
    QTest::newRow("padding past the middle") << QStringLiteral("ffffffff/130/70") << QSize() << QSize();
    QTest::newRow("larger than any screen's badge") << badge << QSize(5000, 5000) << QSize();
    QTest::newRow("a path, not a size") << QStringLiteral("ffffffff/../../etc") << QSize() << QSize();
    QTest::newRow("too many parts") << QStringLiteral("ffffffff/130/20/1") << QSize() << QSize();
}

void TestLogoDisc::providerDrawsAtTheAskedSize()
{
    QFETCH(QString, id);
    QFETCH(QSize, requested);
    QFETCH(QSize, expected);
    QQmlEngine engine;
    const std::unique_ptr<LogoDisc> disc(LogoDisc::create(&engine, nullptr));
    const QUrl source = disc->source(130, 20, Qt::white);
    QCOMPARE(source.scheme(), QStringLiteral("image"));
    auto *provider = static_cast<QQuickImageProvider *>(engine.imageProvider(source.host()));
    QVERIFY(provider);
    QCOMPARE(source.path().mid(1), QStringLiteral("ffffffff/130/20"));

    QSize size;
    const QImage image = provider->requestImage(id, &size, requested);
    QCOMPARE(image.isNull(), expected.isEmpty());
    if (!expected.isEmpty()) {
        QCOMPARE(image.size(), expected);
        QCOMPARE(size, expected);
        // The same picture as drawn directly, the padding scaled with it.
        QCOMPARE(image, LogoDisc::image(expected.width(), 20.0 * expected.width() / 130, Qt::white));
    }
}

QTEST_MAIN(TestLogoDisc)
#include "tst_logo_disc.moc"
