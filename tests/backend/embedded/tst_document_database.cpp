/*
 * Exercises DocumentDatabase directly on real files, without the store above it: batches,
 * versions, listings, the change log and damaged files. Before each test init() provides a fresh
 * temporary directory, in which the test opens one or more connections. Results are read back
 * through the same class, while the damage tests also compare the file itself, by digest or size.
 */
#include "backend/embedded/document_database.h"
#include "support/damaged_database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace velnora;

namespace {
// Keeps the order of the listing, so that comparing the result checks the order as well as the
// content.
QStringList ids(const QList<DocumentSnapshot> &docs)
{
    QStringList out;
    for (const DocumentSnapshot &d : docs)
        out << d.id;
    return out;
}
}  // namespace

class TestDocumentDatabase : public QObject {
    Q_OBJECT

private slots:
    void init();
    void opensInDataDirectory();
    void batchIsAllOrNothing();
    void listAndReadSeeOtherConnections();
    void deleteCollectionRemovesSubtreeOnly();
    void changeLogRecordsEveryWrite();
    void damagedFileIsRefusedAndKept_data();
    void damagedFileIsRefusedAndKept();
    void movedAsideTheStoreStartsEmpty();

private:
    // Replaced by init() before each test; the old directory is removed with its files when its
    // owner is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDocumentDatabase::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDocumentDatabase::opensInDataDirectory()
{
    // Has to be set before the default directory is asked for; otherwise the test would open a
    // database in the user's real data directory.
    qputenv("XDG_DATA_HOME", m_dir->path().toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("Velnora"));
    QCoreApplication::setApplicationName(QStringLiteral("velnora"));
    QVERIFY(DocumentDatabase::defaultDirectory().startsWith(m_dir->path()));

    DocumentDatabase db;
    QString error;
    // An empty directory argument selects defaultDirectory(), as the next check confirms by
    // looking for the file there.
    QVERIFY2(db.open(QString(), &error), qPrintable(error));
    QVERIFY(QFileInfo::exists(QDir(DocumentDatabase::defaultDirectory()).filePath(DocumentDatabase::fileName())));
    // The mask keeps only the read bits of group and others, so an empty result means that neither
    // may read the directory.
    QCOMPARE(QFileInfo(db.directory()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    QCOMPARE(QFileInfo(db.filePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

void TestDocumentDatabase::batchIsAllOrNothing()
{
    DocumentDatabase db;
    QVERIFY(db.open(m_dir->path()));
    QString error;
    // The first operation is valid and the second has an empty path segment. That courses/c1 is
    // absent afterwards shows that the valid one was not kept on its own.
    QVERIFY(!db.writeBatch({WriteOp::set("courses/c1", {{"title", "A"}}), WriteOp::set("courses//bad", {})}, &error));
    QVERIFY(error.contains("courses//bad"));
    QVERIFY(!db.readDocument("courses/c1")->exists);

    // An update needs an existing document, unlike a set. courses/c2 does not exist, so the batch
    // ends in NotFound and courses/c1 is again not written.
    QCOMPARE(db.write({WriteOp::set("courses/c1", {{"title", "A"}}), WriteOp::update("courses/c2", {{"title", "B"}})}),
             DocumentDatabase::WriteStatus::NotFound);
    QVERIFY(!db.readDocument("courses/c1")->exists);

    // Operations take effect in the order given: courses/c2 is set and then removed within the
    // batch, and removing a document that never existed is no failure. Only c1 remains.
    QVERIFY(db.writeBatch({WriteOp::set("courses/c1", {{"title", "A"}}), WriteOp::set("courses/c2", {{"title", "B"}}),
                           WriteOp::remove("courses/c2"), WriteOp::remove("courses/never")},
                          &error));
    QCOMPARE(ids(*db.listCollection("courses")), QStringList{"c1"});

    qint64 version = 0;
    // The version read here guards the updates below: one less than it is refused as a conflict,
    // the exact number is committed.
    QVERIFY(db.readVersioned("courses/c1", &version));
    WriteOp stale = WriteOp::update("courses/c1", {{"title", "C"}});
    stale.expectedVersion = version - 1;
    QCOMPARE(db.write({stale}), DocumentDatabase::WriteStatus::Conflict);
    stale.expectedVersion = version;
    QCOMPARE(db.write({stale}), DocumentDatabase::WriteStatus::Committed);
    QCOMPARE(db.readDocument("courses/c1")->data, (ValueMap{{"title", "C"}}));
}

void TestDocumentDatabase::listAndReadSeeOtherConnections()
{
    DocumentDatabase writer, reader;
    QVERIFY(writer.open(m_dir->path()));
    QVERIFY(reader.open(m_dir->path()));
    // Written as b, then a, and expected back as a, b: the listing is ordered by id, not by time
    // of writing. The lesson below courses/a must not appear among the courses.
    QVERIFY(writer.writeBatch({WriteOp::set("courses/b", {{"n", 2}}), WriteOp::set("courses/a", {{"n", 1}}),
                               WriteOp::set("courses/a/lessons/x", {{"order", 1}})}));
    const auto docs = reader.listCollection("courses");
    QVERIFY(docs);
    QCOMPARE(ids(*docs), (QStringList{"a", "b"}));
    QCOMPARE(docs->at(0).path, QStringLiteral("courses/a"));
    QCOMPARE(docs->at(0).data, (ValueMap{{"n", 1}}));
    const auto lesson = reader.readDocument("courses/a/lessons/x");
    QVERIFY(lesson && lesson->exists);
    QCOMPARE(lesson->id, QStringLiteral("x"));
    QString error;
    // courses/a has two segments and so names a document; listing it as a collection has to fail
    // with a message.
    QVERIFY(!reader.listCollection("courses/a", &error));
    QVERIFY(!error.isEmpty());
}

void TestDocumentDatabase::deleteCollectionRemovesSubtreeOnly()
{
    DocumentDatabase db;
    QVERIFY(db.open(m_dir->path()));
    // courses2 and coursesX begin with the same letters as courses but are collections of their
    // own; deleting by a bare text prefix would take them along. The lessons of c2 play the same
    // part for those of c1.
    QVERIFY(db.writeBatch({
        WriteOp::set("courses/c1", {}),
        WriteOp::set("courses/c1/lessons/l1", {}),
        WriteOp::set("courses/c1/lessons/l2", {}),
        WriteOp::set("courses/c2", {}),
        WriteOp::set("courses/c2/lessons/l1", {}),
        WriteOp::set("courses2/x", {}),
        WriteOp::set("coursesX/y", {}),
        WriteOp::set("users/u1", {}),
    }));
    QVERIFY(db.deleteCollection("courses/c1/lessons"));
    QVERIFY(db.listCollection("courses/c1/lessons")->isEmpty());
    QCOMPARE(db.listCollection("courses/c2/lessons")->size(), 1);
    QCOMPARE(db.listCollection("courses")->size(), 2);

    // Deleting a collection takes the documents nested below it too, so the lessons of c2 go
    // although only courses is named.
    QVERIFY(db.deleteCollection("courses"));
    QVERIFY(db.listCollection("courses")->isEmpty());
    QVERIFY(db.listCollection("courses/c2/lessons")->isEmpty());
    QCOMPARE(db.listCollection("courses2")->size(), 1);
    QCOMPARE(db.listCollection("coursesX")->size(), 1);
    QCOMPARE(db.listCollection("users")->size(), 1);
    // A document path is refused here as well, even though courses/c1 no longer exists.
    QVERIFY(!db.deleteCollection("courses/c1"));
}

void TestDocumentDatabase::changeLogRecordsEveryWrite()
{
    DocumentDatabase db;
    QVERIFY(db.open(m_dir->path()));
    // The log is read from this number on, so the expected list holds only what this test writes.
    const qint64 start = db.lastChangeSeq().value();
    QVERIFY(db.writeBatch({WriteOp::set("courses/c1", {}), WriteOp::set("courses/c1/lessons/l1", {})}));
    QVERIFY(db.writeBatch({WriteOp::remove("courses/missing")}));  // nothing changed, nothing recorded
    // Records one change for each document removed, nested ones included. With two sets before it
    // and the removal of a missing document adding nothing, that makes 2 + 0 + 2 = 4 paths.
    QVERIFY(db.deleteCollection("courses"));
    const auto changes = db.changesSince(start);
    QVERIFY(changes);
    QStringList paths;
    for (const ChangeRecord &c : *changes)
        paths << c.path;
    QCOMPARE(paths, (QStringList{"courses/c1", "courses/c1/lessons/l1", "courses/c1", "courses/c1/lessons/l1"}));
    QCOMPARE(db.lastChangeSeq().value(), changes->last().seq);

    // Old records are trimmed as the log grows; the newest ones stay.
    QList<WriteOp> many;
    // The index wraps at ten, so 4999 writes to courses/c9: the log grows by thousands of writes
    // while the collection stays at ten documents.
    for (int i = 0; i < 5000; ++i)
        many << WriteOp::set(QStringLiteral("courses/c%1").arg(i % 10), {{"i", i}});
    QVERIFY(db.writeBatch(many));
    const auto all = db.changesSince(0);
    QVERIFY(all && all->size() < 5000);
    // Trimming takes records from the old end only, so the last one listed still carries the
    // highest number.
    QCOMPARE(all->last().seq, db.lastChangeSeq().value());
}

void TestDocumentDatabase::damagedFileIsRefusedAndKept_data()
{
    // The enum travels through the table as an int and is cast back in the test.
    QTest::addColumn<int>("damage");
    // A fragment the error must contain, which tells the two kinds of damage apart: one file is
    // not recognised as a database, the other fails the check of its pages.
    QTest::addColumn<QString>("said");
    QTest::newRow("not a database") << int(testing::Damage::NotADatabase) << "not a database";
    QTest::newRow("broken pages") << int(testing::Damage::BrokenPages) << "quick_check";
}

void TestDocumentDatabase::damagedFileIsRefusedAndKept()
{
    QFETCH(int, damage);
    QFETCH(QString, said);
    QVERIFY(testing::makeDamagedDatabase(m_dir->path(), testing::Damage(damage)));
    const QString file = QDir(m_dir->path()).filePath(DocumentDatabase::fileName());
    const auto digest = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray();
    };
    const QByteArray before = digest();

    DocumentDatabase db;
    QString error;
    QVERIFY(!db.open(m_dir->path(), &error));
    QVERIFY(!db.isOpen());
    // The message must name the file by its full path as well as the reason, since it is what the
    // caller has to show.
    QVERIFY2(error.contains(file) && error.contains(said), qPrintable(error));
    // The same digest as before means that the failed open changed no byte of the file.
    QCOMPARE(digest(), before);
}

void TestDocumentDatabase::movedAsideTheStoreStartsEmpty()
{
    QVERIFY(testing::makeDamagedDatabase(m_dir->path(), testing::Damage::BrokenPages));
    const QString file = QDir(m_dir->path()).filePath(DocumentDatabase::fileName());
    // Taken before the move, as the file is then found only under its new name.
    const qint64 size = QFileInfo(file).size();
    QString movedTo;
    QString error;
    QVERIFY2(DocumentDatabase::moveAside(m_dir->path(), &movedTo, &error), qPrintable(error));
    QVERIFY(movedTo.startsWith(file + QStringLiteral(".damaged-")));
    QCOMPARE(QFileInfo(movedTo).size(), size);
    QVERIFY(!QFileInfo::exists(file));

    DocumentDatabase db;
    // The usual name is free now, so opening creates a new database there instead of meeting the
    // damaged one again.
    QVERIFY2(db.open(m_dir->path(), &error), qPrintable(error));
    const auto courses = db.listCollection(QStringLiteral("courses"), &error);
    QVERIFY2(courses, qPrintable(error));
    QVERIFY(courses->isEmpty());
}

QTEST_GUILESS_MAIN(TestDocumentDatabase)
#include "tst_document_database.moc"
