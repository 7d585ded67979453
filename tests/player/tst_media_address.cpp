#include "player/media_address.h"

#include <QTest>

using velnora::mpvAddressFor;

class TestMediaAddress : public QObject {
    Q_OBJECT
private slots:
    void acceptsWebAndLocalAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("https") << "https://cdn.example.com/v/1.mp4?t=a%20b"
                               << "https://cdn.example.com/v/1.mp4?t=a%20b";
        QTest::newRow("http upper case") << "HTTP://example.com/a.mp4" << "http://example.com/a.mp4";
        QTest::newRow("space is encoded") << "https://example.com/a b.mp4" << "https://example.com/a%20b.mp4";
        QTest::newRow("surrounding blanks") << "  https://example.com/a.mp4\n" << "https://example.com/a.mp4";
        QTest::newRow("file url") << "file:///srv/videos/ders%201.mp4" << "/srv/videos/ders 1.mp4";
        QTest::newRow("file url going up") << "file:///srv/videos/../x.mp4" << "/srv/x.mp4";
        QTest::newRow("absolute path") << "/srv/videos/ders 1.mp4" << "/srv/videos/ders 1.mp4";
        QTest::newRow("path with colons") << "/srv/a://b.mp4" << "/srv/a:/b.mp4";
        QTest::newRow("path going up") << "/srv/videos/../x.mp4" << "/srv/x.mp4";
    }
    void acceptsWebAndLocalAddresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        const auto result = mpvAddressFor(address);
        QVERIFY(result.has_value());
        QCOMPARE(*result, expected);
    }

    void refusesEverythingElse_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << "   ";
        QTest::newRow("ytdl") << "ytdl://x";
        QTest::newRow("javascript") << "javascript:alert(1)";
        QTest::newRow("edl") << "edl://%10%/etc/passwd";
        QTest::newRow("lavfi") << "av://lavfi:testsrc";
        QTest::newRow("mpv memory") << "memory://data";
        QTest::newRow("ftp") << "ftp://example.com/a.mp4";
        QTest::newRow("rtmp") << "rtmp://example.com/live";
        QTest::newRow("http without host") << "http:///a.mp4";
        QTest::newRow("https without slashes") << "https:example.com/a.mp4";
        QTest::newRow("relative path") << "videos/a.mp4";
        QTest::newRow("dash") << "-";
        QTest::newRow("file url relative") << "file:a.mp4";
        QTest::newRow("file url remote host") << "file://server/share/a.mp4";
        QTest::newRow("file url with a host") << "file://localhost/srv/a.mp4";
        QTest::newRow("network path") << "//server/share/a.mp4";
        QTest::newRow("windows network path") << "\\\\server\\share\\a.mp4";
        QTest::newRow("qt resource") << ":/videos/a.mp4";
        QTest::newRow("nul inside") << QString("/srv/a.mp4") + QChar(0) + "x";
    }
    void refusesEverythingElse()
    {
        QFETCH(QString, address);
        QVERIFY(!mpvAddressFor(address).has_value());
    }
};

QTEST_GUILESS_MAIN(TestMediaAddress)
#include "tst_media_address.moc"
