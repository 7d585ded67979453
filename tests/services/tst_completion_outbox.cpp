// The file of an account's unwritten completions: named without the user id,
// readable by the user alone, in order across runs, and a file that is not
// an outbox set aside instead of read.

#include "services/completion_outbox.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace velnora;

namespace {

// The first two share a course; the first and the third share a lesson id. The tests keep all
// three side by side, so a completion is known by course and lesson together.
const PendingCompletion kFirst{QStringLiteral("arduino"), QStringLiteral("ders-1"), 4};
const PendingCompletion kSecond{QStringLiteral("arduino"), QStringLiteral("ders-2"), 4};
const PendingCompletion kOther{QStringLiteral("python"), QStringLiteral("ders-1"), 12};

// Returns 0 when the file cannot be examined, which equals none of the modes the tests expect.
mode_t modeOf(const QString &path)
{
    // The word struct is needed, since the function stat hides the type of the same name.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // Drops the file type bits and leaves the nine permission bits.
    return info.st_mode & 0777;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // False also for a partial write. The file is flushed and closed when f goes out of scope,
    // before the caller opens an outbox on it.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

// A completion is either waiting, in entries(), or being written, in writing(). append adds to the
// waiting ones and removeFirst takes the oldest away; begin puts a completion under way, postpone
// sends it back to wait and finish drops it. A second CompletionOutbox on the same folder and user
// id stands for another run, so what it reads is what the first one left on file.
class TestCompletionOutbox : public QObject {
    Q_OBJECT

private slots:
    // Two processes of one account (two windows, or the app and a tool)
    // change the outbox at the same time: neither erases what the other
    // keeps, and nothing taken out comes back.
    void twoProcessesKeepEachOthersCompletions()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString uid = QStringLiteral("shared-account");
        constexpr int kEach = 150;
        QProcess first;
        QProcess second;
        // The build supplies the path of the helper program as a string literal. Its arguments are
        // the folder, the user id, a prefix for the lesson ids and the number of completions.
        const QString program = QStringLiteral(OUTBOX_WRITER);
        // Both are started before either is waited for, so their changes overlap.
        first.start(program, {dir.path(), uid, QStringLiteral("a"), QString::number(kEach)});
        second.start(program, {dir.path(), uid, QStringLiteral("b"), QString::number(kEach)});
        QVERIFY(first.waitForFinished(120000));
        QVERIFY(second.waitForFinished(120000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);

        // Starts with the 300 ids a-0 to a-149 and b-0 to b-149, then loses each one that its
        // writer reports as taken out.
        QSet<QString> expected;
        for (int i = 0; i < kEach; ++i)
            expected << QStringLiteral("a-%1").arg(i) << QStringLiteral("b-%1").arg(i);
        for (QProcess *process : {&first, &second}) {
            const QStringList lines = QString::fromUtf8(process->readAllStandardOutput()).split('\n');
            // The writer's last word. Without it the list of removals could be cut short and
            // expected would be wrong.
            QVERIFY(lines.contains(QStringLiteral("DONE")));
            for (const QString &line : lines) {
                // "R a-7" reports that a-7 was taken out; the id starts after the two characters
                // of the mark.
                if (line.startsWith(QStringLiteral("R ")))
                    expected.remove(line.mid(2));
            }
        }
        QSet<QString> kept;
        const CompletionOutbox outbox(dir.path(), uid);
        for (const PendingCompletion &c : outbox.entries())
            kept << c.lessonId;
        // The set drops repeated ids, so equal sizes mean that no completion is in the outbox
        // twice.
        QCOMPARE(outbox.entries().size(), kept.size());
        QCOMPARE(kept, expected);
        QVERIFY(outbox.writing().isEmpty());
    }

    // A write under way in another process that goes on is that process's
    // to finish; once the process is killed, the next change takes it back
    // to wait, first.
    void writeOfARunThatGoesOnIsLeftToIt()
    {
        QTemporaryDir dir;
        const QString uid = QStringLiteral("uid1");
        QProcess holder;
        // With "hold" in place of a number, the helper puts one write under way and stays alive.
        holder.start(QStringLiteral(OUTBOX_WRITER), {dir.path(), uid, QStringLiteral("h"), QStringLiteral("hold")});
        QVERIFY(holder.waitForStarted());
        QByteArray said;
        // The output can arrive in pieces, so it is collected until the word is complete. Only
        // then is the held write known to be on file.
        QTRY_VERIFY_WITH_TIMEOUT((said += holder.readAllStandardOutput()).contains("HOLDING"), 60000);
        const PendingCompletion held{QStringLiteral("c1"), QStringLiteral("h-held"), 100};

        CompletionOutbox mine(dir.path(), uid);
        // The held write is not offered here while its process lives; taking it would have two
        // processes write the same completion.
        QVERIFY(mine.isEmpty());
        QVERIFY(mine.append(kFirst));
        QCOMPARE(mine.entries(), QList<PendingCompletion>{kFirst});
        // The same from the file: a fresh outbox does not take the held write either.
        QCOMPARE(CompletionOutbox(dir.path(), uid).entries(), QList<PendingCompletion>{kFirst});

        // Killed, so the helper has no chance to finish or to tidy up after itself.
        holder.kill();
        // Until the process is gone, its write could still count as one that goes on.
        QVERIFY(holder.waitForFinished());
        QVERIFY(mine.append(kSecond));
        // The recovered write goes before the waiting ones, as it was begun earlier.
        QCOMPARE(mine.entries(), (QList<PendingCompletion>{held, kFirst, kSecond}));
        // The ended run's mark is gone with it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{CompletionOutbox::fileNameFor(uid)});
    }

    // Writes under way whose run is not known as one that goes on: a file
    // of an older version (no run), a run that is no run id (never looked up
    // as a path), a run whose mark is gone.
    void writesOfNoLiveRunWaitAgain_data()
    {
        QTest::addColumn<QByteArray>("run");
        QTest::newRow("no run") << QByteArray();
        QTest::newRow("path parts") << QByteArray("../../../tmp/x");
        // Differs from the next row only in the case of its letters.
        QTest::newRow("capital hex") << QByteArray("0123456789ABCDEF0123456789ABCDEF");
        QTest::newRow("mark gone") << QByteArray("0123456789abcdef0123456789abcdef");
    }
    void writesOfNoLiveRunWaitAgain()
    {
        QFETCH(QByteArray, run);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(CompletionOutbox::fileNameFor(QStringLiteral("uid1")));
        // A null array means that the field is left out altogether, not that it is written empty.
        const QByteArray runField = run.isNull() ? QByteArray() : ",\"run\":\"" + run + "\"";
        // Written by hand with python waiting and arduino under way. The result lists arduino
        // first, so recovered writes are put in front of the others.
        QVERIFY(writeFile(path, "{\"format\":1,\"completions\":[{\"courseId\":\"python\",\"lessonId\":\"ders-1\","
                                "\"totalLessons\":12}],\"writing\":[{\"courseId\":\"arduino\",\"lessonId\":\"ders-1\","
                                "\"totalLessons\":4" + runField + "}]}"));
        CompletionOutbox outbox(dir.path(), QStringLiteral("uid1"));
        QCOMPARE(outbox.entries(), (QList<PendingCompletion>{kFirst, kOther}));
        // Taking writes back is normal work and not reported as a problem.
        QVERIFY(outbox.problem().isEmpty());
        // Taken back on file as well: another run finds them waiting.
        QCOMPARE(CompletionOutbox(dir.path(), QStringLiteral("uid1")).entries(), (QList<PendingCompletion>{kFirst, kOther}));
    }

    void fileNameHidesTheUid_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::newRow("plain") << "Xq2LkP0aZ9rT4mN8bV1cY7uW3eS5";
        QTest::newRow("path parts") << "../../etc/passwd";
        QTest::newRow("slashes and dots") << "a/b/./c";
        QTest::newRow("non-ASCII") << "öğrenci İ";
    }
    void fileNameHidesTheUid()
    {
        QFETCH(QString, uid);
        const QString name = CompletionOutbox::fileNameFor(uid);
        // Whatever the id holds, the name is a fixed prefix, 64 lower-case hex digits and the
        // ending. An id such as ../../etc/passwd therefore cannot lead out of the folder.
        static const QRegularExpression shape(QStringLiteral("^completions-[0-9a-f]{64}\\.json$"));
        QVERIFY2(shape.match(name).hasMatch(), qPrintable(name));
        QVERIFY(!name.contains(uid));
        // One added character must give another name, or two accounts could share a file.
        QVERIFY(name != CompletionOutbox::fileNameFor(uid + QStringLiteral("x")));

        QTemporaryDir dir;
        CompletionOutbox outbox(dir.path(), uid);
        QCOMPARE(outbox.filePath(), QDir(dir.path()).filePath(name));
    }

    void keptInOrderAcrossRuns()
    {
        QTemporaryDir dir;
        // Not created yet: the first append has to make the folder.
        const QString outboxDir = dir.filePath(QStringLiteral("outbox"));
        {
            CompletionOutbox outbox(outboxDir, QStringLiteral("uid1"));
            QVERIFY(outbox.isEmpty());
            QVERIFY(outbox.append(kFirst));
            QVERIFY(outbox.append(kOther));
            QVERIFY(outbox.append(kSecond));
            // The same lesson again waits once.
            QVERIFY(outbox.append(kFirst));
            QVERIFY(outbox.problem().isEmpty());
        }
        CompletionOutbox again(outboxDir, QStringLiteral("uid1"));
        // The repeated kFirst keeps its old place at the front instead of moving behind kSecond.
        QCOMPARE(again.entries(), (QList<PendingCompletion>{kFirst, kOther, kSecond}));
        QVERIFY(again.problem().isEmpty());
        // Another account's outbox is another file.
        QVERIFY(CompletionOutbox(outboxDir, QStringLiteral("uid2")).isEmpty());
    }

    void writesUnderWayWaitInTheNextRun()
    {
        QTemporaryDir dir;
        {
            CompletionOutbox outbox(dir.path(), QStringLiteral("uid1"));
            QVERIFY(outbox.begin(kFirst));
            // isEmpty looks at the waiting completions only; one under way does not count.
            QVERIFY(outbox.isEmpty());
            // The write is on file before it is made. Otherwise a run that ended during it would
            // lose the completion.
            QVERIFY(QFile::exists(outbox.filePath()));
            // One write fails and waits; one is done.
            QVERIFY(outbox.begin(kOther));
            QVERIFY(outbox.postpone(kOther));
            QCOMPARE(outbox.entries(), QList<PendingCompletion>{kOther});
            QVERIFY(outbox.begin(kSecond));
            QVERIFY(outbox.finish(kSecond));
            QCOMPARE(outbox.writing(), QList<PendingCompletion>{kFirst});
            // The run ends while kFirst is being written.
        }
        CompletionOutbox next(dir.path(), QStringLiteral("uid1"));
        // The interrupted kFirst comes before kOther, which was already waiting. The run ended
        // with its outbox object, although the process is the same.
        QCOMPARE(next.entries(), (QList<PendingCompletion>{kFirst, kOther}));
        QVERIFY(next.writing().isEmpty());
        QVERIFY(next.problem().isEmpty());

        // A write that ends normally leaves nothing behind.
        QVERIFY(next.removeFirst());
        QVERIFY(next.removeFirst());
        QVERIFY(next.begin(kSecond));
        QVERIFY(next.finish(kSecond));
        // The last completion takes the file with it, also when it left by finish and not by
        // removeFirst.
        QVERIFY(!QFile::exists(next.filePath()));
    }

    void fileIsTheUsersAlone()
    {
        QTemporaryDir dir;
        const QString outboxDir = dir.filePath(QStringLiteral("outbox"));
        CompletionOutbox outbox(outboxDir, QStringLiteral("uid1"));
        QVERIFY(outbox.append(kFirst));
        // Reading and writing for the owner, nothing for the group or others; the folder adds only
        // the right to enter it.
        QCOMPARE(modeOf(outbox.filePath()), mode_t(0600));
        QCOMPARE(modeOf(outboxDir), mode_t(0700));
        // A second change writes the file again, and the mode has to hold for that as well.
        QVERIFY(outbox.append(kSecond));
        QCOMPARE(modeOf(outbox.filePath()), mode_t(0600));
        // Nothing but the outbox itself is left in the folder.
        QCOMPARE(QDir(outboxDir).entryList(QDir::Files | QDir::Hidden),
                 QStringList{CompletionOutbox::fileNameFor(QStringLiteral("uid1"))});
    }

    void emptiedOutboxLeavesNoFile()
    {
        QTemporaryDir dir;
        CompletionOutbox outbox(dir.path(), QStringLiteral("uid1"));
        QVERIFY(outbox.append(kFirst));
        QVERIFY(outbox.append(kSecond));
        QVERIFY(outbox.removeFirst());
        // Read back from the file, so the removal is known to be stored and not just made in
        // memory.
        QCOMPARE(CompletionOutbox(dir.path(), QStringLiteral("uid1")).entries(), QList<PendingCompletion>{kSecond});
        QVERIFY(outbox.removeFirst());
        QVERIFY(outbox.isEmpty());
        QVERIFY(!QFile::exists(outbox.filePath()));
    }

    void foreignFileIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The length is given because the text starts with a zero byte, where a plain C string
        // would end. Two escaped bytes and the seven letters make 9.
        QTest::newRow("not JSON") << QByteArray("\x00\x01garbage", 9);
        QTest::newRow("cut short") << QByteArray("{\"format\":1,\"completions\":[{\"courseId\":\"a\",\"less");
        QTest::newRow("a list at the top") << QByteArray("[{\"courseId\":\"a\",\"lessonId\":\"b\",\"totalLessons\":1}]");
        // Valid JSON, but only format 1 is read; another number is not taken as an empty outbox.
        QTest::newRow("another format") << QByteArray("{\"format\":2,\"completions\":[]}");
        QTest::newRow("completions not a list") << QByteArray("{\"format\":1,\"completions\":{}}");
        // From here on the list itself is sound and a single entry is wrong, which is enough to
        // set the whole file aside.
        QTest::newRow("lesson missing") << QByteArray("{\"format\":1,\"completions\":[{\"courseId\":\"a\",\"totalLessons\":1}]}");
        QTest::newRow("empty lesson id")
            << QByteArray("{\"format\":1,\"completions\":[{\"courseId\":\"a\",\"lessonId\":\"\",\"totalLessons\":1}]}");
        QTest::newRow("count not whole")
            << QByteArray("{\"format\":1,\"completions\":[{\"courseId\":\"a\",\"lessonId\":\"b\",\"totalLessons\":1.5}]}");
        // The number is not converted from text.
        QTest::newRow("count as text")
            << QByteArray("{\"format\":1,\"completions\":[{\"courseId\":\"a\",\"lessonId\":\"b\",\"totalLessons\":\"4\"}]}");
    }
    void foreignFileIsSetAside()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(CompletionOutbox::fileNameFor(QStringLiteral("uid1")));
        QVERIFY(writeFile(path, bytes));

