// Lessons over https: the player checks the server's certificate against the
// trusted certificates and refuses a server it cannot verify; plain http
// keeps working. The servers run on 127.0.0.1, as processes of this test.

#include "player/player_setup.h"
#include "player/player_stage.h"
#include "support/log_capture.h"

#include <QProcess>
#include <QRegularExpression>

#include <signal.h>
#include <sys/types.h>

using namespace velnora;
using namespace velnora::testing;

namespace {

// Serves one folder over http, or over https with the given certificate and
// key, on a free port of 127.0.0.1; prints the port, then serves.
const char *const kServer = R"(
import http.server, os, ssl, sys
os.chdir(sys.argv[1])
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Quiet)
if len(sys.argv) > 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

// A web server process of the test, ended by its process id.
class WebServer {
public:
    ~WebServer() { stop(); }

    // Returns true once the child has printed its port. The script prints it after its socket is
    // bound and listening, so a client may connect as soon as this returns. False means that
    // python3 did not start, that it ended or stayed silent for kSlow, or that the line held no
    // usable port.
    bool start(const QStringList &args)
    {
        // Python's error text goes to the test's own stderr, which leaves stdout with the port
        // line alone.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("python3"), args);
        if (!m_process.waitForStarted(kSlow))
            return false;
        // One read may bring only part of the line, so the wait repeats until a whole line is
        // there.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(kSlow))
                return false;
        }
        bool ok = false;
        m_port = QString::fromLatin1(m_process.readLine()).trimmed().toUShort(&ok);
        return ok && m_port > 0;
    }
    void stop()
    {
        // Makes a second call harmless, as when the destructor follows cleanupTestCase(). It also
        // keeps kill() from a process id of 0, which would signal the test's whole process group.
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGTERM);
        // SIGTERM gets kSlow to work before SIGKILL; the last wait collects the ended child.
        if (!m_process.waitForFinished(kSlow)) {
            ::kill(pid_t(m_process.processId()), SIGKILL);
            m_process.waitForFinished(kSlow);
        }
    }
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

}  // namespace

class TestMediaTls : public QObject {
    Q_OBJECT

    Clips clips;
    // Declared before the servers, so it is destroyed after them: the folder outlives the
    // processes that serve it.
    QTemporaryDir m_dir;
    QString m_certificate;
    WebServer m_https;
    WebServer m_http;
    std::unique_ptr<Stage> stage;

    MediaPlayer *player() const { return stage->player.get(); }

    // A position past 200 shows that playback moves on, not just that it was asked for. Gives
    // false if that does not happen within kSlow.
    bool plays(const QString &address)
    {
        player()->open(address);
        player()->play();
        return QTest::qWaitFor([&] { return player()->isPlaying() && player()->position() > 200; }, kSlow);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString clip = clips.pattern();
        QVERIFY(!clip.isEmpty());
        QVERIFY(QFile::copy(clip, m_dir.filePath(QStringLiteral("ders.mp4"))));

        // A certificate for 127.0.0.1 that no authority signed.
        m_certificate = m_dir.filePath(QStringLiteral("server.crt"));
        const QString key = m_dir.filePath(QStringLiteral("server.key"));
        QProcess openssl;
        // With -nodes the key has no passphrase, so the server can load it unattended. The address
        // stands in subjectAltName because clients match an IP address there.
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                       "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", m_certificate});
        QVERIFY(openssl.waitForFinished(kSlow));
        QCOMPARE(openssl.exitCode(), 0);

        const QString script = m_dir.filePath(QStringLiteral("serve.py"));
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kServer);
        // Closing writes the buffered script to disk before python3 reads it.
        file.close();
        // With certificate and key, sys.argv has 4 entries, more than 3, so the script wraps its
        // socket in TLS. The next call gives it 2 and gets plain http.
        QVERIFY(m_https.start({script, m_dir.path(), m_certificate, key}));
        QVERIFY(m_http.start({script, m_dir.path()}));
    }

    void cleanupTestCase()
    {
        m_https.stop();
        m_http.stop();
        setTlsCaFile(QString());
    }

    void init() { stage = std::make_unique<Stage>(); }
    void cleanup()
    {
        stage.reset();
        // The trusted file outlasts a stage, and cleanup() runs after a failed test too, so one
        // test's certificate does not reach the next.
        setTlsCaFile(QString());
    }

    void unverifiedServerIsRefused()
    {
        LogCapture log;
        // The query stands for a private part of a lesson address: the checks below want the
        // address in the log without it.
        const QString address = QStringLiteral("https://127.0.0.1:%1/ders.mp4?token=secret").arg(m_https.port());
        player()->open(address);
        player()->play();
        QTRY_COMPARE_WITH_TIMEOUT(stage->recorder.errors.size(), 1, kSlow);
        QVERIFY(stage->recorder.errors.first().startsWith(QStringLiteral("Video açılamadı")));
        QVERIFY(!player()->isPlaying());
        // The stage is new for this test, so 0 means that no file was ever loaded.
        QCOMPARE(player()->loadedSerial(), 0);

        QStringList lines;
        for (const LogCapture::Line &line : log.lines())
            if (line.message.startsWith(QStringLiteral("Hata: ")))
                lines << line.message;
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("https://127.0.0.1:%1/ders.mp4").arg(m_https.port())),
                 qPrintable(lines.first()));
        QVERIFY2(!lines.first().contains(QStringLiteral("secret")), qPrintable(lines.first()));
    }

    void trustedServerPlays()
    {
        // The server's own certificate made the one trusted: the same server
        // now passes.
        setTlsCaFile(m_certificate);
        // A player handle takes the certificate file when it is created, and init() made its stage
        // before the file was set, so a new stage is needed.
        stage = std::make_unique<Stage>();
        QVERIFY(plays(QStringLiteral("https://127.0.0.1:%1/ders.mp4").arg(m_https.port())));
        QVERIFY(stage->recorder.errors.isEmpty());
    }

    void plainHttpStillPlays()
    {
        QVERIFY(plays(QStringLiteral("http://127.0.0.1:%1/ders.mp4").arg(m_http.port())));
        QVERIFY(stage->recorder.errors.isEmpty());
    }
};

QTEST_MAIN(TestMediaTls)
#include "tst_media_tls.moc"
