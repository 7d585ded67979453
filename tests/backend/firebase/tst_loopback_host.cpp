// Which emulator hosts count as this machine.
#include "backend/firebase/loopback_host.h"

#include <QTest>

using velnora::firebase::isLoopbackHostAndPort;

class TestLoopbackHost : public QObject {
    Q_OBJECT
private slots:
    void hosts_data();
    void hosts();
};

void TestLoopbackHost::hosts_data()
{
    QTest::addColumn<QString>("hostAndPort");
    QTest::addColumn<bool>("loopback");
    QTest::newRow("127.0.0.1") << "127.0.0.1:8080" << true;
    QTest::newRow("127.x") << "127.8.9.10:1" << true;
    // Host names ignore case, and 65535 is the highest port there is.
    QTest::newRow("localhost") << "LocalHost:65535" << true;
    QTest::newRow("::1") << "[::1]:9099" << true;
    QTest::newRow("another machine") << "192.0.2.1:8080" << false;
    QTest::newRow("a name") << "emulator.example:8080" << false;
    // The name has to match as a whole; a comparison by prefix would let a remote host through.
    QTest::newRow("localhost as a prefix") << "localhost.example.com:8080" << false;
    QTest::newRow("no port") << "127.0.0.1" << false;
    QTest::newRow("port 0") << "127.0.0.1:0" << false;
    QTest::newRow("port too large") << "127.0.0.1:65536" << false;
    // Without brackets the port cannot be told apart: "::1:8080" is itself a valid IPv6 address.
    QTest::newRow("IPv6 without brackets") << "::1:8080" << false;
    QTest::newRow("another IPv6") << "[2001:db8::1]:8080" << false;
    QTest::newRow("empty") << "" << false;
}

void TestLoopbackHost::hosts()
{
    QFETCH(QString, hostAndPort);
    QFETCH(bool, loopback);
    QCOMPARE(isLoopbackHostAndPort(hostAndPort), loopback);
}

QTEST_GUILESS_MAIN(TestLoopbackHost)
#include "tst_loopback_host.moc"
