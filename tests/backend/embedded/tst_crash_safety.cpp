// The embedded store when its writer is killed at any moment: a writer
// process (tests/support/crash_writer.cpp) records finished lessons through
// the course service and imports whole catalogues as velnora-admin does,
// printing a line after each write that reported success, and is killed with
// SIGKILL after a random number of those lines, again and again on the same
// database file. After every kill the database must open and pass SQLite's
// integrity check, every lesson whose line was printed must be in the
// profile with a percentage that counts it, and the catalogue must be one of
// the two imported catalogues entirely, never a mixture.
//
// VELNORA_CRASH_KILLS sets the number of kills (30 by default) and
// VELNORA_CRASH_SEED the random seed (printed by each run).
#include "support/test_support.h"

#include "admin/catalogue_file.h"
#include "admin/catalogue_import.h"
#include "backend/embedded/document_database.h"
#include "backend/embedded/embedded_store.h"
#include "services/auth_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <map>

using namespace velnora;
using velnora::testing::failureOf;
using velnora::testing::kSlow;

namespace {

const QString kCourse = QStringLiteral("kayit");
const QString kUser = QStringLiteral("dayanikli");
const QString kPassword = QStringLiteral("gizli123");
constexpr qint64 kCourseLessons = 5000;

// A catalogue's documents by path: what the store holds after importing it.
using Documents = std::map<QString, ValueMap>;

// Catalogue number index: courses and lessons whose titles name the
// catalogue, on partly the same ids as the other one, so that replacing one
// by the other writes, overwrites and deletes.
QByteArray catalogueJson(int index)
{
    const QString tag = index == 0 ? QStringLiteral("A") : QStringLiteral("B");
    QJsonArray courses;
    const int firstCourse = index == 0 ? 1 : 2;
    const int lessonsEach = index == 0 ? 100 : 130;
    for (int c = firstCourse; c < firstCourse + 3; ++c) {
        QJsonArray lessons;
        for (int l = 1; l <= lessonsEach; ++l)
            lessons.append(QJsonObject{{"id", QStringLiteral("ders-%1").arg(l * (index + 1))},
                                       {"title", QStringLiteral("%1 %2.%3").arg(tag).arg(c).arg(l)},
                                       {"videoUrl",
                                        QStringLiteral("https://video.invalid/%1/%2/%3.mp4").arg(tag).arg(c).arg(l)},
                                       {"duration", "01:00"}});
        courses.append(QJsonObject{{"id", QStringLiteral("kurs-%1").arg(c)},
                                   {"title", QStringLiteral("%1 kursu %2").arg(tag).arg(c)},
                                   {"description", QStringLiteral("Katalog %1").arg(tag)},
                                   {"lessons", lessons}});
    }
    return QJsonDocument(QJsonObject{{"courses", courses}}).toJson();
}

Documents documentsOf(const Catalogue &catalogue)
{
    Documents documents;
    for (const CatalogueCourse &course : catalogue.courses) {
        documents["courses/" + course.id] = course.data;
        for (const CatalogueLesson &lesson : course.lessons)
            documents["courses/" + course.id + "/lessons/" + lesson.id] = lesson.data;
    }
    return documents;
}

std::optional<Documents> storedCatalogue(DocumentDatabase &db, QString *error)
{
    Documents documents;
    const auto courses = db.listCollection(QStringLiteral("courses"), error);
    if (!courses)
        return std::nullopt;
    for (const DocumentSnapshot &course : *courses) {
        documents[course.path] = course.data;
        const auto lessons = db.listCollection(course.path + QStringLiteral("/lessons"), error);
        if (!lessons)
            return std::nullopt;
        for (const DocumentSnapshot &lesson : *lessons)
            documents[lesson.path] = lesson.data;
    }
    return documents;
}

// Run by SQLite for every connection this process opens, before its opener
// sees it: synchronous starts at OFF rather than SQLite's default (FULL on
// most builds), so that a connection found at FULL was set so by the code
// that opened it.
int lowerSynchronous(sqlite3 *db, const char **, const sqlite3_api_routines *)
{
    return sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
}

// PRAGMA synchronous of a connection; -1 when it cannot be read.
int synchronousOf(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA synchronous")) || !query.next())
        return -1;
    return query.value(0).toInt();
}

int envNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

}  // namespace

class TestCrashSafety : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void killedWriterLosesNothingReturned();

private:
    // Checks the database after a kill; confirmed holds the lessons whose
    // lines were printed by now.
    void checkStore(const QSet<QString> &confirmed);

    QTemporaryDir m_work;
    QString m_store;
    QStringList m_catalogueFiles;
    Documents m_catalogues[2];
    QString m_uid;
};

