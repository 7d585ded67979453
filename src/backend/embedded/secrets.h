#pragma once

#include <QByteArray>
#include <QString>

namespace velnora::secrets {

// Initialises libsodium once per process; false if it cannot be used.
bool ensureSodium();

// An argon2id hash of password in libsodium's self-describing text form
// (interactive limits); empty when hashing fails (out of memory).
QByteArray hashPassword(const QString &password);
// Whether password matches a hash made by hashPassword().
bool verifyPassword(const QByteArray &hash, const QString &password);
// A stand-in for a stored hash that no password matches: hashPassword()'s
// form and limits, a random salt and a random digest. Checking a password
// against it costs exactly what checking against a real one costs, and
// making it costs nothing (no hashing).
QByteArray decoyHash();

// Random text of length characters from [A-Za-z0-9].
QString randomAlphanumeric(int length);
// A fresh session token: 32 random bytes as 64 hex digits.
QByteArray newSessionToken();
// The 32-byte BLAKE2b digest under which a token is stored.
QByteArray tokenDigest(const QByteArray &token);

}  // namespace velnora::secrets
