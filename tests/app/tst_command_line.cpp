// `velnora --version` and `velnora --help`: they print and end the program
// before any window or backend exists, so they work without a display.

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

// Each test runs the built program as a child process and judges it only by its exit code and
// standard output.
class TestCommandLine : public QObject {
    Q_OBJECT

    struct Run {
        int exitCode = -1;
        QString out;
    };

    static Run velnora(const QStringList &args, const QProcessEnvironment &env)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        // With VELNORA_TOOLS_DIR unset the path becomes "/velnora". A program that can't be
        // started makes waitForFinished() return false, so it ends in the qFatal below like a hang
        // of over 60 s.
        p.start(qEnvironmentVariable("VELNORA_TOOLS_DIR") + QStringLiteral("/velnora"), args);
        if (!p.waitForFinished(60000))
            qFatal("velnora did not finish");
        // exitCode() means something only after a normal exit. A crash becomes -1, which can't
        // pass the tests' comparison with 0.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput())};
    }

    // No display at all: the information options must not need one.
    static QProcessEnvironment withoutDisplay(const QString &configHome)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // An inherited platform such as "offscreen" would let a program that does open a GUI pass
        // unnoticed.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // Both XDG variables are pinned so that the folders printed by --help don't depend on the
        // machine's own setup.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), QStringLiteral("/etc/xdg"));
        return env;
    }

private slots:
    void version_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("long") << "--version";
        QTest::newRow("short") << "-v";
    }
    void version()
    {
        QFETCH(QString, option);
        QTemporaryDir config;
        const Run run = velnora({option}, withoutDisplay(config.path()));
        QCOMPARE(run.exitCode, 0);
        // VELNORA_VERSION is a string literal joined on at compile time; trimmed() drops the line
        // ending.
        QCOMPARE(run.out.trimmed(), QStringLiteral("velnora " VELNORA_VERSION));
    }

    void helpNamesTheSettingsSearchOrder()
    {
        QTemporaryDir config;
        const Run run = velnora({QStringLiteral("--help")}, withoutDisplay(config.path()));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("--version") && run.out.contains("velnora-settings.json"), qPrintable(run.out));
        // The folders in the order they are searched.
        const QStringList expected = {
            QStringLiteral("  ") + qEnvironmentVariable("VELNORA_TOOLS_DIR"),
            QStringLiteral("  ") + config.path() + QStringLiteral("/Velnora/velnora"),
            QStringLiteral("  /etc/xdg/Velnora/velnora"),
            QStringLiteral("  ") + config.path(),
            QStringLiteral("  /etc/xdg"),
        };
        const QStringList lines = run.out.split(u'\n');
        qsizetype at = -1;
        for (const QString &dir : expected) {
            // Whole lines are compared, so "  /etc/xdg" doesn't match the longer "
            // /etc/xdg/Velnora/velnora". A missing folder gives -1, which is never greater than
            // at, so it fails just as a wrong order does.
            const qsizetype found = lines.indexOf(dir);
            QVERIFY2(found > at, qPrintable(dir + " not in order in:\n" + run.out));
            at = found;
        }
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
