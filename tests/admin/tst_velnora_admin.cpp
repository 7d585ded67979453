#include "backend/embedded/document_database.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace velnora;

namespace {
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

QString adminPath()
{
    return qEnvironmentVariable("VELNORA_TOOLS_DIR") + QStringLiteral("/velnora-admin");
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(content);
    return path;
}

// Two courses, three lessons; c1's lessons use paths relative to the file.
const QByteArray kTwoCourses =
    "{\"courses\": ["
    "{\"id\": \"c1\", \"title\": \"Arduino\", \"lessons\": ["
    "{\"id\": \"l1\", \"title\": \"Bir\", \"videoUrl\": \"v1.mp4\", \"order\": 1},"
    "{\"id\": \"l2\", \"title\": \"\u0130ki\", \"videoUrl\": \"v2.mp4\", \"order\": 2}]},"
    "{\"id\": \"c2\", \"title\": \"Satran\u00e7\", \"lessons\": ["
    "{\"id\": \"l1\", \"title\": \"Bir\", \"videoUrl\": \"https://example.invalid/a.mp4\"}]}]}";
}  // namespace

class TestVelnoraAdmin : public QObject {
    Q_OBJECT
private slots:
    void init();
    void importsAndLists();
    void refusesBadFilesWritingNothing_data();
    void refusesBadFilesWritingNothing();
    void replaceRemovesWhatTheFileLacks();
    void mergeKeepsOtherCourses();
    void showsAProfileByIdOrUserName();
    void reportsProgress();

private:
    Run admin(const QStringList &args);
    QStringList courseIds();
    QString storePath() const { return m_storeDir->path(); }
    std::unique_ptr<QTemporaryDir> m_storeDir;
    QTemporaryDir m_files;
};

Run TestVelnoraAdmin::admin(const QStringList &args)
{
    QProcess p;
    p.start(adminPath(), QStringList{"--data-dir", storePath()} + args);
    if (!p.waitForFinished(30000))
        qFatal("velnora-admin did not finish");
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

QStringList TestVelnoraAdmin::courseIds()
{
    DocumentDatabase db;
    if (!db.open(storePath()))
        return {"<cannot open>"};
    QStringList ids;
    for (const auto &doc : db.listCollection("courses").value_or(QList<DocumentSnapshot>{}))
        ids << doc.id;
    return ids;
}

void TestVelnoraAdmin::init()
{
    m_storeDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_storeDir->isValid());
}

void TestVelnoraAdmin::importsAndLists()
{
    const Run run = admin({"import", writeFile(m_files, "cat.json", kTwoCourses)});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("imported 2 course(s) and 3 lesson(s)"), qPrintable(run.out));

    DocumentDatabase db;
    QVERIFY(db.open(storePath()));
    const auto lesson = db.readDocument("courses/c1/lessons/l2");
    QVERIFY(lesson && lesson->exists);
    QCOMPARE(lesson->data.value("order"), Value(2));
    QCOMPARE(lesson->data.value("videoUrl"), Value(QUrl::fromLocalFile(m_files.filePath("v2.mp4")).toString()));
    QCOMPARE(db.readDocument("courses/c1")->data.value("totalVideos"), Value(2));

    const Run list = admin({"list"});
    QCOMPARE(list.exitCode, 0);
    QVERIFY(list.out.contains("c1  Arduino"));
    QVERIFY(list.out.indexOf("1. l1  Bir") < list.out.indexOf("2. l2  İki"));
}

void TestVelnoraAdmin::refusesBadFilesWritingNothing_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");
    QTest::newRow("malformed") << QByteArray(R"({"courses": [{"id": "x",)") << "not valid JSON";
    QTest::newRow("wrong type") << QByteArray(R"({"courses": [{"id": "x", "title": ["a"]}]})")
                                << "courses[0] \"x\": key \"title\" must be text";
    QTest::newRow("lesson without videoUrl")
        << QByteArray(R"({"courses": [{"id": "ok", "title": "fine"}, {"id": "x", "title": "t", "lessons": [{"id": "l9", "title": "a"}]}]})")
        << "courses[1] \"x\": lessons[0] \"l9\": key \"videoUrl\" is missing";
}

void TestVelnoraAdmin::refusesBadFilesWritingNothing()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    QCOMPARE(admin({"import", writeFile(m_files, "good.json", kTwoCourses)}).exitCode, 0);

    const QString bad = writeFile(m_files, "bad.json", json);
    for (const char *mode : {"--merge", "--replace"}) {
        const Run run = admin({"import", mode, bad});
        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.err.contains(bad), qPrintable(run.err));
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(run.err.contains("nothing was written"));
        QCOMPARE(courseIds(), (QStringList{"c1", "c2"}));
    }
}

