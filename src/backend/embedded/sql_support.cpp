/*
 * Runs prepared statements and write transactions, handing errors back as text that fault() can
 * turn into an exception.
 */
#include "backend/embedded/sql_support.h"

#include "core/failure.h"

#include <QSqlError>

namespace velnora::sql {

namespace {
void describe(const QSqlQuery &query, QString *error)
{
    if (error)
        *error = QStringLiteral("database error: ") + query.lastError().text();
}
}  // namespace

bool run(QSqlQuery &query, const QString &sql, std::initializer_list<QVariant> values, QString *error)
{
    if (!query.prepare(sql)) {
        describe(query, error);
        return false;
    }
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec()) {
        describe(query, error);
        return false;
    }
    return true;
}

// When body returns false, error is left as body set it; only BEGIN and COMMIT failures are
// described here.
bool writeTransaction(QSqlDatabase &db, const std::function<bool()> &body, QString *error)
{
    QSqlQuery query(db);
    if (!run(query, QStringLiteral("BEGIN IMMEDIATE"), {}, error))
        return false;
    query.finish();
    if (!body()) {
        QSqlQuery rollback(db);
        rollback.exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    QSqlQuery commit(db);
    // A COMMIT that fails, as when the database is busy, can leave the transaction open, and the
    // next BEGIN on this connection would then fail.
    if (!run(commit, QStringLiteral("COMMIT"), {}, error)) {
        QSqlQuery rollback(db);
        rollback.exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return true;
}

void fault(const QString &error)
{
    throw Failure::backend(errc::Internal, error);
}

}  // namespace velnora::sql
