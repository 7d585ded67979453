#pragma once

#include "backend/backend.h"

#include <future>

namespace velnora {

class DocumentDatabase;

// E-mail and password accounts in the embedded store's database. Answers
// and refusals follow the hosted account service: a refusal throws
// Failure::backend with the service's code (EMAIL_EXISTS, WEAK_PASSWORD,
// INVALID_EMAIL, MISSING_PASSWORD, INVALID_LOGIN_CREDENTIALS). Passwords are
// kept only as argon2id hashes; hashing is slow on purpose, so this class
// belongs on a worker thread.
class AccountStore {
public:
    explicit AccountStore(DocumentDatabase &db);

    // Creates an account; e-mail addresses are unique regardless of case.
    Account create(const QString &email, const QString &password);
    // The account with these credentials. An unknown address and a wrong
    // password get the same refusal.
    Account verify(const QString &email, const QString &password);
    // The account with this user id, if any.
    std::optional<Account> find(const QString &uid);

    // Starts making the decoy hash that a sign-in with an unknown address is
    // checked against, so that it costs as much as a wrong password for a
    // known one, the first time too. The store calls this when it opens the
    // database without a kept session, or once that session turns out stale
    // or ends (see SessionStore); the hash is made on a thread of its own,
    // at the lowest priority, so that neither opening nor the rest of the
    // app's start-up waits the tenth of a second or more that argon2id takes.
    void prepare();
    // The decoy hash; waits until it is made (empty before prepare()).
    QByteArray decoyHash() const;
    // Whether prepare() has started the decoy hash.
    bool decoyUnderWay() const { return m_decoyHash.valid(); }

    // One '@', a non-empty local part, a domain of non-empty dot-separated
    // labels, and no blanks anywhere.
    static bool isValidEmail(const QString &email);
    // The length of user ids, as the hosted service makes them.
    static constexpr int kUidLength = 28;
    static constexpr int kMinPasswordLength = 6;

private:
    std::optional<std::pair<QString, QByteArray>> findByEmail(const QString &emailKey);
    void checkCredentialsShape(const QString &email, const QString &password);

    DocumentDatabase &m_db;
    std::shared_future<QByteArray> m_decoyHash;
};

}  // namespace velnora
