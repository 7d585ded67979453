// ScreenAwake and VideoView against a stand-in screen saver service on a
// private session bus that this program starts for itself.

#include "player/screen_awake.h"
#include "player/player_stage.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <csignal>
#include <cstdio>
#include <cstdlib>

using namespace velnora;
using namespace velnora::testing;

namespace {

// A dbus-daemon of our own, for the life of the program.
struct PrivateBus {
    QByteArray address;
    long pid = 0;

    PrivateBus()
    {
        FILE *out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (!out)
            return;
        char line[1024];
        if (std::fgets(line, sizeof line, out))
            address = QByteArray(line).trimmed();
        if (std::fgets(line, sizeof line, out))
            pid = std::atol(line);
        pclose(out);
    }
    ~PrivateBus()
    {
        if (pid > 0)
            ::kill(pid_t(pid), SIGTERM);
    }
};

PrivateBus &privateBus()
{
    static PrivateBus bus;
    return bus;
}

void usePrivateBus()
{
    if (!privateBus().address.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", privateBus().address);
}

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

}  // namespace

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList applications;
    QList<uint> issued;
    QList<uint> released;
    uint next = 100;

public slots:
    uint Inhibit(const QString &application, const QString &reason)
    {
        Q_UNUSED(reason);
        applications << application;
        issued << ++next;
        return next;
    }
    void UnInhibit(uint cookie) { released << cookie; }
};

class TestScreenAwake : public QObject {
    Q_OBJECT

    FakeScreenSaver fake;
    Clips clips;

    QDBusConnection service() const { return QDBusConnection(QStringLiteral("fake-screensaver")); }

private slots:
    void initTestCase()
    {
        if (privateBus().address.isEmpty())
            QSKIP("dbus-daemon is not available");
        QDBusConnection connection =
            QDBusConnection::connectToBus(QString::fromUtf8(privateBus().address), "fake-screensaver");
        QVERIFY(connection.isConnected());
        QVERIFY(connection.registerObject(kPath, &fake, QDBusConnection::ExportAllSlots));
        QVERIFY(connection.registerService(kService));
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void init()
    {
        fake.applications.clear();
        fake.issued.clear();
        fake.released.clear();
    }

    void cleanup()
    {
        if (!service().interface()->isServiceRegistered(kService))
            service().registerService(kService);
    }

    void inhibitsWhileActiveAndHandsTheCookieBack()
    {
        ScreenAwake awake;
        awake.setActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(fake.issued.size(), 1, kSlow);
        QCOMPARE(fake.applications, QStringList{"Velnora"});
        awake.setActive(true);
        // Nothing to wait for: a second call would arrive later; a slow
        // machine only lets less of it show.
        QTest::qWait(200);
        QCOMPARE(fake.issued.size(), 1);
        awake.setActive(false);
        QTRY_COMPARE_WITH_TIMEOUT(fake.released, fake.issued, kSlow);
    }

    void handsBackAnInhibitThatWasStillOnItsWay()
    {
        ScreenAwake awake;
        awake.setActive(true);
        awake.setActive(false);
        QTRY_COMPARE_WITH_TIMEOUT(fake.issued.size(), 1, kSlow);
        QTRY_COMPARE_WITH_TIMEOUT(fake.released, fake.issued, kSlow);
        QVERIFY(!awake.isActive());
    }

    void handsTheCookieBackWhenDestroyed_data()
    {
        QTest::addColumn<bool>("waitForReply");
        QTest::newRow("holding it") << true;
        QTest::newRow("reply still on its way") << false;
    }
    void handsTheCookieBackWhenDestroyed()
    {
        QFETCH(bool, waitForReply);
        {
            ScreenAwake awake;
            awake.setActive(true);
            if (waitForReply)
                QTRY_COMPARE_WITH_TIMEOUT(fake.issued.size(), 1, kSlow);
        }
        QTRY_COMPARE_WITH_TIMEOUT(fake.issued.size(), 1, kSlow);
        QTRY_COMPARE_WITH_TIMEOUT(fake.released, fake.issued, kSlow);
    }

    void staysQuietWithoutTheService()
    {
        QVERIFY(service().unregisterService(kService));
        ScreenAwake awake;
        // The refused call's answer is not seen from outside; the waits give
        // it time to come back, so the second activation asks again. A slow
        // machine only makes that less likely, never the test red.
        awake.setActive(true);
        QTest::qWait(300);
        awake.setActive(false);
        awake.setActive(true);
        QTest::qWait(300);
        QVERIFY(fake.issued.isEmpty());
        QVERIFY(awake.isActive());
    }

    void aPlayingViewKeepsTheDisplayAwake()
    {
        QVERIFY(!clips.longPattern().isEmpty());
        auto stage = std::make_unique<Stage>();
        stage->player->open(clips.longPattern());
        QTRY_COMPARE_WITH_TIMEOUT(stage->player->loadedSerial(), 1, kSlow);
        // Paused: no call (nothing to wait for; a slow machine only lets
        // less of a wrong one show).
        QTest::qWait(200);
        QVERIFY(fake.issued.isEmpty());

        stage->player->play();
        QTRY_COMPARE_WITH_TIMEOUT(fake.issued.size(), 1, kSlow);
        stage->player->pause();
        QTRY_COMPARE_WITH_TIMEOUT(fake.released, fake.issued, kSlow);
        stage->player->play();
        QTRY_COMPARE_WITH_TIMEOUT(fake.issued.size(), 2, kSlow);
        // The page closes while the video plays.
        stage.reset();
        QTRY_COMPARE_WITH_TIMEOUT(fake.released, fake.issued, kSlow);
    }
};

VELNORA_PLAYER_TEST_MAIN(TestScreenAwake, usePrivateBus())
#include "tst_screen_awake.moc"
