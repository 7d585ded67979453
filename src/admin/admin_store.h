#pragma once

#include "backend/backend.h"
#include "backend/embedded/document_database.h"

#include <QList>
#include <QString>

#include <optional>

namespace velnora {

// What velnora-admin does with a document store, whichever it is: the
// embedded store's database file or a hosted project. Used from the main
// thread only; every call waits for its answer.
class AdminStore {
public:
    // The outcome of write(): how many of the writes are in the store.
    struct WriteOutcome {
        bool ok = false;
        QString error;
        int written = 0;  // writes known to be applied (all of them when ok)
        int total = 0;
        bool outcomeUnknown = false;  // the failed write may have been applied all the same
    };

    virtual ~AdminStore() = default;

    // The documents directly in a collection, sorted by id.
    virtual std::optional<QList<DocumentSnapshot>> listCollection(const QString &collectionPath,
                                                                  QString *error) = 0;
    // One document; a snapshot with exists == false when it is missing.
    virtual std::optional<DocumentSnapshot> readDocument(const QString &path, QString *error) = 0;

    // Applies the groups of writes in order. A group is a set of writes that
    // belong together (a course with its lessons); a store that cannot apply
    // everything at once keeps a group together where it can.
    virtual WriteOutcome write(const QList<QList<WriteOp>> &groups) = 0;

    // Whether write() applies everything or nothing.
    virtual bool writesAtomically() const = 0;
};

}  // namespace velnora
