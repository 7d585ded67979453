#include "backend/firebase/identity_toolkit_client.h"

#include <QJsonDocument>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <memory>

namespace velnora::firebase {

namespace {

// The claims of a JWT, read without checking its signature: it comes
// straight from the service and is only used for the e-mail address.
QJsonObject jwtClaims(const QString &token)
{
    const QList<QStringView> parts = QStringView(token).split(u'.');
    if (parts.size() != 3)
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (!decoded)
        return {};
    return QJsonDocument::fromJson(*decoded).object();
}

// The longest token lifetime taken from an answer: a day. The service's ID
// tokens live an hour; a longer claim only makes the session refresh its
// token earlier than asked, and any claim then fits a deadline timer.
constexpr qint64 kMaxLifetimeSeconds = 24 * 60 * 60;

// A token lifetime in seconds, which the service may send as a number or as
// text; at most kMaxLifetimeSeconds. A number is cut to whole seconds; one
// beyond the range of qint64 must not be converted.
qint64 seconds(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::isnan(d) || d <= 0)
            return 0;
        return d >= double(kMaxLifetimeSeconds) ? kMaxLifetimeSeconds : qint64(d);
    }
    return std::min(value.toString().toLongLong(), kMaxLifetimeSeconds);
}

QString withoutKey(QString text, const QString &apiKey)
{
    if (!apiKey.isEmpty())
        text.replace(apiKey, QStringLiteral("<api key>"));
    return text;
}

Failure serviceFailure(const QJsonObject &error, const QString &apiKey)
{
    // The code is the first word of the message, when it is one:
    // "EMAIL_EXISTS", "WEAK_PASSWORD : Password should be at least 6
    // characters". Otherwise (a message in prose) the status names it.
    static const QRegularExpression codeWord(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    const QString message = withoutKey(error.value(QStringLiteral("message")).toString().trimmed(), apiKey);
    QString code = message.section(u' ', 0, 0);
    if (!codeWord.match(code).hasMatch())
        code = error.value(QStringLiteral("status")).toString();
    if (!codeWord.match(code).hasMatch())
        code = errcText(errc::Unknown);
    return Failure::backend(code, message.isEmpty() ? code : message);
}

// The JSON object of a successful answer into *answer, or the failure that
// the reply stands for: the service's refusal, or an answer that is not the
// service's.
std::optional<Failure> readAnswer(int httpStatus, const QByteArray &body, const QString &apiKey, QJsonObject *answer)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    const QJsonObject object = document.object();
    const QJsonObject serviceError = object.value(QStringLiteral("error")).toObject();
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        if (httpStatus >= 200 && httpStatus < 300) {
            *answer = object;
            return std::nullopt;
        }
        if (!serviceError.isEmpty())
            return serviceFailure(serviceError, apiKey);
    }
    return Failure::backend(errc::NetworkError,
                            QStringLiteral("NETWORK_ERROR : the account service gave an unexpected answer (HTTP %1).")
                                .arg(httpStatus));
}

}  // namespace

IdentityToolkitClient::IdentityToolkitClient(FirebaseEndpoints endpoints, QObject *parent)
    : QObject(parent), m_endpoints(std::move(endpoints)), m_network(new QNetworkAccessManager(this))
{
}

// The network manager is a child: going with it, running replies are
// aborted, and their callbacks are dropped since this object was their
// context.
IdentityToolkitClient::~IdentityToolkitClient() = default;

void IdentityToolkitClient::signUp(const QString &email, const QString &password, Done done)
{
    passwordCall(QStringLiteral("accounts:signUp"), email, password, std::move(done));
}

void IdentityToolkitClient::signInWithPassword(const QString &email, const QString &password, Done done)
{
    passwordCall(QStringLiteral("accounts:signInWithPassword"), email, password, std::move(done));
}

void IdentityToolkitClient::passwordCall(const QString &method, const QString &email, const QString &password,
                                         Done done)
{
    const QJsonObject body{
        {QStringLiteral("email"), email},
        {QStringLiteral("password"), password},
        {QStringLiteral("returnSecureToken"), true},
    };
    const QUrl url(m_endpoints.identityToolkit.toString() + method);
    post(url, "application/json", QJsonDocument(body).toJson(QJsonDocument::Compact),
         [email, apiKey = m_endpoints.apiKey](int httpStatus, const QByteArray &reply) {
             return parsePasswordReply(httpStatus, reply, email, apiKey);
         },
         std::move(done));
}

void IdentityToolkitClient::refresh(const QString &refreshToken, Done done)
{
    const QByteArray body = "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(refreshToken);
    const QUrl url(m_endpoints.secureToken.toString() + QStringLiteral("token"));
    post(url, "application/x-www-form-urlencoded", body,
         [apiKey = m_endpoints.apiKey](int httpStatus, const QByteArray &reply) {
             return parseRefreshReply(httpStatus, reply, apiKey);
         },
         std::move(done));
}

