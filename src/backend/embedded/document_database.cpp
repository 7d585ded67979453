#include "backend/embedded/document_database.h"

#include "backend/document_path.h"
#include "backend/embedded/sql_support.h"
#include "backend/embedded/value_codec.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <atomic>

namespace velnora {

namespace {

// Change records kept behind the newest one; older ones are trimmed every
// kTrimEvery changes.
constexpr qint64 kChangesKept = 4096;
constexpr qint64 kTrimEvery = 256;

constexpr auto kOwnerOnlyDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr auto kOwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;

// Qt keeps connections in a process-wide table by name, and adding a name twice replaces the
// earlier connection. The atomic counter gives each open its own name, also across threads.
QString nextConnectionName()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("velnora-documents-%1").arg(++counter);
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The upper bound of the paths below prefix: '0' follows '/' in byte order,
// so [prefix + "/", prefix + "0") holds exactly the paths under prefix.
QString subtreeEnd(const QString &prefix)
{
    return prefix + u'0';
}

// Run in full at every open. IF NOT EXISTS leaves an existing table exactly as it is, so changing
// a column list here has no effect on files that already have the table.
const char *const kSchema[] = {
    // One row per document; parent is the collection path, id the last
    // segment, data the encoded value map, version the sequence number of
    // the change that last wrote it.
    "CREATE TABLE IF NOT EXISTS documents ("
    " path TEXT PRIMARY KEY NOT NULL,"
    " parent TEXT NOT NULL,"
    " id TEXT NOT NULL,"
    " data BLOB NOT NULL,"
    " version INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS documents_by_parent ON documents(parent, id)",
    // Every committed write of a document, for live queries in all processes.
    "CREATE TABLE IF NOT EXISTS changes ("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " path TEXT NOT NULL)",
    // E-mail and password accounts; email_key is the address in lower case.
    "CREATE TABLE IF NOT EXISTS accounts ("
    " uid TEXT PRIMARY KEY NOT NULL,"
    " email TEXT NOT NULL,"
    " email_key TEXT NOT NULL UNIQUE,"
    " password_hash TEXT NOT NULL,"
    " created_at INTEGER NOT NULL)",
    // Signed-in sessions, by a hash of their token.
    "CREATE TABLE IF NOT EXISTS sessions ("
    " token_hash BLOB PRIMARY KEY NOT NULL,"
    " uid TEXT NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,"
    " created_at INTEGER NOT NULL)",
};

}  // namespace

QString DocumentDatabase::fileName()
{
    return QStringLiteral("velnora.sqlite");
}

QString DocumentDatabase::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

DocumentDatabase::DocumentDatabase() = default;

DocumentDatabase::~DocumentDatabase()
{
    close();
}

// Empty until open has settled on a directory. close keeps the directory, so the path stays
// available afterwards.
QString DocumentDatabase::filePath() const
{
    return m_directory.isEmpty() ? QString() : QDir(m_directory).filePath(fileName());
}

bool DocumentDatabase::isOpen() const
{
    return m_db.isValid() && m_db.isOpen();
}

// Closes the current connection first, so the object can be opened again on another directory. An
// empty directory means the default one.
bool DocumentDatabase::open(const QString &directory, QString *error)
{
    close();
    const QString dir = directory.isEmpty() ? defaultDirectory() : directory;
    if (dir.isEmpty()) {
        setError(error, QStringLiteral("no data directory"));
        return false;
    }
    if (!QFileInfo(dir).isDir()) {
        if (!QDir().mkpath(dir)) {
            setError(error, QStringLiteral("cannot create the data directory %1").arg(dir));
            return false;
        }
        // Only a directory created here is restricted to its owner; one that already exists keeps
        // the permissions it has.
        QFile::setPermissions(dir, kOwnerOnlyDir);
    }
    m_directory = QDir(dir).absolutePath();
    const QString file = filePath();
    // Must be asked before m_db.open(), which creates a missing file and would make each database
    // look old.
    const bool isNew = !QFileInfo::exists(file);

    m_connectionName = nextConnectionName();
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(file);
    // Waits up to 5000 milliseconds for a lock held by another connection or process before a
    // statement fails as busy.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!m_db.open()) {
        setError(error, QStringLiteral("cannot open %1: %2").arg(file, m_db.lastError().text()));
        close();
        return false;
    }
    if (isNew)
        QFile::setPermissions(file, kOwnerOnlyFile);

