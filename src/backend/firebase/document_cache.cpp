/*
 * Keeps one account's documents and query results in memory and mirrors them to a file per
 * account. Changing the account starts a read on the disk thread, and its result comes back to the
 * cache's own thread through loaded(); until then lookups wait and changes are recorded as
 * touched, so that the file's older copies do not replace them. Changes start a delayed save that
 * hands copies to the disk thread. The generation number marks which account a finished read
 * belongs to.
 */
#include "backend/firebase/document_cache.h"

#include "backend/firebase/firestore_value_codec.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QSaveFile>

#include <tuple>
#include <utility>

namespace velnora::firebase {

namespace {

// The file: this tag, then one encoded value
// {documents: {<path>: {exists: bool, data: map}},
//  queries: {<key>: {token: base64 text, docs: [base64 text]}}}.
const QByteArray kFileTag = QByteArrayLiteral("velnora-document-cache-1\n");
const QString kDocuments = QStringLiteral("documents");
const QString kExists = QStringLiteral("exists");
const QString kData = QStringLiteral("data");
const QString kQueries = QStringLiteral("queries");
const QString kToken = QStringLiteral("token");
const QString kDocs = QStringLiteral("docs");

using Documents = QHash<QString, DocumentSnapshot>;
using Queries = QHash<QString, CachedQuery>;

// Resume tokens and query documents are raw bytes, and protobuf text has to be valid UTF-8, so
// they are stored as base64. The path and id of a document are not stored apart from its key.
QByteArray encode(const Documents &documents, const Queries &queries)
{
    ValueMap all;
    for (auto it = documents.cbegin(); it != documents.cend(); ++it)
        all.insert(it.key(), ValueMap{{kExists, it->exists}, {kData, it->data}});
    ValueMap kept;
    for (auto it = queries.cbegin(); it != queries.cend(); ++it) {
        ValueList docs;
        for (const QByteArray &doc : it->documents)
            docs.append(QString::fromLatin1(doc.toBase64()));
        kept.insert(it.key(), ValueMap{{kToken, QString::fromLatin1(it->resumeToken.toBase64())}, {kDocs, docs}});
    }
    const std::string bytes = toProtoValue(ValueMap{{kDocuments, all}, {kQueries, kept}}).SerializeAsString();
    return kFileTag + QByteArray::fromStdString(bytes);
}

// Empty when the file is missing or not one of ours.
std::pair<Documents, Queries> decode(const QByteArray &file)
{
    Documents documents;
    Queries queries;
    // The tag is checked before any parsing, so a file in another format reads as an empty cache.
    if (!file.startsWith(kFileTag))
        return {};
    google::firestore::v1::Value value;
    const QByteArray body = file.mid(kFileTag.size());
    if (!value.ParseFromArray(body.constData(), int(body.size())))
        return {};
    const Value decoded = fromProtoValue(value);
    if (!decoded.isMap())
        return {};
    const Value all = decoded.toMap().value(kDocuments);
    if (all.isMap()) {
        for (const auto &[path, entry] : all.toMap()) {
            // A malformed entry is skipped by itself and the rest of the file is still used.
            if (!entry.isMap())
                continue;
            DocumentSnapshot snapshot;
            snapshot.path = path;
            // The id is the last segment of the path: "users/u1" gives "u1".
            snapshot.id = path.section(u'/', -1);
            snapshot.exists = entry.toMap().value(kExists).toBool();
            snapshot.data = entry.toMap().value(kData).toMap();
            documents.insert(path, snapshot);
        }
    }
    const Value kept = decoded.toMap().value(kQueries);
    if (kept.isMap()) {
        for (const auto &[key, entry] : kept.toMap()) {
            if (!entry.isMap())
                continue;
            CachedQuery query;
            query.resumeToken = QByteArray::fromBase64(entry.toMap().value(kToken).toString().toLatin1());
            for (const Value &doc : entry.toMap().value(kDocs).toList())
                query.documents.append(QByteArray::fromBase64(doc.toString().toLatin1()));
            queries.insert(key, query);
        }
    }
    return {documents, queries};
}

void writeFile(const QString &directory, const QString &file, const QByteArray &bytes)
{
    // The directory is the owner's alone, so the files in it are too.
    if (QDir().mkpath(directory))
        QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves the previous file as it was. The permissions are set before any bytes go in.
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly) && out.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        && out.write(bytes) == bytes.size())
        out.commit();
    else
        out.cancelWriting();
}

}  // namespace

// A document lookup waiting for its answer; answerLookups() finishes the promise once and drops
// the record.
struct DocumentCache::Lookup {
    QString path;
    std::shared_ptr<QPromise<std::optional<DocumentSnapshot>>> promise;
};

struct DocumentCache::QueryLookup {
    QString key;
    std::shared_ptr<QPromise<std::optional<CachedQuery>>> promise;
};

