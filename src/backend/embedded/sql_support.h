#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>
#include <initializer_list>

namespace velnora::sql {

// Prepares sql on db, binds values to its placeholders in order and runs it.
// On failure returns false and describes the error in error (when given).
bool run(QSqlQuery &query, const QString &sql, std::initializer_list<QVariant> values, QString *error);

// Runs body inside BEGIN IMMEDIATE ... COMMIT, rolling back when body returns
// false or the commit fails. Taking the write lock up front makes writers in
// other processes wait for each other (up to the busy timeout) rather than
// fail half-way through.
bool writeTransaction(QSqlDatabase &db, const std::function<bool()> &body, QString *error);

// Throws the internal failure of a store whose database, or the work done
// around it, failed; error is its message.
[[noreturn]] void fault(const QString &error);

}  // namespace velnora::sql
