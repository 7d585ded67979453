#pragma once

#include "admin/admin_store.h"

namespace velnora {

// The embedded store's database file, opened directly. Every write() is one
// SQL transaction: all of it or nothing.
class EmbeddedAdminStore : public AdminStore {
public:
    explicit EmbeddedAdminStore(DocumentDatabase &db) : m_db(db) {}

    std::optional<QList<DocumentSnapshot>> listCollection(const QString &collectionPath, QString *error) override;
    std::optional<DocumentSnapshot> readDocument(const QString &path, QString *error) override;
    WriteOutcome write(const QList<QList<WriteOp>> &groups) override;
    bool writesAtomically() const override { return true; }

private:
    DocumentDatabase &m_db;
};

}  // namespace velnora
