#pragma once

#include "backend/backend.h"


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

    // The hash that a sign-in with an unknown address is checked against,
    // so that it costs as much as a wrong password for a known one: no
    // password matches it (secrets::decoyHash). The same for the store's
    // life.
    const QByteArray &decoyHash() const { return m_decoyHash; }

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
    const QByteArray m_decoyHash;
};

}  // namespace velnora
