#pragma once

#include "backend/backend.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <optional>

namespace velnora::firebase {

// The last snapshot of a watched query (or of a watched document): its
// documents as the store sent them (serialised google.firestore.v1.Document,
// in the query's order, update times included) and the token that resumes
// the watch from there.
struct CachedQuery {
    QByteArray resumeToken;
    QList<QByteArray> documents;
    friend bool operator==(const CachedQuery &, const CachedQuery &) = default;
};

// The documents last seen from the document store by the signed-in
// account, for the one-time read when the store cannot be reached, and the
// last snapshot of each watched query, which a new watch shows before the
// store answers and resumes from. Kept in
// memory and in one file per project and account under directory (file
// names are hashes, so no outside text becomes part of a path), written a
// moment after each change by a background thread. One account never sees
// another's documents: switching accounts drops the memory, and signing out
// deletes the account's file.
//
// Used on the thread that owns it.
class DocumentCache : public QObject {
    Q_OBJECT
public:
    // How long changes gather before the file is written.
    static constexpr int kSaveDelayMs = 300;

    DocumentCache(QString directory, QString projectId, QObject *parent = nullptr);
    // Writes what is still unsaved and waits for the disk work to end.
    ~DocumentCache() override;

    // The account whose documents are kept; empty when none is.
    const QString &account() const { return m_uid; }
    // Switches to uid's documents (empty: keeps none), loading its file in
    // the background.
    void setAccount(const QString &uid);
    // Forgets the current account's documents, in memory and on disk.
    void clearAccount();

    // Records what uid saw; ignored when uid is not the current account.
    void put(const QString &uid, const DocumentSnapshot &snapshot);
    // Applies an update of top-level fields that uid made; a document not
    // kept whole here is forgotten instead.
    void merge(const QString &uid, const QString &path, const ValueMap &fields);
    // Forgets one document of uid's (seen leaving a query, state unknown).
    void forget(const QString &uid, const QString &path);
    // Records the last snapshot uid saw of the query named key.
    void putQuery(const QString &uid, const QString &key, const CachedQuery &query);

    // The kept snapshot of path, once the account's file has been read; none
    // when nothing is kept. Completes on this object's thread.
    QFuture<std::optional<DocumentSnapshot>> lookup(const QString &path);
    // The kept snapshot of the query named key, as lookup().
    QFuture<std::optional<CachedQuery>> lookupQuery(const QString &key);

    // Where uid's documents of projectId are kept.
    static QString fileFor(const QString &directory, const QString &projectId, const QString &uid);
    // Blocks until the disk work queued so far is done (tests, shutdown).
    void waitForDisk();

private:
    using Documents = QHash<QString, DocumentSnapshot>;
    using Queries = QHash<QString, CachedQuery>;
    struct Lookup;
    struct QueryLookup;

    void scheduleSave();
    void save();
    void loaded(quint64 generation, const Documents &documents, const Queries &queries);
    void answerLookups();

    QString m_directory;
    QString m_projectId;
    QString m_uid;
    quint64 m_generation = 0;
    bool m_loaded = true;
    Documents m_documents;
    // Paths changed since the switch, which the file's older copy must not
    // overwrite when it arrives.
    QSet<QString> m_touched;
    std::vector<std::shared_ptr<Lookup>> m_lookups;
    Queries m_queries;
    QSet<QString> m_touchedQueries;
    std::vector<std::shared_ptr<QueryLookup>> m_queryLookups;
    QTimer m_saveTimer;
    QThreadPool m_disk;
};

}  // namespace velnora::firebase