    // A file just created has nothing to check. For an older one the check comes before configure
    // and createSchema, so neither of them writes to a file found damaged.
    if (!isNew && !checkIntegrity(error)) {
        close();
        return false;
    }
    if (!configure(error) || !createSchema(error)) {
        close();
        return false;
    }
    return true;
}

// Renames the database and its companions by appending one common suffix, so velnora.sqlite-wal
// becomes velnora.sqlite-wal.damaged- plus the local time. Files that do not exist are skipped. No
// connection should have the files open: some platforms refuse to rename an open file, and
// elsewhere the connection would go on using the renamed one.
bool DocumentDatabase::moveAside(const QString &directory, QString *movedTo, QString *error)
{
    const QDir dir(directory.isEmpty() ? defaultDirectory() : directory);
    const QString suffix =
        QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString database = dir.filePath(fileName());
    // The log first: a database file without its log is an older state of
    // itself, a log without its database file is ignored.
    for (const QString &companion : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString from = database + companion;
        if (QFileInfo::exists(from) && !QFile::rename(from, from + suffix)) {
            setError(error, QStringLiteral("cannot rename %1").arg(QDir::toNativeSeparators(from)));
            return false;
        }
    }
    if (QFileInfo::exists(database) && !QFile::rename(database, database + suffix)) {
        setError(error, QStringLiteral("cannot rename %1").arg(QDir::toNativeSeparators(database)));
        return false;
    }
    if (movedTo)
        *movedTo = database + suffix;
    return true;
}

