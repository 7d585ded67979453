// The emulator variables may only point at this machine: the password and
// the API key go to an emulator without TLS.

#include "backend/firebase/emulator_hosts.h"

#include <QTest>

using namespace velnora::firebase;

// Checks the rule on plain strings and on an environment built in the test, so no emulator and no
// network are needed. Qt Test runs each test once for every row of the function with the same name
// and the suffix _data.
class TestEmulatorHosts : public QObject {
    Q_OBJECT
private slots:
    void onlyLoopbackHostsPass_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("127.0.0.1") << "127.0.0.1:8080" << true;
        QTest::newRow("elsewhere in 127/8") << "127.45.3.9:9099" << true;
        QTest::newRow("localhost") << "localhost:9099" << true;
        QTest::newRow("LOCALHOST") << "LOCALHOST:9099" << true;
        QTest::newRow("ipv6 loopback") << "[::1]:8080" << true;
        // This row and the next hold the two ends of the port range, 65535 and 1; the rows for
        // 65536 and 0 below lie one step outside.
        QTest::newRow("highest port") << "127.0.0.1:65535" << true;
        QTest::newRow("lowest port") << "127.8.9.10:1" << true;

        QTest::newRow("private network") << "10.0.0.5:8080" << false;
        QTest::newRow("lan host name") << "emulator.lan:8080" << false;
        QTest::newRow("public address") << "8.8.8.8:443" << false;
        QTest::newRow("all interfaces") << "0.0.0.0:8080" << false;
        QTest::newRow("next to 127/8") << "128.0.0.1:8080" << false;
        // Comparing the beginning of the text is not enough: this name and the next one start like
        // a local host but can resolve to any machine.
        QTest::newRow("localhost as a prefix") << "localhost.example.com:8080" << false;
        QTest::newRow("127 as a prefix") << "127.0.0.1.example.com:8080" << false;
        QTest::newRow("short form") << "127.1:8080" << false;
        QTest::newRow("ipv6 other") << "[2001:db8::1]:8080" << false;
        QTest::newRow("ipv4 mapped") << "[::ffff:10.0.0.5]:8080" << false;
        // Without brackets the port cannot be told from the address, as the whole text is itself a
        // valid IPv6 address.
        QTest::newRow("ipv6 without brackets") << "::1:8080" << false;
        QTest::newRow("brackets around ipv4") << "[127.0.0.1]:8080" << false;
        QTest::newRow("no port") << "127.0.0.1" << false;
        QTest::newRow("empty port") << "localhost:" << false;
        QTest::newRow("port 0") << "127.0.0.1:0" << false;
        QTest::newRow("port too large") << "127.0.0.1:65536" << false;
        QTest::newRow("port with a path") << "127.0.0.1:80/x" << false;
        QTest::newRow("user info") << "user@127.0.0.1:8080" << false;
        // Put into a URL, this would have evil.example as its host and the loopback address as
        // mere path.
        QTest::newRow("host with a path") << "evil.example/127.0.0.1:8080" << false;
        QTest::newRow("no host") << ":8080" << false;
        QTest::newRow("another machine") << "192.0.2.1:8080" << false;
        QTest::newRow("empty") << "" << false;
    }
    void onlyLoopbackHostsPass()
    {
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        QCOMPARE(isLoopbackHostAndPort(value), accepted);
    }

    void problemNamesTheVariableAndItsValue_data()
    {
        QTest::addColumn<QString>("auth");
        QTest::addColumn<QString>("store");
        // The text the problem has to start with; empty means that no problem may be reported.
        QTest::addColumn<QString>("named");
        QTest::newRow("none set") << "" << "" << "";
        QTest::newRow("both local") << "127.0.0.1:9099" << "localhost:8080" << "";
        QTest::newRow("auth remote") << "10.1.2.3:9099" << "127.0.0.1:8080"
                                     << "FIREBASE_AUTH_EMULATOR_HOST=\"10.1.2.3:9099\"";
        QTest::newRow("store remote") << "" << "firestore.example.com:8080"
                                      << "FIRESTORE_EMULATOR_HOST=\"firestore.example.com:8080\"";
    }
    void problemNamesTheVariableAndItsValue()
    {
        QFETCH(QString, auth);
        QFETCH(QString, store);
        QFETCH(QString, named);
        // Starts empty, not as a copy of the process environment, so emulator variables set on the
        // developer's machine do not matter.
        QProcessEnvironment env;
        // An empty column leaves the variable unset, which is different from setting it to an
        // empty value.
        if (!auth.isEmpty())
            env.insert(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"), auth);
        if (!store.isEmpty())
            env.insert(QStringLiteral("FIRESTORE_EMULATOR_HOST"), store);
        const QString problem = emulatorHostsProblem(env);
        if (named.isEmpty()) {
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        } else {
            QVERIFY2(problem.startsWith(named), qPrintable(problem));
            // The message also has to tell the user which addresses would be accepted.
            QVERIFY(problem.contains(QStringLiteral("127.0.0.0/8")));
        }
    }
};

QTEST_GUILESS_MAIN(TestEmulatorHosts)
#include "tst_emulator_hosts.moc"