DocumentCache::DocumentCache(QString directory, QString projectId, QObject *parent)
    : QObject(parent), m_directory(std::move(directory)), m_projectId(std::move(projectId))
{
    // One thread, so disk jobs run in the order queued.
    m_disk.setMaxThreadCount(1);
    // Single-shot, so the changes made during one delay go out in one save.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &DocumentCache::save);
}

// The order matters: a pending save is queued first, then the disk jobs are waited for because the
// reading job uses this object. Lookups still open are answered last from what is in memory, as a
// read that has just finished can no longer deliver its result; otherwise their futures would not
// finish.
DocumentCache::~DocumentCache()
{
    if (m_saveTimer.isActive()) {
        m_saveTimer.stop();
        save();
    }
    waitForDisk();
    m_loaded = true;
    answerLookups();
}

// The zero byte keeps the two parts apart: without it project "ab" with user "c" and project "a"
// with user "bc" would share a file. Hashing also gives a valid file name whatever characters the
// ids contain.
QString DocumentCache::fileFor(const QString &directory, const QString &projectId, const QString &uid)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(projectId.toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(uid.toUtf8());
    return directory + u'/' + QString::fromLatin1(hash.result().toHex()) + QStringLiteral(".cache");
}

void DocumentCache::waitForDisk()
{
    m_disk.waitForDone();
}

// Returning to an account reads what was saved on leaving it, because that save was queued on the
// same single disk thread before the read.
void DocumentCache::setAccount(const QString &uid)
{
    if (uid == m_uid)
        return;
    // Must happen while m_uid still names the old account, since save() derives the file from it
    // and copies the maps cleared below.
    if (m_saveTimer.isActive()) {
        m_saveTimer.stop();
        save();
    }
    m_uid = uid;
    ++m_generation;
    m_documents.clear();
    m_touched.clear();
    m_queries.clear();
    m_touchedQueries.clear();
    // With nobody signed in there is no file to wait for, so lookups are answered at once with
    // nothing.
    if (uid.isEmpty()) {
        m_loaded = true;
        answerLookups();
        return;
    }
    m_loaded = false;
    const QString file = fileFor(m_directory, m_projectId, uid);
    const quint64 generation = m_generation;
    m_disk.start([this, file, generation] {
        QFile in(file);
        const std::pair<Documents, Queries> kept =
            in.open(QIODevice::ReadOnly) ? decode(in.readAll()) : std::pair<Documents, Queries>();
        // The cache waits for its disk jobs before it goes, so it is alive here.
        QMetaObject::invokeMethod(
            this, [this, generation, kept] { loaded(generation, kept.first, kept.second); }, Qt::QueuedConnection);
    });
}

// Forgets the account in memory and on disk, where setAccount() would save it first.
void DocumentCache::clearAccount()
{
    if (m_uid.isEmpty())
        return;
    const QString file = fileFor(m_directory, m_projectId, m_uid);
    // Stopped without saving, as a later save would bring the file back.
    m_saveTimer.stop();
    m_uid.clear();
    // Makes loaded() ignore a read of this account that is still under way.
    ++m_generation;
    m_documents.clear();
    m_touched.clear();
    m_queries.clear();
    m_touchedQueries.clear();
    m_loaded = true;
    answerLookups();
    // Queued rather than done here, so that it follows any save already waiting, which would
    // otherwise create the file again after its removal.
    m_disk.start([file] { QFile::remove(file); });
}

void DocumentCache::loaded(quint64 generation, const Documents &documents, const Queries &queries)
{
    // The account has changed since this read began, so its contents belong to another one or to a
    // cleared cache.
    if (generation != m_generation)
        return;
    for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
        // Touched covers forgotten paths as well as changed ones; testing m_documents alone would
        // let the file bring a forgotten document back.
        if (!m_touched.contains(it.key()))
            m_documents.insert(it.key(), it.value());
    }
    for (auto it = queries.cbegin(); it != queries.cend(); ++it) {
        if (!m_touchedQueries.contains(it.key()))
            m_queries.insert(it.key(), it.value());
    }
    m_loaded = true;
    answerLookups();
}

// The caller names the account its data came from, so an answer that arrives after a switch is
// dropped and not filed under the new account.
void DocumentCache::put(const QString &uid, const DocumentSnapshot &snapshot)
{
    if (uid.isEmpty() || uid != m_uid)
        return;
    auto it = m_documents.find(snapshot.path);
    // An unchanged snapshot causes no disk write.
    if (it != m_documents.end() && *it == snapshot)
        return;
    m_documents.insert(snapshot.path, snapshot);
    m_touched.insert(snapshot.path);
    scheduleSave();
}

