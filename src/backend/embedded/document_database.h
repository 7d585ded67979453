#pragma once

#include "backend/backend.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace velnora {

// One change to one document, for DocumentDatabase::write().
struct WriteOp {
    enum class Kind {
        Set,     // replace the whole document with data, creating it if missing
        Update,  // replace the top-level fields named in data; the document must exist
        Delete,  // remove the document (nothing happens when it is missing)
    };

    Kind kind = Kind::Set;
    QString path;  // a document path: "courses/c1", "courses/c1/lessons/l1"
    ValueMap data;
    // When set, the write happens only if the document's version still is
    // this one (0: the document must not exist); see readVersioned().
    std::optional<qint64> expectedVersion;

    static WriteOp set(const QString &path, const ValueMap &data) { return {Kind::Set, path, data, {}}; }
    static WriteOp update(const QString &path, const ValueMap &fields) { return {Kind::Update, path, fields, {}}; }
    static WriteOp remove(const QString &path) { return {Kind::Delete, path, {}, {}}; }
};

// A committed write recorded in the change log: which document changed.
struct ChangeRecord {
    qint64 seq = 0;
    QString path;
};

// The embedded document store's database file, used synchronously, without
// access rules, from the one thread that opened it. The app's EmbeddedStore
// runs one on its worker thread; the velnora-admin tool uses one directly on
// its main thread. Any number of processes may open the same file at once:
// every write goes through one SQL transaction and appends to a change log,
// which running apps poll to refresh their live queries.
//
// Errors: functions returning bool or std::optional report failure as
// false / nullopt and, when error is given, store a description in it.
class DocumentDatabase {
public:
    // The database file's name inside its directory.
    static QString fileName();
    // The app's data directory (QStandardPaths::AppDataLocation; follows
    // XDG_DATA_HOME). Needs the application and organisation names set.
    static QString defaultDirectory();

    DocumentDatabase();
    ~DocumentDatabase();
    DocumentDatabase(const DocumentDatabase &) = delete;
    DocumentDatabase &operator=(const DocumentDatabase &) = delete;

    // Opens (creating when needed) the database in directory, or in
    // defaultDirectory() when directory is empty. A new directory is made
    // readable by its owner only. An existing file must pass SQLite's
    // quick_check; a damaged one is left as it is and refused, with the
    // problems found in *error.
    bool open(const QString &directory = QString(), QString *error = nullptr);
    void close();

    // Renames the database file of directory (and its write-ahead log and
    // shared-memory files, where there are) to "<name>.damaged-<time>" in
    // the same directory, so that the next open starts an empty store and
    // nothing of the old file is lost. The database must not be open. Sets
    // *movedTo to the new name of the database file. False, with *error, when
    // a file could not be renamed; what was renamed before stays renamed.
    static bool moveAside(const QString &directory, QString *movedTo, QString *error);
    bool isOpen() const;
    QString directory() const { return m_directory; }
    QString filePath() const;

    // --- Reading -------------------------------------------------------

    // The document at path; a snapshot with exists == false when missing.
    std::optional<DocumentSnapshot> readDocument(const QString &path, QString *error = nullptr);
    // As readDocument, with the document's version: a number that changes at
    // every write of the document (0 while it does not exist).
    std::optional<DocumentSnapshot> readVersioned(const QString &path, qint64 *version, QString *error = nullptr);
    // The documents directly in a collection ("courses", "courses/c1/lessons"),
    // sorted by id.
    std::optional<QList<DocumentSnapshot>> listCollection(const QString &collectionPath, QString *error = nullptr);

    // --- Writing -------------------------------------------------------

    enum class WriteStatus {
        Committed,
        NotFound,  // an Update named a missing document; nothing was written
        Conflict,  // an expectedVersion did not match; nothing was written
        Failed,    // an invalid path or a database error; nothing was written
    };

    // Applies all ops in one SQL transaction: either all of them take effect
    // or none does.
    WriteStatus write(const QList<WriteOp> &ops, QString *error = nullptr);
    // write() reduced to success or failure (a NotFound or Conflict outcome
    // is a failure with its description in error).
    bool writeBatch(const QList<WriteOp> &ops, QString *error = nullptr);
    // Deletes every document of a collection and, below them, of all their
    // sub-collections, in one transaction.
    bool deleteCollection(const QString &collectionPath, QString *error = nullptr);

    // --- Change log ----------------------------------------------------

    // The sequence number of the latest recorded change (0 when none).
    std::optional<qint64> lastChangeSeq(QString *error = nullptr);
    // Changes recorded after seq, oldest first. Old records are trimmed now
    // and then, so a reader that fell far behind sees a gap in the numbers.
    std::optional<QList<ChangeRecord>> changesSince(qint64 seq, QString *error = nullptr);

    // The open connection, for the embedded store's account tables. Only for
    // use on the thread that opened the database.
    QSqlDatabase connection() const { return m_db; }

private:
    bool checkIntegrity(QString *error);
    bool configure(QString *error);
    bool createSchema(QString *error);
    bool applyOp(const WriteOp &op, WriteStatus *status, QString *error);
    bool recordChange(const QString &path, qint64 *seq, QString *error);

    QString m_connectionName;
    QString m_directory;
    QSqlDatabase m_db;
};

}  // namespace velnora