        CompletionOutbox outbox(dir.path(), QStringLiteral("uid1"));
        // Opening the outbox is enough to find the bad file and move it away; no change has to be
        // made first.
        QVERIFY(outbox.isEmpty());
        QVERIFY(!outbox.problem().isEmpty());
        QVERIFY(!QFile::exists(path));
        // The ending after "corrupt-" is not fixed, so the file is found by pattern.
        const QStringList aside = QDir(dir.path()).entryList({CompletionOutbox::fileNameFor(QStringLiteral("uid1"))
                                                              + QStringLiteral(".corrupt-*")});
        QCOMPARE(aside.size(), 1);
        QFile kept(QDir(dir.path()).filePath(aside.constFirst()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // Byte for byte the same, so nothing in the file is lost by setting it aside.
        QCOMPARE(kept.readAll(), bytes);

        // The outbox works on from empty.
        QVERIFY(outbox.append(kFirst));
        QCOMPARE(CompletionOutbox(dir.path(), QStringLiteral("uid1")).entries(), QList<PendingCompletion>{kFirst});
    }

    void unwritableFolderKeepsTheRunsCompletions()
    {
        QTemporaryDir dir;
        // A file stands where the folder should be.
        const QString blocked = dir.filePath(QStringLiteral("outbox"));
        // A plain file in the folder's place stops its creation whatever rights the test runs
        // with; permission bits would not stop root.
        QVERIFY(writeFile(blocked, "x"));
        CompletionOutbox outbox(blocked, QStringLiteral("uid1"));
        // False means that the completion is not on file. It is still held in memory, as the last
        // check shows, so the running program can go on to write it.
        QVERIFY(!outbox.append(kFirst));
        QVERIFY(!outbox.problem().isEmpty());
        QCOMPARE(outbox.entries(), QList<PendingCompletion>{kFirst});
    }
};

QTEST_GUILESS_MAIN(TestCompletionOutbox)
#include "tst_completion_outbox.moc"