void TestVelnoraAdmin::replaceRemovesWhatTheFileLacks()
{
    QCOMPARE(admin({"import", writeFile(m_files, "a.json", kTwoCourses)}).exitCode, 0);
    const QByteArray onlyC1 = R"({"courses": [{"id": "c1", "title": "Yeni", "lessons": [
        {"id": "l2", "title": "İki", "videoUrl": "v2.mp4"}]}]})";
    const Run run = admin({"import", "--replace", writeFile(m_files, "b.json", onlyC1)});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(courseIds(), QStringList{"c1"});

    DocumentDatabase db;
    QVERIFY(db.open(storePath()));
    QVERIFY(!db.readDocument("courses/c1/lessons/l1")->exists);
    QVERIFY(db.readDocument("courses/c1/lessons/l2")->exists);
    QVERIFY(!db.readDocument("courses/c2/lessons/l1")->exists);
    QCOMPARE(db.readDocument("courses/c1")->data.value("title"), Value("Yeni"));
}

void TestVelnoraAdmin::mergeKeepsOtherCourses()
{
    QCOMPARE(admin({"import", writeFile(m_files, "a.json", kTwoCourses)}).exitCode, 0);
    const QByteArray c3 = R"({"courses": [{"id": "c3", "title": "Kodlama"}]})";
    QCOMPARE(admin({"import", "--merge", writeFile(m_files, "c.json", c3)}).exitCode, 0);
    QCOMPARE(courseIds(), (QStringList{"c1", "c2", "c3"}));
}

void TestVelnoraAdmin::showsAProfileByIdOrUserName()
{
    {
        DocumentDatabase db;
        QVERIFY(db.open(storePath()));
        QVERIFY(db.writeBatch({WriteOp::set("users/u123", {{"uid", "u123"}, {"username", "ayse"}, {"grade", 3},
                                                            {"courseProgress", ValueMap{{"c1", 25.0}}}})}));
    }
    for (const QString &who : {QStringLiteral("u123"), QStringLiteral("ayse")}) {
        const Run run = admin({"user", who});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("users/u123"), qPrintable(run.out));
        QVERIFY(run.out.contains("grade: 3  (int)"));
        QVERIFY(run.out.contains("c1: 25.0  (double)"));
    }
    const Run missing = admin({"user", "nobody"});
    QVERIFY(missing.exitCode != 0);
    QVERIFY(missing.err.contains("no profile"));
}

void TestVelnoraAdmin::reportsProgress()
{
    QCOMPARE(admin({"import", writeFile(m_files, "a.json", kTwoCourses)}).exitCode, 0);
    {
        DocumentDatabase db;
        QVERIFY(db.open(storePath()));
        QVERIFY(db.writeBatch({
            WriteOp::set("users/u1", {{"uid", "u1"}, {"username", "Şule"},
                                      {"completedLessons", ValueMap{{"c1", ValueList{"l1", "l2"}}}},
                                      {"courseProgress", ValueMap{{"c1", 100.0}}},
                                      {"isStarted", ValueMap{{"c1", true}}}}),
            WriteOp::set("users/u2", {{"uid", "u2"}, {"username", "bozuk"}, {"isStarted", ValueList{"c1"}}}),
        }));
    }
    const Run csv = admin({"report", "--format", "csv"});
    QCOMPARE(csv.exitCode, 0);
    QCOMPARE(csv.out.split("\r\n"),
             (QStringList{"uid,username,course_id,course_title,lessons_finished,course_lessons,progress,finished,error",
                          "u2,bozuk,,,,,,,\"TypeError: type 'List' is not a subtype of type 'Map<String, bool>?' of "
                          "'isStarted'\"",
                          "u1,Şule,c1,Arduino,2,2,100,yes,", "u1,Şule,c2,Satranç,0,1,,no,", ""}));

    const Run one = admin({"report", "--course", "c2"});
    QCOMPARE(one.exitCode, 0);
    QVERIFY2(one.out.contains(QRegularExpression("Şule +u1 +c2 +0/1 +- +no")), qPrintable(one.out));
    QVERIFY(!one.out.contains("c1"));
    QVERIFY(one.out.contains("error: TypeError"));

    const Run unknown = admin({"report", "--course", "c9"});
    QVERIFY(unknown.exitCode != 0);
    QVERIFY2(unknown.err.contains("no course \"c9\""), qPrintable(unknown.err));
}

QTEST_GUILESS_MAIN(TestVelnoraAdmin)
#include "tst_velnora_admin.moc"
