#pragma once

#include "backend/backend.h"

namespace velnora {

class AccountStore;
class DocumentDatabase;

// Keeps the sign-in across restarts without keeping the password: a random
// token in a file that only the user can read (next to the database), and
// in the database only the token's hash. Failures of the database throw
// Failure::backend.
class SessionStore {
public:
    SessionStore(DocumentDatabase &db, AccountStore &accounts);

    static QString tokenFileName();
    QString tokenFilePath() const;

    // The account of the session recorded in the token file, if that
    // session is still valid; a stale token file is removed.
    std::optional<Account> restore();
    // Starts a session for account, ending the one recorded before. When the
    // token file cannot be written the sign-in holds for this run only.
    void begin(const Account &account);
    // Ends the recorded session: its row and its token file.
    void end();

private:
    void endRecorded();
    QByteArray readToken() const;
    bool writeToken(const QByteArray &token) const;

    DocumentDatabase &m_db;
    AccountStore &m_accounts;
};

}  // namespace velnora
