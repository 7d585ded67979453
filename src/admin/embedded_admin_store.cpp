/*
 * Passes reads straight to the database and joins all groups of a write, in their order, into a
 * single batch.
 */
#include "admin/embedded_admin_store.h"

namespace velnora {

std::optional<QList<DocumentSnapshot>> EmbeddedAdminStore::listCollection(const QString &collectionPath,
                                                                          QString *error)
{
    return m_db.listCollection(collectionPath, error);
}

std::optional<DocumentSnapshot> EmbeddedAdminStore::readDocument(const QString &path, QString *error)
{
    return m_db.readDocument(path, error);
}

AdminStore::WriteOutcome EmbeddedAdminStore::write(const QList<QList<WriteOp>> &groups)
{
    QList<WriteOp> ops;
    for (const QList<WriteOp> &group : groups)
        ops += group;
    WriteOutcome outcome;
    outcome.total = int(ops.size());
    outcome.ok = m_db.writeBatch(ops, &outcome.error);
    // A batch has no partial result: groups of 3 and 2 writes report 5 written, or 0 on failure.
    outcome.written = outcome.ok ? outcome.total : 0;
    return outcome;
}

}  // namespace velnora