void TestCrashSafety::initTestCase()
{
#ifndef Q_OS_UNIX
    QSKIP("needs SIGKILL");
#endif
    m_store = m_work.filePath(QStringLiteral("store"));

    // From here on every connection of this process starts unsynced; one
    // opened plainly shows it.
    QCOMPARE(sqlite3_auto_extension(reinterpret_cast<void (*)()>(&lowerSynchronous)), SQLITE_OK);
    {
        QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
        plain.setDatabaseName(m_work.filePath(QStringLiteral("plain.sqlite")));
        QVERIFY(plain.open());
        QCOMPARE(synchronousOf(plain), 0);
        plain.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plain"));

    for (int i = 0; i < 2; ++i) {
        const QString file = m_work.filePath(QStringLiteral("catalogue-%1.json").arg(i));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(out.write(catalogueJson(i)) > 0);
        out.close();
        QString error;
        const std::optional<Catalogue> catalogue = Catalogue::readFile(file, &error);
        QVERIFY2(catalogue, qPrintable(error));
        m_catalogues[i] = documentsOf(*catalogue);
        m_catalogueFiles << file;
    }
    QVERIFY(m_catalogues[0] != m_catalogues[1]);

    // The student and the first catalogue are there before the writer runs.
    EmbeddedStore store(m_store);
    QCOMPARE(failureOf(store.initialize()), std::nullopt);
    AuthService auth(&store, QStringLiteral("velnora.com"));
    QCOMPARE(failureOf(auth.signUp(kUser, kPassword), kSlow), std::nullopt);
    m_uid = store.currentAccount().value().uid;
    DocumentDatabase db;
    QVERIFY(db.open(m_store));
    QString error;
    const auto catalogue = Catalogue::readFile(m_catalogueFiles.at(0), &error);
    QVERIFY(CatalogueImport::run(db, *catalogue, CatalogueImport::Mode::Replace).ok);
}

void TestCrashSafety::checkStore(const QSet<QString> &confirmed)
{
    DocumentDatabase db;
    QString error;
    QVERIFY2(db.open(m_store, &error), qPrintable(error));
    {
        QSqlQuery check(db.connection());
        QVERIFY(check.exec(QStringLiteral("PRAGMA integrity_check")));
        QVERIFY(check.next());
        QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
    }
    // A kill loses nothing the system has been handed; a power cut loses
    // nothing committed only while commits are synced. The file was opened
    // here as the store opens it (DocumentDatabase::open, as the writer's
    // store does), on a connection that started unsynced (initTestCase):
    // FULL is the store's own setting.
    QCOMPARE(synchronousOf(db.connection()), 2);  // FULL

    const std::optional<DocumentSnapshot> profile = db.readDocument("users/" + m_uid, &error);
    QVERIFY2(profile && profile->exists, qPrintable(error));
    const ValueList recorded = profile->data.value("completedLessons").toMap().value(kCourse).toList();
    QSet<QString> lessons;
    for (const Value &id : recorded)
        lessons.insert(id.toString());
    QCOMPARE(lessons.size(), recorded.size());
    const QSet<QString> missing = confirmed - lessons;
    QVERIFY2(missing.isEmpty(), qPrintable(QStringList(missing.begin(), missing.end()).join(u' ')));
    // The three maps were written together.
    if (!recorded.isEmpty()) {
        QCOMPARE(profile->data.value("courseProgress").toMap().value(kCourse),
                 Value(double(recorded.size()) / double(kCourseLessons) * 100.0));
        QCOMPARE(profile->data.value("isStarted").toMap().value(kCourse), Value(true));
    }

    const std::optional<Documents> catalogue = storedCatalogue(db, &error);
    QVERIFY2(catalogue, qPrintable(error));
    QVERIFY2(*catalogue == m_catalogues[0] || *catalogue == m_catalogues[1],
             qPrintable(QStringLiteral("a catalogue of %1 documents, neither of the imported ones")
                            .arg(catalogue->size())));
}

void TestCrashSafety::killedWriterLosesNothingReturned()
{
    const int kills = envNumber("VELNORA_CRASH_KILLS", 30);
    const quint32 seed = quint32(envNumber("VELNORA_CRASH_SEED", int(QRandomGenerator::global()->generate() >> 1)));
    qInfo("%d kills, seed %u", kills, seed);
    QRandomGenerator random(seed);

    QSet<QString> confirmed;
    int imports = 0;
    int killedAtStart = 0;
    for (int run = 0; run < kills; ++run) {
        // How many lines to see before the kill; -1: as soon as it runs,
        // while it opens the database and signs in.
        const int linesBeforeKill = int(random.bounded(14)) - 1;
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QByteArray output;
        connect(&writer, &QProcess::readyReadStandardOutput, this, [&] { output += writer.readAllStandardOutput(); });
        writer.start(QStringLiteral(CRASH_WRITER),
                     {"--dir", m_store, "--user", kUser, "--password", kPassword, "--course", kCourse, "--total",
                      QString::number(kCourseLessons), "--prefix", QStringLiteral("r%1-").arg(run), "--catalogue",
                      m_catalogueFiles.at(0), "--catalogue", m_catalogueFiles.at(1), "--first-catalogue",
                      QString::number(run % 2)});
        QVERIFY(writer.waitForStarted(kSlow));
        auto written = [&] { return int(output.count('\n')) - (output.startsWith("READY\n") ? 1 : 0); };
        if (linesBeforeKill < 0) {
            ++killedAtStart;
        } else {
            QVERIFY(QTest::qWaitFor(
                [&] { return (output.startsWith("READY\n") && written() >= linesBeforeKill)
                             || writer.state() == QProcess::NotRunning; },
                kSlow));
            QVERIFY2(writer.state() == QProcess::Running, "the writer ended by itself");
        }
        writer.kill();
        QVERIFY(writer.waitForFinished(kSlow));
        output += writer.readAllStandardOutput();

        // Every line is a write that had returned success before the kill.
        for (const QByteArray &line : output.split('\n')) {
            if (line.startsWith("L "))
                confirmed.insert(QString::fromUtf8(line.mid(2)));
            else if (line.startsWith("C "))
                ++imports;
        }
        checkStore(confirmed);
        if (QTest::currentTestFailed()) {
            qWarning("after kill %d (seed %u, %d lines wanted): %s", run + 1, seed, linesBeforeKill,
                     output.constData());
            return;
        }
    }
    qInfo("%d kills (%d while starting); %lld lessons and %d imports confirmed, all there", kills, killedAtStart,
          qint64(confirmed.size()), imports);
}

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "tst_crash_safety.moc"
