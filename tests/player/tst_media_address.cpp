/*
 * Checks how mpvAddressFor turns an address into what the player is given: an accepted address
 * comes back in a normalised form, a refused one as an empty optional. Two data-driven tests cover
 * the two outcomes, and both read the files, links and fifo that initTestCase puts in one
 * temporary folder before they run. The tables write that folder as %D, and each test puts the
 * real path in just before the call.
 */
#include "player/media_address.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using velnora::mpvAddressFor;

class TestMediaAddress : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // "%D" stands for the test's folder of files.
    QString here(QString text) const { return text.replace(QStringLiteral("%D"), m_dir.path()); }

    // Creates the parent folders first, since opening a file for writing does not make them. The
    // few bytes make the file non-empty, and they reach the disk when the QFile goes out of scope.
    bool makeFile(const QString &relative)
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("not really a video") > 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(makeFile("videos/ders 1.mp4"));
        QVERIFY(makeFile("x.mp4"));
        QVERIFY(makeFile("a:/b.mp4"));
        QVERIFY(QFile::link(m_dir.filePath("x.mp4"), m_dir.filePath("link.mp4")));
        // mkfifo returns 0 on success. Opening a fifo for reading blocks until something writes to
        // it, so these rows need an answer that does not wait on the file.
        QCOMPARE(::mkfifo(QFile::encodeName(m_dir.filePath("fifo.mp4")).constData(), 0600), 0);
        QVERIFY(QFile::link(m_dir.filePath("fifo.mp4"), m_dir.filePath("to-fifo.mp4")));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), m_dir.filePath("zero.mp4")));
        // Entries under /proc report themselves as regular files, so a check of the file type
        // alone would let this link through.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/environ"), m_dir.filePath("environ.mp4")));
        // gone.mp4 is never created; a symbolic link can be made without its target.
        QVERIFY(QFile::link(m_dir.filePath("gone.mp4"), m_dir.filePath("dangling.mp4")));
    }

    void acceptsWebAndLocalAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("https") << "https://cdn.example.com/v/1.mp4?t=a%20b"
                               << "https://cdn.example.com/v/1.mp4?t=a%20b";
        QTest::newRow("http upper case") << "HTTP://example.com/a.mp4" << "http://example.com/a.mp4";
        QTest::newRow("space is encoded") << "https://example.com/a b.mp4" << "https://example.com/a%20b.mp4";
        QTest::newRow("surrounding blanks") << "  https://example.com/a.mp4\n" << "https://example.com/a.mp4";
        // A file address comes back as a plain path with its escapes decoded: %20 becomes a space.
        QTest::newRow("file url") << "file://%D/videos/ders%201.mp4" << "%D/videos/ders 1.mp4";
        QTest::newRow("file url going up") << "file://%D/videos/../x.mp4" << "%D/x.mp4";
        QTest::newRow("absolute path") << "%D/videos/ders 1.mp4" << "%D/videos/ders 1.mp4";
        // The leading slash makes this a path, although it contains "://". The doubled slash
        // collapses, giving the file b.mp4 in the folder "a:".
        QTest::newRow("path with colons") << "%D/a://b.mp4" << "%D/a:/b.mp4";
        QTest::newRow("path going up") << "%D/videos/../x.mp4" << "%D/x.mp4";
        // The link is followed to judge its target, but the result keeps the link's own name.
        QTest::newRow("link to a file") << "%D/link.mp4" << "%D/link.mp4";
    }
    void acceptsWebAndLocalAddresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        address = here(address);
        expected = here(expected);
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
        // The part before the NUL names an existing file, so code that cut the text there would
        // accept it.
        QTest::newRow("nul inside") << QString("%D/x.mp4") + QChar(0) + "x";
        // A local address must name a regular file.
        QTest::newRow("missing file") << "%D/none.mp4";
        QTest::newRow("missing file url") << "file://%D/none.mp4";
        QTest::newRow("folder") << "%D/videos";
        QTest::newRow("folder url") << "file://%D/videos/";
        QTest::newRow("fifo") << "%D/fifo.mp4";
        QTest::newRow("link to a fifo") << "%D/to-fifo.mp4";
        QTest::newRow("dangling link") << "%D/dangling.mp4";
        QTest::newRow("null device") << "/dev/null";
        QTest::newRow("zero device url") << "file:///dev/zero";
        QTest::newRow("link to a device") << "%D/zero.mp4";
        QTest::newRow("random device") << "/dev/urandom";
        QTest::newRow("proc entry") << "/proc/self/environ";
        QTest::newRow("proc entry url") << "file:///proc/self/cmdline";
        QTest::newRow("link to a proc entry") << "%D/environ.mp4";
        // The text starts with /tmp and reaches /proc only once ".." is resolved.
        QTest::newRow("proc going up") << "/tmp/../proc/self/status";
        QTest::newRow("sys entry") << "/sys/kernel/uevent_seqnum";
    }
    void refusesEverythingElse()
    {
        QFETCH(QString, address);
        address = here(address);
        QVERIFY(!mpvAddressFor(address).has_value());
    }
};

QTEST_GUILESS_MAIN(TestMediaAddress)
#include "tst_media_address.moc"
