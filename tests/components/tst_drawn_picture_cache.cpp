// Pictures drawn once and read back, pixel for pixel, on later starts; a
// damaged or foreign file is drawn again, and a cache that cannot be written
// only costs the drawing.
#include "components/drawn_picture_cache.h"
#include "components/soft_shadows.h"

#include <QColor>
#include <QFile>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QTemporaryDir>
#include <QTest>

using namespace velnora;

namespace {

// Premultiplied pixels of every alpha, where a round trip through straight
// alpha would lose the colour of the faint ones.
QImage sample()
{
    QImage image(37, 23, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Runs up to 494 before the remainder, so it wraps within 0 to 255. Each colour below
            // is a fraction of a, as premultiplied pixels require: x / 40 and y / 30 stay below 1.
            const int a = (x * 7 + y * 11) % 256;
            image.setPixel(x, y, qRgba(a * x / 40, a * y / 30, a / 3, a));
        }
    }
    return image;
}

}  // namespace

class TestDrawnPictureCache : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and each data row, so no picture is left over from the
    // one before.
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        // The folder inside the temporary one does not exist yet; the cache has to create it. The
        // directory is shared by the whole class, so this also undoes the blocked path set by
        // another test.
        DrawnPictureCache::setDirectory(m_dir->filePath("pictures"));
    }

    void drawnOnceThenReadBackExactly()
    {
        int draws = 0;
        auto draw = [&draws] {
            ++draws;
            return sample();
        };
        const QImage first = DrawnPictureCache::picture("sample", draw);
        QCOMPARE(draws, 1);
        QVERIFY(QFile::exists(DrawnPictureCache::fileFor("sample")));
        const QImage again = DrawnPictureCache::picture("sample", draw);
        // Still 1: the second picture came from the file, not from draw.
        QCOMPARE(draws, 1);
        QCOMPARE(again.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(again, sample());
        QCOMPARE(first, sample());
    }

    void eachKeyHasItsOwnPicture()
    {
        QVERIFY(DrawnPictureCache::fileFor("a") != DrawnPictureCache::fileFor("b"));
        QImage red(4, 4, QImage::Format_ARGB32_Premultiplied);
        red.fill(Qt::red);
        DrawnPictureCache::picture("a", [&red] { return red; });
        const QImage b = DrawnPictureCache::picture("b", [] { return sample(); });
        QCOMPARE(b, sample());
        // The drawing function offers an empty image, so red can only come from a's own file,
        // untouched by b.
        QCOMPARE(DrawnPictureCache::picture("a", [] { return QImage(); }), red);
    }

    void damagedFilesAreDrawnAgain_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not compressed") << QByteArray("\x56\x44\x50\x43 just some bytes");
        QTest::newRow("garbage compressed") << qCompress(QByteArray(300, 'x'));
        // The right header, fewer pixels than it promises.
        QByteArray header;
        {
            // The block ends the stream before header is used. QDataStream writes big-endian, so
            // the three numbers take 12 bytes.
            QDataStream stream(&header, QIODevice::WriteOnly);
            stream << quint32(0x56445043) << quint32(37) << quint32(23);
        }
        // The header promises 23 rows of 37 pixels at 4 bytes, 3404 bytes, but only 22 rows
        // follow, 3256 bytes. Reading the last row would run past the end.
        QTest::newRow("short") << qCompress(header + QByteArray(37 * 4 * 22, '\0'));
        // 100000 by 100000 pixels would take 40 GB, so the size has to be refused before memory is
        // set aside for it.
        QTest::newRow("too large") << qCompress([] {
            QByteArray bytes;
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            stream << quint32(0x56445043) << quint32(100000) << quint32(100000);
            return bytes;
        }());
        // A compressed block that claims far more than any picture.
        QTest::newRow("claims too much") << QByteArray("\x40\x00\x00\x00", 4) + qCompress(QByteArray(100, 'x')).mid(4);
        // The whole file kept, then cut in half.
        QTest::newRow("cut") << QByteArray("cut");
    }

    void damagedFilesAreDrawnAgain()
    {
        QFETCH(QByteArray, content);
        const QString file = DrawnPictureCache::fileFor("sample");
        // Writes a good file first, so the folder exists and the "cut" row has something to halve.
        DrawnPictureCache::picture("sample", [] { return sample(); });
        QFile f(file);
        // "cut" is not content but a mark: the bytes are taken from the good file just written,
        // whose length is not known when the rows are built.
        if (content == "cut") {
            QVERIFY(f.open(QIODevice::ReadOnly));
            content = f.readAll();
            content.truncate(content.size() / 2);
            f.close();
        }
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();

        int draws = 0;
        auto draw = [&draws] {
            ++draws;
            return sample();
        };
        QCOMPARE(DrawnPictureCache::picture("sample", draw), sample());
        // Exactly one drawing: the damaged file was noticed and not shown.
        QCOMPARE(draws, 1);
        // Replaced by a good one.
        QCOMPARE(DrawnPictureCache::picture("sample", draw), sample());
        // Unchanged, so the drawing above also replaced the damaged file.
        QCOMPARE(draws, 1);
    }

    void unwritableCacheOnlyCostsTheDrawing()
    {
        // The folder's place is taken by a file.
        QFile blocker(m_dir->filePath("blocked"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A folder can't be created below a plain file, so each attempt to store a picture fails.
        DrawnPictureCache::setDirectory(m_dir->filePath("blocked/pictures"));
        int draws = 0;
        auto draw = [&draws] {
            ++draws;
            return sample();
        };
        QCOMPARE(DrawnPictureCache::picture("sample", draw), sample());
        QCOMPARE(DrawnPictureCache::picture("sample", draw), sample());
        // Nothing was stored, so each request draws again, but both still return the right
        // picture.
        QCOMPARE(draws, 2);
    }

    void shadowsComeFromTheCacheAsDrawn_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QImage>("drawn");
        // The same colour as 1f334de6 in the first row: alpha 31 is 1f, then 33, 4d and e6 for 51,
        // 77 and 230.
        const QColor faint = QColor::fromRgba(qRgba(51, 77, 230, 31));
        QTest::newRow("nine-patch") << QStringLiteral("1f334de6/12/16")
                                    << SoftShadows::image(QColor::fromRgba(0x1f334de6), 12, 16);
        // The colour is written as eight hex digits padded with zeros, which gives the id
        // 1f334de6/8/40/80x80: colour, the two numbers passed to boxImage, and the box size.
        QTest::newRow("a small box's")
            << QStringLiteral("%1/8/40/80x80").arg(faint.rgba(), 8, 16, QLatin1Char('0'))
            << SoftShadows::boxImage(faint, 8, 40, {80, 80});
    }

    void shadowsComeFromTheCacheAsDrawn()
    {
        QFETCH(QString, id);
        QFETCH(QImage, drawn);
        QQmlEngine engine;
        // The provider looked up next is there only after this call. The engine becomes the parent
        // and deletes the object with itself.
        SoftShadows::create(&engine, nullptr)->setParent(&engine);
        auto *provider = static_cast<QQuickImageProvider *>(engine.imageProvider(QStringLiteral("velnora-shadow")));
        QVERIFY(provider);
        QSize size;
        // The cache is empty, so this request draws the picture and leaves it in a file.
        QCOMPARE(provider->requestImage(id, &size, {}), drawn);
        // The provider puts this prefix before the id to form its cache key, so the test has to
        // use the same one to find the file.
        const QString file = DrawnPictureCache::fileFor(QStringLiteral("soft-shadow/") + id);
        QVERIFY(QFile::exists(file));
        // What a later start reads.
        QCOMPARE(provider->requestImage(id, &size, {}), drawn);
        QCOMPARE(size, drawn.size());
        // Asks the cache directly with a drawing that yields nothing, which proves that the stored
        // file holds the exact pixels.
        QCOMPARE(DrawnPictureCache::picture(QStringLiteral("soft-shadow/") + id, [] { return QImage(); }), drawn);
    }

private:
    // Replaced by init for each test. Destroying the old QTemporaryDir removes its folder along
    // with the pictures.
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(TestDrawnPictureCache)

#include "tst_drawn_picture_cache.moc"