void DocumentDatabase::close()
{
    if (m_connectionName.isEmpty())
        return;
    // The order matters: m_db is itself a handle on the connection and must be let go before
    // removeDatabase, or Qt warns that the connection is still in use. The cleared name makes a
    // second close do nothing.
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

bool DocumentDatabase::checkIntegrity(QString *error)
{
    // SQLite's quick check reads every page of every table and index once
    // (no index-against-table comparison): a damaged file is found at
    // start-up rather than by whichever read first meets the damage.
    QSqlQuery check(m_db);
    QString failure;
    // The argument limits the report to 20 problems, which keeps the error text short for a badly
    // damaged file.
    if (!sql::run(check, QStringLiteral("PRAGMA quick_check(20)"), {}, &failure)) {
        setError(error, QStringLiteral("cannot open %1: %2").arg(filePath(), failure));
        return false;
    }
    QStringList problems;
    while (check.next())
        problems << check.value(0).toString();
    // A sound file answers with the single row "ok". Comparing the whole list also counts an empty
    // answer as damage.
    if (problems != QStringList{QStringLiteral("ok")}) {
        setError(error, QStringLiteral("%1 is damaged (quick_check: %2)")
                            .arg(filePath(), problems.isEmpty() ? QStringLiteral("no answer")
                                                                 : problems.join(QStringLiteral("; "))));
        return false;
    }
    return true;
}

bool DocumentDatabase::configure(QString *error)
{
    QSqlQuery pragma(m_db);
    if (!sql::run(pragma, QStringLiteral("PRAGMA journal_mode=WAL"), {}, error))
        return false;
    if (!pragma.next() || pragma.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
        setError(error, QStringLiteral("cannot switch %1 to write-ahead logging").arg(filePath()));
        return false;
    }
    pragma.finish();
    // A write that returned success must survive a power cut, not only the
    // end of the process: every commit is synced to the disk. This is
    // SQLite's usual default, but builds may lower it for write-ahead
    // logging (NORMAL, which can lose the last commits).
    if (!sql::run(pragma, QStringLiteral("PRAGMA synchronous=FULL"), {}, error))
        return false;
    pragma.finish();
    // Off by default in SQLite and set per connection, so it is needed at every open. Without it,
    // deleting an account would not remove its sessions through ON DELETE CASCADE.
    return sql::run(pragma, QStringLiteral("PRAGMA foreign_keys=ON"), {}, error);
}

// One transaction holds all the statements, so another process opening the same new file does not
// see half a schema.
bool DocumentDatabase::createSchema(QString *error)
{
    return sql::writeTransaction(
        m_db,
        [&] {
            for (const char *statement : kSchema) {
                QSqlQuery q(m_db);
                if (!sql::run(q, QString::fromLatin1(statement), {}, error))
                    return false;
            }
            return true;
        },
        error);
}

std::optional<DocumentSnapshot> DocumentDatabase::readDocument(const QString &path, QString *error)
{
    qint64 version = 0;
    return readVersioned(path, &version, error);
}

// An empty result means a failure; a missing document is a snapshot with exists false and version
// 0. Real versions are sequence numbers, which start at 1, so 0 cannot be mistaken for a stored
// document.
std::optional<DocumentSnapshot> DocumentDatabase::readVersioned(const QString &path, qint64 *version,
                                                                QString *error)
{
    if (!docpath::isValidDocument(path)) {
        setError(error, QStringLiteral("invalid document path: %1").arg(path));
        return std::nullopt;
    }
    if (!isOpen()) {
        setError(error, QStringLiteral("the database is not open"));
        return std::nullopt;
    }
    DocumentSnapshot snap;
    snap.path = path;
    snap.id = docpath::lastSegment(path);
    *version = 0;
    QSqlQuery q(m_db);
    if (!sql::run(q, QStringLiteral("SELECT data, version FROM documents WHERE path = ?"), {path}, error))
        return std::nullopt;
    if (q.next()) {
        std::optional<ValueMap> data = valuecodec::decode(q.value(0).toByteArray(), error);
        if (!data)
            return std::nullopt;
        snap.exists = true;
        snap.data = std::move(*data);
        *version = q.value(1).toLongLong();
    }
    return snap;
}

// Lists the direct documents only: parent must equal the path, so "courses" leaves out
// courses/c1/lessons/l1. Ids sort by bytes, which puts "l10" before "l2". One document that cannot
// be decoded fails the whole list.
std::optional<QList<DocumentSnapshot>> DocumentDatabase::listCollection(const QString &collectionPath,
                                                                      QString *error)
{
    if (!docpath::isValidCollection(collectionPath)) {
        setError(error, QStringLiteral("invalid collection path: %1").arg(collectionPath));
        return std::nullopt;
    }
    if (!isOpen()) {
        setError(error, QStringLiteral("the database is not open"));
        return std::nullopt;
    }
    QSqlQuery q(m_db);
    // The rows are read once from first to last, so the driver need not cache those already
    // passed.
    q.setForwardOnly(true);
    if (!sql::run(q, QStringLiteral("SELECT path, id, data FROM documents WHERE parent = ? ORDER BY id"),
                  {collectionPath}, error))
        return std::nullopt;
    QList<DocumentSnapshot> docs;
    while (q.next()) {
        std::optional<ValueMap> data = valuecodec::decode(q.value(2).toByteArray(), error);
        if (!data)
            return std::nullopt;
        docs.append(DocumentSnapshot{q.value(0).toString(), q.value(1).toString(), true, std::move(*data)});
    }
    return docs;
}

// Must run inside the transaction of the write it records, so that the record and the document are
// committed together or not at all.
bool DocumentDatabase::recordChange(const QString &path, qint64 *seq, QString *error)
{
    QSqlQuery q(m_db);
    if (!sql::run(q, QStringLiteral("INSERT INTO changes(path) VALUES(?)"), {path}, error))
        return false;
    *seq = q.lastInsertId().toLongLong();
    // At seq 4352, a multiple of 256, records up to 4352 - 4096 = 256 go and 257 to 4352 stay. The
    // table then grows until the next trim at 4608.
    if (*seq % kTrimEvery == 0) {
        QSqlQuery trim(m_db);
        if (!sql::run(trim, QStringLiteral("DELETE FROM changes WHERE seq <= ?"), {*seq - kChangesKept}, error))
            return false;
    }
    return true;
}

// Runs inside the transaction of write, which makes the version check and the write one step for
// other writers. It sets status only for Conflict and NotFound; other failures leave the Failed
// that write put there.
bool DocumentDatabase::applyOp(const WriteOp &op, WriteStatus *status, QString *error)
{
    if (!docpath::isValidDocument(op.path)) {
        setError(error, QStringLiteral("invalid document path: %1").arg(op.path));
        return false;
    }
    QSqlQuery q(m_db);
    if (!sql::run(q, QStringLiteral("SELECT data, version FROM documents WHERE path = ?"), {op.path}, error))
        return false;
    const bool exists = q.next();
    const QByteArray stored = exists ? q.value(0).toByteArray() : QByteArray();
    const qint64 version = exists ? q.value(1).toLongLong() : 0;
    // Ends the read before q is used again for the write; stored and version have been copied out
    // by now.
    q.finish();

    // Expecting 7 when the row has 9 is a conflict. Expecting 0 succeeds only while the document
    // does not exist, which is how a document can be created without overwriting another writer's.
    if (op.expectedVersion && *op.expectedVersion != version) {
        *status = WriteStatus::Conflict;
        setError(error, QStringLiteral("%1 changed since it was read").arg(op.path));
        return false;
    }

    QByteArray encoded;
    switch (op.kind) {
    case WriteOp::Kind::Delete: {
        // Deleting a missing document succeeds and records no change, so live queries are not told
        // of a change that did not happen.
        if (!exists)
            return true;
        // The number is not stored, as the row goes away. AUTOINCREMENT does not reuse numbers, so
        // a document created again at this path gets a higher version and an old expectedVersion
        // cannot match it.
        qint64 seq = 0;
        return recordChange(op.path, &seq, error)
            && sql::run(q, QStringLiteral("DELETE FROM documents WHERE path = ?"), {op.path}, error);
    }
    case WriteOp::Kind::Update: {
        if (!exists) {
            *status = WriteStatus::NotFound;
            setError(error, QStringLiteral("No document to update: %1").arg(op.path));
            return false;
        }
        // The merge is one level deep: a nested map in op.data goes in whole and is not combined
        // with the stored one. Fields that op.data does not name stay as they were.
        std::optional<ValueMap> merged = valuecodec::decode(stored, error);
        if (!merged)
            return false;
        for (const auto &[key, value] : op.data)
            merged->insert(key, value);
        encoded = valuecodec::encode(*merged);
        break;
    }
    case WriteOp::Kind::Set:
        encoded = valuecodec::encode(op.data);
        break;
    }

    // The change is recorded first because its sequence number is the version written into the
    // row.
    qint64 seq = 0;
    if (!recordChange(op.path, &seq, error))
        return false;
    // Replacing an existing row leaves parent and id alone, since both follow from the path, which
    // is the same.
    return sql::run(q,
                    QStringLiteral("INSERT INTO documents(path, parent, id, data, version) VALUES(?, ?, ?, ?, ?)"
                                   " ON CONFLICT(path) DO UPDATE SET data = excluded.data, version = excluded.version"),
                    {op.path, docpath::parentOf(op.path), docpath::lastSegment(op.path), encoded, seq}, error);
}

// Applies the operations in order and stops at the first that fails; the batch is committed whole
// or not at all. Each one sees the effect of those before it, so a second operation on the same
// path must not expect the version read before the batch.
DocumentDatabase::WriteStatus DocumentDatabase::write(const QList<WriteOp> &ops, QString *error)
{
    if (!isOpen()) {
        setError(error, QStringLiteral("the database is not open"));
        return WriteStatus::Failed;
    }
    // Stays Failed when the transaction itself cannot begin or commit, as no operation has set a
    // more exact status then.
    WriteStatus status = WriteStatus::Failed;
    const bool ok = sql::writeTransaction(
        m_db,
        [&] {
            for (const WriteOp &op : ops) {
                if (!applyOp(op, &status, error))
                    return false;
            }
            return true;
        },
        error);
    return ok ? WriteStatus::Committed : status;
}

bool DocumentDatabase::writeBatch(const QList<WriteOp> &ops, QString *error)
{
    return write(ops, error) == WriteStatus::Committed;
}

// Removes everything below the path, including nested collections: deleting "courses" also deletes
// courses/c1/lessons/l1. Finding nothing to delete is a success.
bool DocumentDatabase::deleteCollection(const QString &collectionPath, QString *error)
{
    if (!docpath::isValidCollection(collectionPath)) {
        setError(error, QStringLiteral("invalid collection path: %1").arg(collectionPath));
        return false;
    }
    if (!isOpen()) {
        setError(error, QStringLiteral("the database is not open"));
        return false;
    }
    // For "courses/c1/lessons" the range runs from "courses/c1/lessons/" up to
    // "courses/c1/lessons0". A sibling such as "courses/c1/lessons2/x" lies above it and is kept.
    const QString from = collectionPath + u'/';
    const QString to = subtreeEnd(collectionPath);
    return sql::writeTransaction(
        m_db,
        [&] {
            QSqlQuery q(m_db);
            if (!sql::run(q, QStringLiteral("SELECT path FROM documents WHERE path >= ? AND path < ?"), {from, to},
                          error))
                return false;
            // The paths are collected and the query finished before anything is written, so no
            // read is open on the table while its rows are deleted. Each document gets its own
            // change record, because live queries go by document path.
            QStringList paths;
            while (q.next())
                paths << q.value(0).toString();
            q.finish();
            for (const QString &path : paths) {
                qint64 seq = 0;
                if (!recordChange(path, &seq, error))
                    return false;
            }
            return sql::run(q, QStringLiteral("DELETE FROM documents WHERE path >= ? AND path < ?"), {from, to},
                            error);
        },
        error);
}

// Gives 0 when nothing has been recorded yet, which changesSince takes as "from the beginning".
// Trimming keeps the newest records, so it does not lower the result.
std::optional<qint64> DocumentDatabase::lastChangeSeq(QString *error)
{
    if (!isOpen()) {
        setError(error, QStringLiteral("the database is not open"));
        return std::nullopt;
    }
    QSqlQuery q(m_db);
    if (!sql::run(q, QStringLiteral("SELECT coalesce(max(seq), 0) FROM changes"), {}, error) || !q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

// The bound is exclusive: pass the last number already handled. Records come oldest first, and a
// path written twice appears twice. Trimmed records are gone, so a seq more than kChangesKept
// behind the newest may get an incomplete list.
std::optional<QList<ChangeRecord>> DocumentDatabase::changesSince(qint64 seq, QString *error)
{
    if (!isOpen()) {
        setError(error, QStringLiteral("the database is not open"));
        return std::nullopt;
    }
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!sql::run(q, QStringLiteral("SELECT seq, path FROM changes WHERE seq > ? ORDER BY seq"), {seq}, error))
        return std::nullopt;
    QList<ChangeRecord> out;
    while (q.next())
        out.append(ChangeRecord{q.value(0).toLongLong(), q.value(1).toString()});
    return out;
}

}  // namespace velnora
