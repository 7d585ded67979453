/*
 * Checks how deployment settings are found, read and refused, by putting real files into folders
 * and loading them. The table in reading_data() drives reading(): a row with an empty fault
 * expects settings, while a row with a fault expects none and an error that names the file and the
 * fault. Two more tests pass loadFrom() a folder list of their own. The last one calls load(),
 * which picks its folders itself, so it redirects the config folders through the environment and
 * cleans up the file it puts beside the test program.
 */
#include "core/app_identity.h"
#include "services/deployment_settings.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace velnora;

namespace {
const QByteArray kValid = R"({
  "mailDomain": "okul.edu.tr",
  "firebase": {
    "apiKey": "SECRET-API-KEY-123",
    "appId": "1:42:web:abc",
    "messagingSenderId": "42",
    "projectId": "velnora-demo",
    "authDomain": "velnora-demo.firebaseapp.com",
    "storageBucket": "velnora-demo.appspot.com",
    "measurementId": "G-XYZ"
  }
})";

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Row names for searchesTheDocumentedFolders(). A name's index is the test's data and also indexes
// the folders list there, so both must keep the same entries in the same order.
const char *const kPlaces[] = {
    "program's folder", "user's app folder", "system app folder", "user's config folder", "system config folder",
};

// Takes the text by value, so kValid stays as it was. It replaces every occurrence, so callers
// pass a piece found once: "42" with its quotes matches the sender id, not the 42 inside
// "1:42:web:abc".
QByteArray replaced(QByteArray text, const char *from, const char *to)
{
    return text.replace(from, to);
}
}  // namespace

class TestDeploymentSettings : public QObject {
    Q_OBJECT

private slots:
    void reading_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("mailDomain");
        QTest::addColumn<bool>("hosted");
        QTest::addColumn<QString>("fault");  // empty: no error expected

