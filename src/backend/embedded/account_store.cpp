/*
 * Keeps accounts as rows of the accounts table, reached through the connection of a
 * DocumentDatabase that must be open and must outlive the store. Creation and sign-in both check
 * the shape of their input, look up the lower-cased address and leave the slow hash work for last.
 * Refused input leaves as a Failure through refuse, while database errors are handed to
 * sql::fault.
 */
#include "backend/embedded/account_store.h"

#include "backend/embedded/document_database.h"
#include "backend/embedded/secrets.h"
#include "backend/embedded/sql_support.h"

#include <QDateTime>
#include <QSqlQuery>

namespace velnora {

namespace {

[[noreturn]] void refuse(errc code)
{
    throw Failure::backend(code, errcText(code));
}

QString emailKey(const QString &email)
{
    return email.toLower();
}

}  // namespace

AccountStore::AccountStore(DocumentDatabase &db) : m_db(db), m_decoyHash(secrets::decoyHash()) {}

bool AccountStore::isValidEmail(const QString &email)
{
    for (const QChar c : email) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    }
    const QStringList halves = email.split(u'@');
    if (halves.size() != 2 || halves[0].isEmpty() || halves[1].isEmpty())
        return false;
    // One label is enough, so a@localhost passes, while a@x..y fails on the empty label between
    // the dots.
    const QStringList labels = halves[1].split(u'.');
    for (const QString &label : labels) {
        if (label.isEmpty())
            return false;
    }
    return true;
}

void AccountStore::checkCredentialsShape(const QString &email, const QString &password)
{
    if (!isValidEmail(email))
        refuse(errc::InvalidEmail);
    if (password.isEmpty())
        refuse(errc::MissingPassword);
}

std::optional<std::pair<QString, QByteArray>> AccountStore::findByEmail(const QString &key)
{
    QSqlDatabase db = m_db.connection();
    QSqlQuery q(db);
    QString error;
    if (!sql::run(q, QStringLiteral("SELECT uid, password_hash FROM accounts WHERE email_key = ?"), {key}, &error))
        sql::fault(error);
    if (!q.next())
        return std::nullopt;
    return std::make_pair(q.value(0).toString(), q.value(1).toByteArray());
}

Account AccountStore::create(const QString &email, const QString &password)
{
    checkCredentialsShape(email, password);
    // Counts code points, not UTF-16 units: a character outside the basic plane counts once,
    // although QString::size would count it twice.
    if (password.toUcs4().size() < kMinPasswordLength)
        throw Failure::backend(errc::WeakPassword,
                               QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters"));
    const QString key = emailKey(email);
    // An early answer that spares the hashing for a known address; the decision that counts is
    // taken again inside the write transaction.
    if (findByEmail(key))
        refuse(errc::EmailExists);

    // Hashed before the transaction starts, so that the slow work does not hold up other writers
    // of the database.
    const QByteArray hash = secrets::hashPassword(password);
    if (hash.isEmpty())
        sql::fault(QStringLiteral("password hashing failed"));

    QSqlDatabase db = m_db.connection();
    QString error;
    Account account{secrets::randomAlphanumeric(kUidLength), key};
    bool inserted = false;
    const bool ok = sql::writeTransaction(
        db,
        [&] {
            QSqlQuery q(db);
            // Another process may have taken the address since the check above.
            if (!sql::run(q, QStringLiteral("SELECT 1 FROM accounts WHERE email_key = ?"), {key}, &error))
                return false;
            // Ends the transaction without an error but leaves inserted false, which lets the code
            // below tell a taken address from a database failure.
            if (q.next())
                return true;
            q.finish();
            if (!sql::run(q,
                          QStringLiteral("INSERT INTO accounts(uid, email, email_key, password_hash, created_at)"
                                         " VALUES(?, ?, ?, ?, ?)"),
                          {account.uid, key, key, hash, QDateTime::currentSecsSinceEpoch()}, &error))
                return false;
            inserted = true;
            return true;
        },
        &error);
    if (!ok)
        sql::fault(error);
    if (!inserted)
        refuse(errc::EmailExists);
    return account;
}

Account AccountStore::verify(const QString &email, const QString &password)
{
    checkCredentialsShape(email, password);
    const QString key = emailKey(email);
    const auto found = findByEmail(key);
    if (!found) {
        // Spend the same time as for a wrong password, so that response
        // times do not tell which addresses have accounts.
        secrets::verifyPassword(m_decoyHash, password);
        refuse(errc::InvalidLoginCredentials);
    }
    if (!secrets::verifyPassword(found->second, password))
        refuse(errc::InvalidLoginCredentials);
    // The address is returned in lower case, as create stored it, whatever case was typed at
    // sign-in.
    return Account{found->first, key};
}

// An unknown uid gives an empty result, not a refusal.
std::optional<Account> AccountStore::find(const QString &uid)
{
    QSqlDatabase db = m_db.connection();
    QSqlQuery q(db);
    QString error;
    if (!sql::run(q, QStringLiteral("SELECT email FROM accounts WHERE uid = ?"), {uid}, &error))
        sql::fault(error);
    if (!q.next())
        return std::nullopt;
    return Account{uid, q.value(0).toString()};
}

}  // namespace velnora
