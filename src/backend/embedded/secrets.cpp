/*
 * Wraps libsodium for password hashes, random strings, session tokens and token digests. Every
 * function calls ensureSodium() first. What hashPassword() or decoyHash() returns is text that
 * verifyPassword() can read, and an empty array from either means failure.
 */
#include "backend/embedded/secrets.h"

#include <sodium.h>

namespace velnora::secrets {

namespace {
// Wipes a temporary copy of a secret when it goes out of scope.
struct WipedBytes {
    QByteArray bytes;
    ~WipedBytes()
    {
        // data() would detach a shared array and wipe only the copy, so bytes must stay the sole
        // owner of its buffer.
        if (!bytes.isEmpty())
            sodium_memzero(bytes.data(), size_t(bytes.size()));
    }
};
}  // namespace

bool ensureSodium()
{
    // sodium_init() gives 1 when already initialised, hence >= 0. The static keeps the first
    // outcome, a failure included.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QByteArray hashPassword(const QString &password)
{
    if (!ensureSodium())
        return {};
    WipedBytes utf8{password.toUtf8()};
    QByteArray out(crypto_pwhash_STRBYTES, '\0');
    // Picks a fresh salt each time, so equal passwords give different texts; it fails when the
    // memory cannot be had.
    if (crypto_pwhash_str(out.data(), utf8.bytes.constData(), quint64(utf8.bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return {};
    // Drops the NUL padding; verifyPassword() puts one terminator back.
    out.truncate(qsizetype(qstrnlen(out.constData(), size_t(out.size()))));
    return out;
}

bool verifyPassword(const QByteArray &hash, const QString &password)
{
    // STRBYTES counts the terminator, so a text that long cannot be a valid hash.
    if (!ensureSodium() || hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    WipedBytes utf8{password.toUtf8()};
    const QByteArray terminated = hash + '\0';
    return crypto_pwhash_str_verify(terminated.constData(), utf8.bytes.constData(), quint64(utf8.bytes.size())) == 0;
}

// Uses hashPassword()'s cost settings, so verifying against it takes the same work, while the
// random digest matches practically no password.
QByteArray decoyHash()
{
    if (!ensureSodium())
        return {};
    // libsodium's text form: the algorithm, its version, the memory (KiB),
    // passes and lanes, then the salt and the digest in Base64 without
    // padding. The digest is as long as hashPassword()'s.
    constexpr size_t kDigestBytes = 32;
    const auto base64 = [](size_t bytes) {
        QByteArray raw(qsizetype(bytes), '\0');
        randombytes_buf(raw.data(), bytes);
        const int variant = sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
        // The length includes the terminator: 16 bytes need 23, and 22 characters remain after
        // truncation.
        QByteArray text(qsizetype(sodium_base64_ENCODED_LEN(bytes, variant)), '\0');
        sodium_bin2base64(text.data(), size_t(text.size()), reinterpret_cast<const unsigned char *>(raw.constData()),
                          bytes, variant);
        text.truncate(qsizetype(qstrnlen(text.constData(), size_t(text.size()))));
        return text;
    };
    return QByteArray(crypto_pwhash_argon2id_STRPREFIX) + "v=19$m="
           + QByteArray::number(quint64(crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024))
           + ",t=" + QByteArray::number(quint64(crypto_pwhash_OPSLIMIT_INTERACTIVE)) + ",p=1$"
           + base64(crypto_pwhash_SALTBYTES) + '$' + base64(kDigestBytes);
}

QString randomAlphanumeric(int length)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    ensureSodium();
    QString out;
    out.reserve(length);
    // The - 1 leaves out the literal's NUL, giving indexes 0 to 61 without modulo bias.
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(kAlphabet[randombytes_uniform(sizeof(kAlphabet) - 1)]);
    return out;
}

QByteArray newSessionToken()
{
    ensureSodium();
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    const QByteArray token = QByteArray(reinterpret_cast<const char *>(raw), sizeof raw).toHex();
    sodium_memzero(raw, sizeof raw);
    return token;
}

QByteArray tokenDigest(const QByteArray &token)
{
    ensureSodium();
    QByteArray out(crypto_generichash_BYTES, '\0');
    // No key is used, so equal tokens give equal digests, as raw bytes rather than hex.
    crypto_generichash(reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char *>(token.constData()), size_t(token.size()), nullptr, 0);
    return out;
}

}  // namespace velnora::secrets