        QTest::newRow("valid") << true << kValid << "okul.edu.tr" << true << "";
        QTest::newRow("missing file: defaults") << false << QByteArray() << "velnora.com" << false << "";
        QTest::newRow("mail domain only: embedded store")
            << true << QByteArray(R"({"mailDomain": "velnora.org"})") << "velnora.org" << false << "";
        QTest::newRow("empty object: defaults") << true << QByteArray("{}") << "velnora.com" << false << "";
        QTest::newRow("empty measurementId")
            << true << replaced(kValid, "G-XYZ", "") << "okul.edu.tr" << true << "";
        QTest::newRow("bad JSON") << true << replaced(kValid, "\"appId\"", "appId") << "" << false
                                  << "bad JSON at line 5, column ";
        QTest::newRow("not an object") << true << QByteArray("[1, 2]") << "" << false
                                       << "the top level must be an object";
        QTest::newRow("mail domain of wrong type")
            << true << QByteArray(R"({"mailDomain": 5})") << "" << false << "\"mailDomain\" must be text, not a number";
        QTest::newRow("firebase option of wrong type")
            << true << replaced(kValid, "\"42\"", "42") << "" << false
            << "\"firebase.messagingSenderId\" must be text, not a number";
        QTest::newRow("firebase not an object")
            << true << QByteArray(R"({"firebase": "x"})") << "" << false << "\"firebase\" must be an object";
        QTest::newRow("missing firebase key")
            << true << replaced(kValid, "\"projectId\": \"velnora-demo\",", "") << "" << false
            << "\"firebase.projectId\" is missing";
        QTest::newRow("empty firebase key")
            << true << replaced(kValid, "\"42\"", "\"\"") << "" << false << "\"firebase.messagingSenderId\" is empty";
        // A misspelt key is refused, not ignored; ignoring it would silently put the default
        // domain into effect.
        QTest::newRow("unknown key") << true << QByteArray(R"({"mailDomian": "a.com"})") << "" << false
                                     << "unknown key \"mailDomian\"";
        QTest::newRow("unknown firebase key")
            << true << replaced(kValid, "\"measurementId\"", "\"databaseURL\": \"x\", \"measurementId\"") << ""
            << false << "unknown key \"firebase.databaseURL\"";
        QTest::newRow("empty mail domain") << true << QByteArray(R"({"mailDomain": ""})") << "" << false
                                           << "\"mailDomain\" is empty";
        QTest::newRow("mail domain with at sign")
            << true << QByteArray(R"({"mailDomain": "@velnora.com"})") << "" << false
            << "\"mailDomain\" is not a valid domain name";
        QTest::newRow("mail domain with blank")
            << true << QByteArray(R"({"mailDomain": "velnora .com"})") << "" << false
            << "\"mailDomain\" is not a valid domain name";
    }
    void reading()
    {
        QFETCH(bool, present);
        QFETCH(QByteArray, content);
        QFETCH(QString, mailDomain);
        QFETCH(bool, hosted);
        QFETCH(QString, fault);

        QTemporaryDir dir;
        const QString file = dir.filePath(DeploymentSettings::kFileName);
        if (present)
            writeFile(file, content);

        QString error;
        const auto settings = DeploymentSettings::loadFrom({dir.path()}, &error);
        if (!fault.isEmpty()) {
            QVERIFY(!settings);
            // The error has to name the file in the platform's path style and state the fault, but
            // must not quote the API key. That last check bites in the rows made from kValid.
            QVERIFY2(error.contains(QDir::toNativeSeparators(file)), qPrintable(error));
            QVERIFY2(error.contains(fault), qPrintable(error));
            QVERIFY2(!error.contains("SECRET"), qPrintable(error));
            return;
        }
        QVERIFY2(settings, qPrintable(error));
        QCOMPARE(settings->mailDomain, mailDomain);
        QCOMPARE(settings->usesHostedBackend(), hosted);
        QCOMPARE(settings->sourceFile, present ? file : QString());
        if (hosted) {
            const FirebaseOptions &o = *settings->firebase;
            QCOMPARE(o.apiKey, QStringLiteral("SECRET-API-KEY-123"));
            QCOMPARE(o.appId, QStringLiteral("1:42:web:abc"));
            QCOMPARE(o.messagingSenderId, QStringLiteral("42"));
            QCOMPARE(o.projectId, QStringLiteral("velnora-demo"));
            QCOMPARE(o.authDomain, QStringLiteral("velnora-demo.firebaseapp.com"));
            QCOMPARE(o.storageBucket, QStringLiteral("velnora-demo.appspot.com"));
        }
    }

    void firstDirectoryWithAFileWins()
    {
        // The first folder has no file and is passed over; the second has one, so system.example
        // must not show through.
        QTemporaryDir empty, user, system;
        writeFile(user.filePath(DeploymentSettings::kFileName), R"({"mailDomain": "user.example"})");
        writeFile(system.filePath(DeploymentSettings::kFileName), R"({"mailDomain": "system.example"})");
        QString error;
        const auto settings = DeploymentSettings::loadFrom({empty.path(), user.path(), system.path()}, &error);
        QVERIFY2(settings, qPrintable(error));
        QCOMPARE(settings->mailDomain, QStringLiteral("user.example"));
    }

    void unreadableFileIsAnError()
    {
        QTemporaryDir dir;
        // A directory with the settings file's name exists but cannot be read as a file, whatever
        // the user's permissions. It must count as an error, not as a missing file, which would
        // give the defaults.
        QVERIFY(QDir(dir.path()).mkdir(DeploymentSettings::kFileName));
        QString error;
        QVERIFY(!DeploymentSettings::loadFrom({dir.path()}, &error));
        QVERIFY2(error.contains("cannot be read"), qPrintable(error));
    }

    // The documented places, each with a real file in it, in the documented
    // order: a file in each place is found, and the earlier place wins over
    // every later one.
    void searchesTheDocumentedFolders_data()
    {
        QTest::addColumn<int>("place");
        for (int i = 0; i < int(std::size(kPlaces)); ++i)
            QTest::newRow(kPlaces[i]) << i;
    }
    void searchesTheDocumentedFolders()
    {
        QFETCH(int, place);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString home = root.filePath("home-config");
        const QString system = root.filePath("system-config");
        // On Linux QStandardPaths derives the user and system config folders from these variables.
        // They and the application identity have to be set before load() asks for its paths.
        qputenv("XDG_CONFIG_HOME", home.toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", system.toLocal8Bit());
        applyAppIdentity();

        const QStringList folders = {
            QCoreApplication::applicationDirPath(),
            home + "/Velnora/velnora",
            system + "/Velnora/velnora",
            home,
            system,
        };
        QStringList written;
        // The program's folder lies outside root, so QTemporaryDir would not remove a file there.
        // The guard also runs when a failed check returns early, and its reference to the list
        // lets it see files added later.
        auto cleanUp = qScopeGuard([&written] {
            for (const QString &file : std::as_const(written))
                QFile::remove(file);
        });
        // A file in this place and one in every later place.
        for (int i = place; i < folders.size(); ++i) {
            QVERIFY(QDir().mkpath(folders.at(i)));
            const QString file = QDir(folders.at(i)).filePath(DeploymentSettings::kFileName);
            // A settings file already beside the program must not be overwritten. The check fails
            // before the file joins the list, so the guard does not delete it either.
            QVERIFY2(!QFile::exists(file), qPrintable(file + " exists already"));
            writeFile(file, QStringLiteral(R"({"mailDomain": "place%1.example"})").arg(i).toUtf8());
            written << file;
        }

        QString error;
        const auto settings = DeploymentSettings::load(&error);
        QVERIFY2(settings, qPrintable(error));
        // For place 2, folders 2, 3 and 4 hold place2.example to place4.example, so only
        // place2.example shows that the earliest one wins.
        QCOMPARE(settings->mailDomain, QStringLiteral("place%1.example").arg(place));
        // Canonical paths resolve symbolic links, so a temporary folder reached through a link
        // still compares equal.
        QCOMPARE(QFileInfo(settings->sourceFile).canonicalFilePath(), QFileInfo(written.first()).canonicalFilePath());
    }
};

QTEST_GUILESS_MAIN(TestDeploymentSettings)
#include "tst_deployment_settings.moc"
