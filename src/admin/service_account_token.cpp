/*
 * Turns a service-account key into an access token in two separate steps. signedAssertion builds
 * and signs the JWT without any network use; fetch posts that text to the token service and waits
 * for the answer in a local event loop. The two share no state, so the caller carries the
 * assertion from one to the other and must use the key's tokenUri for both. Failures come back as
 * an empty optional with a message.
 */
#include "admin/service_account_token.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace velnora {

const QString ServiceAccountToken::kDatastoreScope = QStringLiteral("https://www.googleapis.com/auth/datastore");

namespace {

constexpr qint64 kLifetimeSeconds = 3600;

// JWT segments use the URL alphabet without padding: the byte 0xFF is "/w==" in plain base64 and
// "_w" here.
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray compactJson(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// These deleters let signRs256 return early at any step without leaking an OpenSSL object.
struct PkeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct BioFree {
    void operator()(BIO *b) const { BIO_free(b); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};

std::optional<QByteArray> signRs256(const QByteArray &pem, const QByteArray &data, QString *error)
{
    const auto fail = [error](const QString &m) {
        if (error)
            *error = m;
        return std::nullopt;
    };
    // The BIO reads straight from pem's buffer without copying it, so pem must stay unchanged
    // while bio lives.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return fail(QStringLiteral("out of memory"));
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    // An elliptic-curve key would load as well, but its signature would not match the RS256 named
    // in the JWT header.
    if (!pkey || EVP_PKEY_get_base_id(pkey.get()) != EVP_PKEY_RSA)
        return fail(QStringLiteral("its \"private_key\" is not an RSA private key in PEM form"));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    size_t length = 0;
    // With no output buffer, EVP_DigestSign gives just the largest signature size, 256 bytes for a
    // 2048-bit key.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) != 1
        || EVP_DigestSign(ctx.get(), nullptr, &length,
                          reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size())) != 1)
        return fail(QStringLiteral("its \"private_key\" cannot sign"));
    QByteArray signature(qsizetype(length), '\0');
    // length goes in as the buffer's size and comes back as the bytes written, hence the truncate
    // after it.
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size())) != 1)
        return fail(QStringLiteral("its \"private_key\" cannot sign"));
    signature.truncate(qsizetype(length));
    return signature;
}

}  // namespace

std::optional<QByteArray> ServiceAccountToken::signedAssertion(const ServiceAccountKey &key, const QString &scope,
                                                                qint64 nowSeconds, QString *error)
{
    QJsonObject header{{QStringLiteral("alg"), QStringLiteral("RS256")}, {QStringLiteral("typ"), QStringLiteral("JWT")}};
    if (!key.privateKeyId.isEmpty())
        header.insert(QStringLiteral("kid"), key.privateKeyId);
    // The audience is the key's own token address, so the service there can tell the assertion is
    // meant for it. Issued at 1700000000, it expires at 1700003600.
    const QJsonObject claims{
        {QStringLiteral("iss"), key.clientEmail},
        {QStringLiteral("scope"), scope},
        {QStringLiteral("aud"), key.tokenUri},
        {QStringLiteral("iat"), nowSeconds},
        {QStringLiteral("exp"), nowSeconds + kLifetimeSeconds},
    };
    // The signature covers these exact bytes, dot included; the same text is sent, so the JSON is
    // not serialised a second time.
    const QByteArray signingInput = base64Url(compactJson(header)) + '.' + base64Url(compactJson(claims));
    const auto signature = signRs256(key.privateKeyPem, signingInput, error);
    if (!signature)
        return std::nullopt;
    return signingInput + '.' + base64Url(*signature);
}

std::optional<QString> ServiceAccountToken::fetch(const QUrl &tokenUri, const QByteArray &assertion, QString *error,
                                                  int timeoutMs)
{
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("urn:ietf:params:oauth:grant-type:jwt-bearer"));
    form.addQueryItem(QStringLiteral("assertion"), QString::fromLatin1(assertion));
    QNetworkRequest request(tokenUri);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // A redirect is not followed, so the signed assertion is not passed on to another address; a
    // 302 ends as "answered HTTP 302" unless its body names an error.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutMs);

    QNetworkAccessManager network;
    // Declared after network so that it is destroyed first; otherwise the manager would delete the
    // reply as its child and this pointer would delete it again.
    std::unique_ptr<QNetworkReply> reply(network.post(request, form.toString(QUrl::FullyEncoded).toLatin1()));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The finished signal of a reply that is already done will not come again, and the loop would
    // wait for it forever.
    if (!reply->isFinished())
        loop.exec();

    // Without any HTTP answer the attribute is empty and status becomes 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A body that is not a JSON object gives an empty object, so the lookups below find nothing
    // and the status decides the message.
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    const QString where = tokenUri.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    const auto fail = [error](const QString &m) {
        if (error)
            *error = m;
        return std::nullopt;
    };
    if (status == 200) {
        const QString token = answer.value(QStringLiteral("access_token")).toString();
        if (token.isEmpty())
            return fail(QStringLiteral("the token service %1 sent no access token").arg(where));
        return token;
    }
    // Comes before the test of reply->error(), because Qt reports HTTP 4xx and 5xx as errors too.
    // A 400 with "invalid_grant" thus shows the service's own words, while a 502 with an HTML page
    // falls to the last line.
    if (answer.contains(QStringLiteral("error"))) {
        return fail(QStringLiteral("the token service %1 refused the key: %2: %3")
                        .arg(where, answer.value(QStringLiteral("error")).toString(),
                             answer.value(QStringLiteral("error_description")).toString()));
    }
    if (reply->error() != QNetworkReply::NoError && status == 0)
        return fail(QStringLiteral("the token service %1 cannot be reached: %2").arg(where, reply->errorString()));
    return fail(QStringLiteral("the token service %1 answered HTTP %2").arg(where).arg(status));
}

}  // namespace velnora
