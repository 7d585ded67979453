/*
 * Feeds made-up HTTP statuses and bodies to the two static reply parsers and checks the
 * GrantResult, which holds either a usable grant or a failure. Every row goes through both the
 * sign-in and the refresh parser, which must agree although their success bodies name the fields
 * differently. The lifetime rows vary only the expiry of an otherwise good answer; the failure
 * rows cover refusals and bodies that cannot be used.
 */
#include "backend/firebase/identity_toolkit_client.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTest>

#include <chrono>

using namespace velnora;
using namespace velnora::firebase;

// How the account service's replies read, without a network: the answers to
// a sign-in and to a token refresh, from their HTTP status and body.
class TestIdentityToolkitClient : public QObject {
    Q_OBJECT
private slots:
    void lifetime_data();
    void lifetime();
    void failures_data();
    void failures();
};

namespace {

// One row of failures_data() spells this same text inside an error message, to see it cut out.
// Change both together, or that row tests nothing.
const QString kApiKey = QStringLiteral("test-api-key-0123456789");
// Must equal the address in the claims of kIdToken. The refresh parser is handed no address and
// its body has none, so its grant can take this only from the token.
const QString kEmail = QStringLiteral("ayse@velnora.test");

// A JWT whose claims name the account's e-mail address.
const QString kIdToken = QStringLiteral("eyJhbGciOiJSUzI1NiJ9.eyJlbWFpbCI6ImF5c2VAdmVsbm9yYS50ZXN0In0.c2ln");

// expiresIn is pasted in as raw JSON, so the caller decides between a number (3600) and a text
// ("3600", with its quotes). The helper adds no quotes of its own.
QByteArray signInAnswer(const QByteArray &expiresIn)
{
    return R"({"localId": "u1", "idToken": ")" + kIdToken.toUtf8()
        + R"(", "refreshToken": "r1", "expiresIn": )" + expiresIn + "}";
}

// The same content as signInAnswer() under the refresh reply's names: user_id for localId, and
// snake case for the rest.
QByteArray refreshAnswer(const QByteArray &expiresIn)
{
    return R"({"user_id": "u1", "id_token": ")" + kIdToken.toUtf8()
        + R"(", "refresh_token": "r1", "expires_in": )" + expiresIn + "}";
}

}  // namespace

// The rows pin one rule: the lifetime is cut to whole seconds, limited to 86400, and refused when
// less than one second is left or when it cannot be read as a count.
void TestIdentityToolkitClient::lifetime_data()
{
    QTest::addColumn<QByteArray>("expiresIn");  // as JSON
    QTest::addColumn<qint64>("seconds");         // 0: the answer is refused

    QTest::newRow("an hour as text") << QByteArray(R"("3600")") << qint64(3600);
    QTest::newRow("an hour as a number") << QByteArray("3600") << qint64(3600);
    QTest::newRow("fraction cut") << QByteArray("3600.9") << qint64(3600);
    QTest::newRow("a day") << QByteArray("86400") << qint64(86400);
    // 604800 seconds are seven days; the grant is still accepted, but with 86400.
    QTest::newRow("longer than a day: a day") << QByteArray(R"("604800")") << qint64(86400);
    // Beyond what a deadline holds in nanoseconds.
    QTest::newRow("text beyond a deadline: a day") << QByteArray(R"("9999999999999")") << qint64(86400);
    // Beyond the range of qint64: no conversion to it.
    QTest::newRow("number beyond qint64: a day") << QByteArray("3.1e80") << qint64(86400);
    // Twenty digits do not fit a qint64, so the text does not convert and the answer is refused.
    // The number 3.1e80 above is out of range too, but as a JSON number it has a readable size and
    // is limited instead.
    QTest::newRow("text beyond qint64") << QByteArray(R"("99999999999999999999")") << qint64(0);
    QTest::newRow("zero") << QByteArray(R"("0")") << qint64(0);
    // Cut to whole seconds this is 0, so it is refused like a plain zero and not rounded up to 1.
    QTest::newRow("below a second") << QByteArray("0.5") << qint64(0);
    QTest::newRow("negative") << QByteArray("-3600") << qint64(0);
    // Converting a double this far out of range to an integer is undefined in C++, so the sign has
    // to be judged while the value is still a double.
    QTest::newRow("far negative") << QByteArray("-3.1e80") << qint64(0);
    QTest::newRow("not a count") << QByteArray(R"("soon")") << qint64(0);
}

