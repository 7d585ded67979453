/*
 * Ties a token file on disk to a row in the sessions table: the file holds the token itself, the
 * row only its digest, so a sign-in is restored by hashing what the file holds and looking that
 * up. Starting and ending a session both first drop whatever the file records. A missing,
 * unreadable or malformed file counts as an empty token throughout.
 */
#include "backend/embedded/session_store.h"

#include "backend/embedded/account_store.h"
#include "backend/embedded/document_database.h"
#include "backend/embedded/secrets.h"
#include "backend/embedded/sql_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <cstdio>

namespace velnora {

namespace {

constexpr qsizetype kTokenLength = 64;

// Uppercase digits are refused too, since the digest is taken over the bytes as they stand.
bool isWellFormedToken(const QByteArray &token)
{
    if (token.size() != kTokenLength)
        return false;
    for (const char c : token) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

}  // namespace

SessionStore::SessionStore(DocumentDatabase &db, AccountStore &accounts) : m_db(db), m_accounts(accounts) {}

QString SessionStore::tokenFileName()
{
    return QStringLiteral("session.token");
}

QString SessionStore::tokenFilePath() const
{
    return QDir(m_db.directory()).filePath(tokenFileName());
}

QByteArray SessionStore::readToken() const
{
    QFile file(tokenFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // One byte more than a token is read so that an overlong one shows: 65 hex digits stay 65 and
    // are refused, while 64 digits and a newline trim to 64 and pass.
    const QByteArray token = file.read(kTokenLength + 1).trimmed();
    return isWellFormedToken(token) ? token : QByteArray();
}

bool SessionStore::writeToken(const QByteArray &token) const
{
    // Written beside the target and renamed over it, so that the file is
    // never seen half-written and never readable by others.
    const QString target = tokenFilePath();
    const QString temp = target + QStringLiteral(".tmp");
    // NewOnly refuses an existing file, so a leftover of an interrupted write has to go first.
    QFile::remove(temp);
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    // write() may only fill a buffer; the flush brings out errors while the rename can still be
    // called off.
    const bool written = file.write(token) == token.size() && file.flush();
    file.close();
    if (!written || std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

std::optional<Account> SessionStore::restore()
{
    const QByteArray token = readToken();
    if (token.isEmpty()) {
        QFile::remove(tokenFilePath());
        return std::nullopt;
    }
    QSqlDatabase db = m_db.connection();
    QSqlQuery q(db);
    QString error;
    // An error throws before the removal below, so the token file outlives it and a later restore
    // can try again.
    if (!sql::run(q, QStringLiteral("SELECT uid FROM sessions WHERE token_hash = ?"), {secrets::tokenDigest(token)},
                  &error))
        sql::fault(error);
    std::optional<Account> account;
    if (q.next())
        account = m_accounts.find(q.value(0).toString());
    if (!account)
        QFile::remove(tokenFilePath());
    return account;
}

void SessionStore::begin(const Account &account)
{
    // Must precede writeToken(): the old file is where the old token is read from, and without it
    // the old row could not be found.
    endRecorded();
    const QByteArray token = secrets::newSessionToken();
    const QByteArray digest = secrets::tokenDigest(token);
    QSqlDatabase db = m_db.connection();
    QSqlQuery q(db);
    QString error;
    if (!sql::run(q, QStringLiteral("INSERT INTO sessions(token_hash, uid, created_at) VALUES(?, ?, ?)"),
                  {digest, account.uid, QDateTime::currentSecsSinceEpoch()}, &error))
        sql::fault(error);
    // With no file to present the token again the row is useless, so it is taken back; a failure
    // to do so is ignored.
    if (!writeToken(token)) {
        QSqlQuery undo(db);
        sql::run(undo, QStringLiteral("DELETE FROM sessions WHERE token_hash = ?"), {digest}, nullptr);
    }
}

void SessionStore::end()
{
    endRecorded();
}

// The token is read before its file goes, and the file goes before the database is used, so a
// database error does not keep it on disk.
void SessionStore::endRecorded()
{
    const QByteArray token = readToken();
    QFile::remove(tokenFilePath());
    if (token.isEmpty())
        return;
    QSqlDatabase db = m_db.connection();
    QSqlQuery q(db);
    QString error;
    if (!sql::run(q, QStringLiteral("DELETE FROM sessions WHERE token_hash = ?"), {secrets::tokenDigest(token)},
                  &error))
        sql::fault(error);
}

}  // namespace velnora