// Replaces top-level fields: {a: 1, b: 2} merged with {b: 3} becomes {a: 1, b: 3}. If the document
// is not in memory, or is known not to exist, the fields alone cannot make a complete one, so the
// path is forgotten instead. Before the file is read this also discards the file's copy, which
// would lack the change.
void DocumentCache::merge(const QString &uid, const QString &path, const ValueMap &fields)
{
    if (uid.isEmpty() || uid != m_uid)
        return;
    const auto it = m_documents.constFind(path);
    if (it == m_documents.cend() || !it->exists)
        return forget(uid, path);
    // Changed in a copy, so that put() can still compare it with the stored one and skip a merge
    // that changes nothing.
    DocumentSnapshot updated = *it;
    for (const auto &[key, value] : fields)
        updated.data.insert(key, value);
    put(uid, updated);
}

void DocumentCache::forget(const QString &uid, const QString &path)
{
    if (uid.isEmpty() || uid != m_uid)
        return;
    m_touched.insert(path);
    // Before the file has been read, the file's copy has to go as well.
    if (m_documents.remove(path) || !m_loaded)
        scheduleSave();
}

// Follows the same rules as put(), with its own set of touched keys.
void DocumentCache::putQuery(const QString &uid, const QString &key, const CachedQuery &query)
{
    if (uid.isEmpty() || uid != m_uid)
        return;
    auto it = m_queries.find(key);
    if (it != m_queries.end() && *it == query)
        return;
    m_queries.insert(key, query);
    m_touchedQueries.insert(key);
    scheduleSave();
}

QFuture<std::optional<CachedQuery>> DocumentCache::lookupQuery(const QString &key)
{
    auto lookup = std::make_shared<QueryLookup>();
    lookup->key = key;
    lookup->promise = std::make_shared<QPromise<std::optional<CachedQuery>>>();
    lookup->promise->start();
    // Taken before the record is moved into the list, after which the local pointer is empty.
    QFuture<std::optional<CachedQuery>> future = lookup->promise->future();
    m_queryLookups.push_back(std::move(lookup));
    if (m_loaded)
        answerLookups();
    return future;
}

// Once the file is loaded the returned future is already finished. Before that it waits for
// loaded(), even for a path that put() has stored meanwhile.
QFuture<std::optional<DocumentSnapshot>> DocumentCache::lookup(const QString &path)
{
    auto lookup = std::make_shared<Lookup>();
    lookup->path = path;
    lookup->promise = std::make_shared<QPromise<std::optional<DocumentSnapshot>>>();
    lookup->promise->start();
    QFuture<std::optional<DocumentSnapshot>> future = lookup->promise->future();
    m_lookups.push_back(std::move(lookup));
    if (m_loaded)
        answerLookups();
    return future;
}

void DocumentCache::answerLookups()
{
    if (!m_loaded)
        return;
    // The list is taken out before any promise is finished, so a continuation that calls lookup()
    // again adds to a fresh list and not to the one being walked.
    const auto lookups = std::exchange(m_lookups, {});
    for (const std::shared_ptr<Lookup> &lookup : lookups) {
        const auto it = m_documents.constFind(lookup->path);
        // No value means that nothing is known of the document; a snapshot whose exists is false
        // means that it is known to be missing.
        lookup->promise->addResult(it == m_documents.cend() ? std::nullopt : std::optional(*it));
        lookup->promise->finish();
    }
    const auto queryLookups = std::exchange(m_queryLookups, {});
    for (const std::shared_ptr<QueryLookup> &lookup : queryLookups) {
        const auto it = m_queries.constFind(lookup->key);
        lookup->promise->addResult(it == m_queries.cend() ? std::nullopt : std::optional(*it));
        lookup->promise->finish();
    }
}

// A running timer is not restarted, so a steady stream of changes cannot keep putting the save
// off.
void DocumentCache::scheduleSave()
{
    if (!m_saveTimer.isActive())
        m_saveTimer.start();
}

// The job gets copies of the maps and sets, so the disk thread does not touch members that this
// thread may change meanwhile. Qt's containers share their data until one side is modified, which
// keeps the copies cheap.
void DocumentCache::save()
{
    if (m_uid.isEmpty())
        return;
    const QString file = fileFor(m_directory, m_projectId, m_uid);
    // Before the file has been read, what it holds is kept beneath the
    // changes made since.
    const bool overlay = !m_loaded;
    m_disk.start([directory = m_directory, file, documents = m_documents, queries = m_queries, overlay,
                  touched = m_touched, touchedQueries = m_touchedQueries] {
        Documents merged = documents;
        Queries mergedQueries = queries;
        // Suppose the file holds a, b and c, and before it was loaded a was changed and b
        // forgotten. Removing the touched paths leaves c, and inserting the documents in memory
        // adds the new a, so a and c are written. Without this step the save would lose c.
        if (overlay) {
            QFile in(file);
            std::tie(merged, mergedQueries) = in.open(QIODevice::ReadOnly) ? decode(in.readAll())
                                                                           : std::pair<Documents, Queries>();
            for (const QString &path : touched)
                merged.remove(path);
            merged.insert(documents);
            for (const QString &key : touchedQueries)
                mergedQueries.remove(key);
            mergedQueries.insert(queries);
        }
        writeFile(directory, file, encode(merged, mergedQueries));
    });
}

}  // namespace velnora::firebase