GrantResult IdentityToolkitClient::parsePasswordReply(int httpStatus, const QByteArray &body, const QString &email,
                                                      const QString &apiKey)
{
    GrantResult result;
    QJsonObject answer;
    result.failure = readAnswer(httpStatus, body, apiKey, &answer);
    if (result.failure)
        return result;
    TokenGrant &grant = result.grant;
    grant.uid = answer.value(QStringLiteral("localId")).toString();
    grant.email = answer.value(QStringLiteral("email")).toString(email);
    grant.idToken = answer.value(QStringLiteral("idToken")).toString();
    grant.refreshToken = answer.value(QStringLiteral("refreshToken")).toString();
    grant.expiresInSeconds = seconds(answer.value(QStringLiteral("expiresIn")));
    if (grant.uid.isEmpty() || grant.idToken.isEmpty() || grant.refreshToken.isEmpty() || grant.expiresInSeconds <= 0)
        result.failure = Failure::backend(errc::NetworkError,
                                          QStringLiteral("NETWORK_ERROR : the account service's answer "
                                                         "lacks the account or its tokens."));
    return result;
}

GrantResult IdentityToolkitClient::parseRefreshReply(int httpStatus, const QByteArray &body, const QString &apiKey)
{
    GrantResult result;
    QJsonObject answer;
    result.failure = readAnswer(httpStatus, body, apiKey, &answer);
    if (result.failure)
        return result;
    TokenGrant &grant = result.grant;
    grant.uid = answer.value(QStringLiteral("user_id")).toString();
    grant.idToken = answer.value(QStringLiteral("id_token")).toString();
    grant.refreshToken = answer.value(QStringLiteral("refresh_token")).toString();
    grant.expiresInSeconds = seconds(answer.value(QStringLiteral("expires_in")));
    grant.email = jwtClaims(grant.idToken).value(QStringLiteral("email")).toString();
    if (grant.uid.isEmpty() || grant.idToken.isEmpty() || grant.refreshToken.isEmpty() || grant.expiresInSeconds <= 0)
        result.failure = Failure::backend(errc::NetworkError,
                                          QStringLiteral("NETWORK_ERROR : the secure-token service's "
                                                         "answer lacks the account or its tokens."));
    return result;
}

void IdentityToolkitClient::post(const QUrl &url, const QByteArray &contentType, const QByteArray &body,
                                 ParseReply parse, Done done)
{
    QUrl target = url;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), m_endpoints.apiKey);
    target.setQuery(query);

    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setTransferTimeout(int(m_timeout.count()));
    // A redirect would carry the key to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply *reply = m_network->post(request, body);
    // The account service's answers are a few kilobytes; a reply announced or
    // grown past kMaxReplyBytes is not one of them: it is cut off as soon as
    // that shows, and never parsed.
    auto tooLarge = std::make_shared<bool>(false);
    const auto cutOff = [reply, tooLarge] {
        *tooLarge = true;
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cutOff] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxReplyBytes)
            cutOff();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [cutOff](qint64 received, qint64 total) {
        if (received > kMaxReplyBytes || total > kMaxReplyBytes)
            cutOff();
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, tooLarge, parse = std::move(parse), done = std::move(done)] {
                reply->deleteLater();
                const QByteArray answer = *tooLarge ? QByteArray() : reply->read(kMaxReplyBytes + 1);
                if (*tooLarge || answer.size() > kMaxReplyBytes) {
                    GrantResult result;
                    result.failure = Failure::backend(
                        errc::NetworkError, errcText(errc::NetworkError)
                                                + QStringLiteral(" : the account service's answer was too large."));
                    done(result);
                    return;
                }
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                const int error = reply->error();
                // Codes below 200 are faults of the connection itself
                // (including time-outs, TLS and proxies); the others come
                // with an HTTP answer.
                if (!status.isValid() || (error > QNetworkReply::NoError && error < 200)) {
                    GrantResult result;
                    result.failure = networkFailure(reply);
                    done(result);
                    return;
                }
                done(parse(status.toInt(), answer));
            });
}

Failure IdentityToolkitClient::networkFailure(QNetworkReply *reply) const
{
    QString what;
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        what = QStringLiteral("the account service refused the connection.");
        break;
    case QNetworkReply::RemoteHostClosedError:
        what = QStringLiteral("the account service closed the connection.");
        break;
    case QNetworkReply::HostNotFoundError:
        what = QStringLiteral("the account service's host was not found.");
        break;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:  // what the transfer time-out does
        what = QStringLiteral("the account service did not answer within %1 s.")
                   .arg(double(m_timeout.count()) / 1000.0);
        break;
    case QNetworkReply::SslHandshakeFailedError:
        what = QStringLiteral("no secure connection to the account service could be made.");
        break;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        what = QStringLiteral("the network is not available.");
        break;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        what = QStringLiteral("the proxy could not be used.");
        break;
    default: {
        // The enum's name, never errorString(): that one holds the URL.
        const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
        what = QStringLiteral("the account service could not be reached (%1).")
                   .arg(name ? QString::fromLatin1(name) : QString::number(reply->error()));
        break;
    }
    }
    return Failure::backend(errc::NetworkError, errcText(errc::NetworkError) + QStringLiteral(" : ") + what);
}

}  // namespace velnora::firebase