void TestIdentityToolkitClient::lifetime()
{
    QFETCH(QByteArray, expiresIn);
    QFETCH(qint64, seconds);

    const GrantResult results[] = {
        IdentityToolkitClient::parsePasswordReply(200, signInAnswer(expiresIn), kEmail, kApiKey),
        IdentityToolkitClient::parseRefreshReply(200, refreshAnswer(expiresIn), kApiKey),
    };
    for (const GrantResult &result : results) {
        if (seconds == 0) {
            QVERIFY(result.failure);
            // An unusable lifetime is reported with the same code as an unreadable body: the HTTP
            // status was 200, yet there is no grant to work with.
            QCOMPARE(result.failure->codeText(), QStringLiteral("NETWORK_ERROR"));
            continue;
        }
        // The message is built only if there is a failure, since an empty one must not be
        // dereferenced.
        QVERIFY2(!result.failure, result.failure ? qPrintable(result.failure->toString()) : "");
        QCOMPARE(result.grant.uid, QStringLiteral("u1"));
        QCOMPARE(result.grant.email, kEmail);
        QCOMPARE(result.grant.idToken, kIdToken);
        QCOMPARE(result.grant.refreshToken, QStringLiteral("r1"));
        QCOMPARE(result.grant.expiresInSeconds, seconds);
        // As the session keeps it: a deadline still ahead.
        QDeadlineTimer expiry;
        // The deadline counts nanoseconds in 64 bits, which reach about 9.2 billion seconds.
        // 9999999999999 seconds would overflow it, while the limit of 86400 is far inside.
        expiry.setRemainingTime(std::chrono::seconds(result.grant.expiresInSeconds));
        QVERIFY(!expiry.hasExpired());
        // Only an upper bound, because time passes between setting and reading: for 3600 seconds
        // at most 3600000 milliseconds may remain.
        QVERIFY(expiry.remainingTime() <= seconds * 1000);
    }
}

void TestIdentityToolkitClient::failures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");

    // The word before " : " becomes the code, and the text keeps the message as it came, without a
    // second prefix.
    QTest::newRow("code word") << 400
                               << QByteArray(R"({"error": {"code": 400, "message": "WEAK_PASSWORD : Password should )"
                                             R"(be at least 6 characters"}})")
                               << "WEAK_PASSWORD" << "WEAK_PASSWORD : Password should be at least 6 characters";
    // A message with no leading code word takes its code from "status", which is then put before
    // the text in brackets.
    QTest::newRow("prose named by its status")
        << 403
        << QByteArray(R"({"error": {"message": "Requests from this referer are blocked.", )"
                      R"("status": "PERMISSION_DENIED"}})")
        << "PERMISSION_DENIED" << "[PERMISSION_DENIED] Requests from this referer are blocked.";
    // With neither a code word nor a status the code is UNKNOWN. The key must be replaced before
    // the text can be shown or logged.
    QTest::newRow("key cut from the message")
        << 400 << QByteArray(R"({"error": {"message": "Invalid key test-api-key-0123456789 given"}})")
        << "UNKNOWN" << "[UNKNOWN] Invalid key <api key> given";
    // For a body that is not JSON the text gives only the HTTP status; none of the body is
    // repeated.
    QTest::newRow("not the service's answer")
        << 502 << QByteArray("<html>Bad Gateway</html>") << "NETWORK_ERROR"
        << "NETWORK_ERROR : the account service gave an unexpected answer (HTTP 502).";
    QTest::newRow("success that is no object")
        << 200 << QByteArray("[]") << "NETWORK_ERROR"
        << "NETWORK_ERROR : the account service gave an unexpected answer (HTTP 200).";
    // The message looks like a code word but does not sit under "error", so it must not be taken
    // as one.
    QTest::newRow("refusal without an error")
        << 400 << QByteArray(R"({"message": "WEAK_PASSWORD"})") << "NETWORK_ERROR"
        << "NETWORK_ERROR : the account service gave an unexpected answer (HTTP 400).";
}

void TestIdentityToolkitClient::failures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, code);
    QFETCH(QString, text);

    const GrantResult results[] = {
        IdentityToolkitClient::parsePasswordReply(status, body, kEmail, kApiKey),
        IdentityToolkitClient::parseRefreshReply(status, body, kApiKey),
    };
    for (const GrantResult &result : results) {
        QVERIFY(result.failure);
        // The kind stays Backend for NETWORK_ERROR too, so only the code tells an unusable answer
        // from a refusal.
        QCOMPARE(result.failure->kind(), Failure::Kind::Backend);
        QCOMPARE(result.failure->codeText(), code);
        QCOMPARE(result.failure->toString(), text);
    }
}

QTEST_GUILESS_MAIN(TestIdentityToolkitClient)
#include "tst_identity_toolkit_client.moc"
