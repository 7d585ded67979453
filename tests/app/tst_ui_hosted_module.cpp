// The hosted backend as a module of its own: the app as built, started as a
// separate process, loads the hosted libraries only with the hosted settings,
// and a missing or foreign module stops start-up with a line that names it.

#include "app/hosted_backend_module.h"
#include "core/failure.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace velnora;

namespace {

QString appProgram()
{
    return qEnvironmentVariable("VELNORA_TOOLS_DIR") + QStringLiteral("/velnora");
}

// What a run of the app printed and how it ended.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
    // The shared objects the dynamic loader opened, by file name.
    QStringList loaded;
};

// A place of its own for one start: settings (or none), data and the
// configuration folders, so that nothing of the machine's is read.
class Place {
public:
    Place()
    {
        QVERIFY(m_dir.isValid());
        for (const char *sub : {"config", "etc", "data", "runtime"})
            QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
        QFile(m_dir.filePath("runtime")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void writeHostedSettings() const
    {
        QFile file(m_dir.filePath("config/velnora-settings.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"firebase": {"apiKey": "SECRET-KEY-9", "appId": "app", "messagingSenderId": "1",
                       "projectId": "project-m", "authDomain": "d", "storageBucket": "b",
                       "measurementId": "m"}})");
    }

    // Starts `program` here until it shows the sign-in screen's first frame
    // (and ends) or stops.
    Run start(const QString &program) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        env.insert("XDG_CONFIG_DIRS", m_dir.filePath("etc"));
        env.insert("XDG_DATA_HOME", m_dir.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", m_dir.filePath("runtime"));
        env.insert("VELNORA_REPORT_FIRST_FRAME", "1");
        // Nothing listens there: the hosted backend is made and started,
        // and nothing is reached.
        env.insert("FIREBASE_AUTH_EMULATOR_HOST", "127.0.0.1:9");
        env.insert("FIRESTORE_EMULATOR_HOST", "127.0.0.1:9");
        // No keychain service: a kept session is looked for and not found.
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        env.insert("LD_DEBUG", "files");
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program, {});
        Run run;
        if (!process.waitForStarted(testing::kSlow) || !process.waitForFinished(4 * testing::kSlow)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        // A file the loader opened (not only looked for) has its link map.
        static const QRegularExpression opened(QStringLiteral(R"(file=(\S+) \[\d+\];\s+generating link map)"));
        for (auto it = opened.globalMatch(run.err); it.hasNext();)
            run.loaded << QFileInfo(it.next().captured(1)).fileName();
        return run;
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// The libraries that only the hosted backend needs (OpenSSL's come with
// libmpv's decoders too, once the window shows).
QStringList hostedOnes(const QStringList &loaded)
{
    static const QRegularExpression hosted(
        QStringLiteral(R"(^(velnora-hosted|libgrpc|libgpr|libprotobuf|libabsl|libqt6keychain)[.+_-])"));
    return loaded.filter(hosted);
}

QString lines(const QString &text, const QString &start)
{
    QStringList found;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (line.startsWith(start))
            found << line;
    return found.join(QLatin1Char('\n'));
}

}  // namespace

class TestHostedModule : public QObject {
    Q_OBJECT

private slots:
    void embeddedStartLoadsNoHostedLibrary()
    {
        Place place;
        const Run run = place.start(appProgram());
        QVERIFY2(run.exitCode == 0, qPrintable(lines(run.err, "Hata")));
        QVERIFY(run.out.contains("first_frame_ms="));
        // The loader's report was read: Qt Quick came by it.
        QVERIFY2(!run.loaded.filter(QRegularExpression("^libQt6Quick\\.so")).isEmpty(), qPrintable(run.loaded.join(' ')));
        QCOMPARE(hostedOnes(run.loaded), QStringList());
        // Nor a warning of its QML on the way.
        QVERIFY2(!run.err.contains(QStringLiteral("qrc:/")), qPrintable(lines(run.err, "qrc:/")));
    }

    void hostedSettingsLoadTheModule()
    {
        Place place;
        place.writeHostedSettings();
        const Run run = place.start(appProgram());
        QVERIFY2(run.exitCode == 0, qPrintable(lines(run.err, "Hata")));
        QVERIFY(run.out.contains("first_frame_ms="));
        QVERIFY2(run.loaded.contains("velnora-hosted.so"), qPrintable(run.loaded.join(' ')));
        QVERIFY(!run.loaded.filter(QRegularExpression("^libgrpc")).isEmpty());
        // The backend the module made is the one that runs.
        const QString chosen = lines(run.err, "Velnora: settings:");
        QVERIFY2(chosen.contains("project-m") && chosen.contains("127.0.0.1:9"), qPrintable(chosen));
        QVERIFY(!run.err.contains("SECRET-KEY-9"));
    }

    void missingModuleStopsStartUp()
    {
        // The program alone, without the module beside it as installed.
        Place place;
        place.writeHostedSettings();
        QVERIFY(QDir().mkpath(place.path("bin")));
        const QString program = place.path("bin/velnora");
        QVERIFY(QFile::copy(appProgram(), program));
        const Run run = place.start(program);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!run.out.contains("first_frame_ms="));
        const QString error = lines(run.err, "Hata: ");
        QVERIFY2(error.contains(QStringLiteral("barındırılan arka uç modülü yüklenemedi"))
                     && error.contains(QDir::toNativeSeparators(QDir::cleanPath(place.path("lib/velnora/velnora-hosted.so")))),
                 qPrintable(error));
        QCOMPARE(hostedOnes(run.loaded), QStringList());
    }

    void foreignFilesAreRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("why");
        QTest::newRow("no file") << QStringLiteral("/nonexistent/velnora-hosted.so") << QString();
        QTest::newRow("not a library") << QStringLiteral(VELNORA_SOURCE_DIR "/README.md") << QString();
        // A loadable library that is not the module.
        QTest::newRow("another library")
            << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqminimal.so")
            << QStringLiteral("giriş noktası yok");
    }

    void foreignFilesAreRefused()
    {
        QFETCH(QString, file);
        QFETCH(QString, why);
        try {
            HostedBackendModule::load(file);
            QFAIL("loaded");
        } catch (const Failure &failure) {
            QCOMPARE(failure.kind(), Failure::Kind::Service);
            QVERIFY2(failure.message().startsWith(QStringLiteral("barındırılan arka uç modülü yüklenemedi (%1): ")
                                                      .arg(QDir::toNativeSeparators(file))),
                     qPrintable(failure.message()));
            QVERIFY2(failure.message().endsWith(why), qPrintable(failure.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestHostedModule)

#include "tst_ui_hosted_module.moc"
