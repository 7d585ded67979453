// Accounts of the hosted project: FirebaseAuth against the local
// Authentication emulator, and against a small fake of the account service
// on 127.0.0.1 for the answers the emulator never gives (short-lived tokens,
// broken answers, silence).
#include "support/emulator_process.h"
#include "support/log_capture.h"
#include "support/memory_refresh_token_store.h"
#include "support/test_support.h"

#include "backend/firebase/firebase_auth.h"
#include "backend/firebase/identity_toolkit_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace velnora;
using namespace velnora::firebase;
using namespace velnora::test;
using namespace velnora::testing;

namespace {

// The key travels in the query of the request URLs, so the tests search failure texts and log
// lines for this value to prove that it does not leak.
const QString kApiKey = QStringLiteral("test-api-key");
const QString kProject = QStringLiteral("demo-velnora");
const QString kPassword = QStringLiteral("secret-123");

// Sends the account traffic to the given host by way of the emulator variable, in an environment
// made for this call. The emulator, the fake service and a closed port are all reached through it.
FirebaseEndpoints endpointsAt(const QString &hostAndPort)
{
    FirebaseOptions options;
    options.apiKey = kApiKey;
    options.projectId = kProject;
    QProcessEnvironment env;
    env.insert(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"), hostAndPort);
    return FirebaseEndpoints::from(options, env);
}

// The value of a finished future; its failure is thrown (and fails the test).
template <class T>
T await(QFuture<T> future)
{
    // Gives up with a failure after 30 seconds; calling result() on an unfinished future would
    // block the thread whose event loop has to finish it.
    if (!waitFor(future, 30000))
        throw Failure::backend(QStringLiteral("TIMEOUT"), QStringLiteral("the operation did not finish"));
    // A QFuture<void> has no result() to return, but waitForFinished rethrows a stored failure
    // just as result() does.
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

// The refresh token in what the store keeps (the token with its account).
QString keptRefreshToken(const MemoryRefreshTokenStore::State &kept)
{
    // Each step yields an empty value on bad input, so an empty store and a kept text that is not
    // JSON both give an empty string. Tests that keep a bare token therefore compare the kept text
    // itself.
    return QJsonDocument::fromJson(kept.token.toUtf8()).object().value(QStringLiteral("refreshToken")).toString();
}

// The account under test with its refresh token kept in memory.
struct Client {
    // Passing the state of an earlier Client plays the next run of the application: the object is
    // new, but the store still holds what the earlier one kept. Without it each Client starts with
    // an empty store.
    explicit Client(const FirebaseEndpoints &endpoints,
                    std::shared_ptr<MemoryRefreshTokenStore::State> keptState =
                        std::make_shared<MemoryRefreshTokenStore::State>())
        : kept(std::move(keptState)),
          auth(endpoints, std::make_unique<MemoryRefreshTokenStore>(kept))
    {
        // The listener captures this, so a Client has to stay where it was built and must not be
        // copied or moved.
        subscription = auth.authStateChanges().listen(
            nullptr, [this](const OptionalAccount &account) { reports.append(account); });
    }
    // Empty when nothing has been reported yet and also when the last report was a sign-out; tests
    // that need to tell these apart look at reports.
    QString lastUid() const
    {
        return reports.isEmpty() || !reports.last() ? QString() : reports.last()->uid;
    }

    // The order of these members matters. kept is initialized before auth, whose store is built
    // from it, and on destruction the subscription goes first, before the list its listener
    // appends to.
    std::shared_ptr<MemoryRefreshTokenStore::State> kept;
    FirebaseAuth auth;
    QList<OptionalAccount> reports;
    Subscription subscription;
};

// A stand-in for the account service: answers each request with what
// respond returns, and records the requests.
class FakeAccountService : public QObject {
public:
    // One complete request as it arrived, so that tests can compare the exact target, content type
    // and body the client sent.
    struct Request {
        QByteArray target;  // path and query
        QByteArray contentType;
        QByteArray body;
    };
    // With silent set the connection is left open without a byte, so the request ends when the
    // client's own time-out strikes.
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        bool silent = false;  // never answers
    };

    FakeAccountService()
    {
        // No port is given, so the system picks a free one; hostAndPort reads it back from the
        // server.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Moves ownership of the socket from the server to this object; sockets, closed or
                // silent, stay allocated until the service is destroyed.
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

    // Decides the answer to each complete request; while it is unset, requests get a 404 with an
    // empty object.
    std::function<Answer(const Request &)> respond;
    // Complete requests in order of arrival, so after a sign-in and a refresh the first is the
    // sign-in and the last the refresh.
    QList<Request> requests;

    // Matches any part of path and query, so "/token?" counts the refreshes and leaves out
    // sign-ins, whose path ends in signInWithPassword.
    int count(const QByteArray &pathPart) const
    {
        return int(std::count_if(requests.begin(), requests.end(),
                                 [&](const Request &r) { return r.target.contains(pathPart); }));
    }

    static Answer json(const QJsonObject &object, int status = 200)
    {
        return Answer{status, QJsonDocument(object).toJson(QJsonDocument::Compact)};
    }
    // Builds a refusal as the service words it: a 400 with the reason in error.message, from which
    // the tests expect to get their failure code, such as TOKEN_EXPIRED.
    static Answer refusal(const QString &message)
    {
        return json({{QStringLiteral("error"),
                      QJsonObject{{QStringLiteral("code"), 400},
                                  {QStringLiteral("message"), message},
                                  {QStringLiteral("status"), QStringLiteral("INVALID_ARGUMENT")}}}},
                    400);
    }

private:
    // Called whenever bytes arrive, possibly in the middle of a header or body. It collects them
    // per connection, returns while the request is incomplete, and records and answers it once the
    // announced length is there.
    void serve(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request request;
        // Stays 0 when the request has no Content-Length header, which makes it complete as soon
        // as its header ends.
        qsizetype length = 0;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        // For "POST /path?key=x HTTP/1.1" the second word is the target. value() gives an empty
        // array if the line has too few words, where plain indexing would be out of range.
        request.target = lines.value(0).split(' ').value(1);
        // The lines were split at the newline and still end in a carriage return, which trimming
        // removes. Header names are lowered because HTTP does not distinguish their case.
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length")
                length = value.toLongLong();
            else if (name == "content-type")
                request.contentType = value;
        }
        // The 4 is the blank line's "\r\n\r\n": a header ending at 100 with a body of 20 bytes
        // needs 124 bytes before the request can be answered.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        // buffer refers into the hash and dangles from here on, so the body is taken out before.
        m_buffers.remove(socket);
        // Recorded before the answer is chosen, so a request that is never answered still counts;
        // the silent-service test waits for exactly that.
        requests.append(request);
        const Answer answer = respond ? respond(request) : Answer{404, "{}"};
        if (answer.silent)
            return;
        // The length lets the client see the end of the body, and "Connection: close" tells it not
        // to send another request on this socket.
        socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Type: " + answer.contentType
                      + "\r\nContent-Length: " + QByteArray::number(answer.body.size())
                      + "\r\nConnection: close\r\n\r\n" + answer.body);
        // Closes once the written answer has gone out; abort() here could cut it off.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    // Keyed by socket, since several connections can be half read at the same time.
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// The answers of a healthy fake service: a sign-in valid for
// firstLifetime seconds, and refreshes that hand out "id-1", "id-2", ...
std::function<FakeAccountService::Answer(const FakeAccountService::Request &)> healthyService(
    int firstLifetime, std::shared_ptr<int> refreshes = std::make_shared<int>(0))
{
    // std::function copies its target, so the counter is held through a shared pointer and all
    // copies go on counting together.
    return [firstLifetime, refreshes](const FakeAccountService::Request &request) {
        if (request.target.contains("accounts:signInWithPassword"))
            return FakeAccountService::json({{QStringLiteral("localId"), QStringLiteral("u1")},
                                             {QStringLiteral("email"), QStringLiteral("ayse@velnora.test")},
                                             {QStringLiteral("idToken"), QStringLiteral("id-0")},
                                             {QStringLiteral("refreshToken"), QStringLiteral("refresh-0")},
                                             {QStringLiteral("expiresIn"), QString::number(firstLifetime)}});
        // Any request that is not a password sign-in is taken for a refresh. The first gives
        // "id-1", the second "id-2", so the token a test receives tells how many refreshes came
        // before it.
        ++*refreshes;
        // The two services name their fields differently: the refresh answers with id_token and
        // expires_in where the sign-in has idToken and expiresIn. In both the lifetime is a
        // string, not a number.
        return FakeAccountService::json({{QStringLiteral("user_id"), QStringLiteral("u1")},
                                         {QStringLiteral("id_token"), QStringLiteral("id-%1").arg(*refreshes)},
                                         {QStringLiteral("refresh_token"), QStringLiteral("refresh-1")},
                                         {QStringLiteral("expires_in"), QStringLiteral("3600")},
                                         {QStringLiteral("token_type"), QStringLiteral("Bearer")}});
    };
}

}  // namespace

// Holds two groups of tests. Those that begin with REQUIRE_EMULATOR share one emulator process,
// started by the first that needs it, and are skipped where it cannot run. The others talk to a
// FakeAccountService of their own, apart from the closed-port case, and need nothing installed.
class TestFirebaseAuth : public QObject {
    Q_OBJECT

private:
    bool emulatorRunning();
    QJsonObject callEmulator(const QString &method, const QJsonObject &body, bool asOwner = false);
    QString uidOfToken(const QString &idToken);
    // Accounts stay in the emulator from one test to the next, so each sign-up takes a number not
    // used before.
    QString newEmail() { return QStringLiteral("user%1@velnora.test").arg(++m_accounts); }
    // An account that exists in the emulator (made on first use).
    QString existingEmail();

    std::unique_ptr<EmulatorProcess> m_emulator;
    // Why the emulator could not be started. Once set it also keeps later tests from trying again,
    // and it is the text they are skipped with.
    QString m_emulatorProblem;
    int m_accounts = 0;
    QString m_existingEmail;

private slots:
    // Stops the emulator after the last test, without waiting for the test object itself to be
    // destroyed.
    void cleanupTestCase() { m_emulator.reset(); }

    void signUpSignOutSignIn();
    void refusals_data();
    void refusals();
    void idTokenReusedRefreshedAndRefused();
    void restoreSession_data();
    void restoreSession();

    void tokenLifetime_data();
    void tokenLifetime();
    void refreshFailures_data();
    void refreshFailures();
    void networkFaults_data();
    void networkFaults();
    void keychainStoreCarriesOnWithoutKeychain();
    void idTokenRenewedBeforeItExpires();
    void slowKeychainDoesNotHoldUpStartUp();
    void silentServiceDoesNotHoldUpStartUp();
    void signOutSticksWhenTheStoreRefuses();
    void signInSettlesAPendingSignOut_data();
    void signInSettlesAPendingSignOut();
};

// Has to be a macro: QSKIP returns from the function it stands in, and inside a helper it would
// leave just the helper while the test went on.
#define REQUIRE_EMULATOR()                             \
    do {                                               \
        if (!emulatorRunning())                        \
            QSKIP(qPrintable(m_emulatorProblem));      \
    } while (false)

// Starts the emulator on first use and returns at once while it runs. A failed start is
// remembered, so the remaining tests do not each wait for another attempt.
bool TestFirebaseAuth::emulatorRunning()
{
    if (m_emulator && m_emulator->isRunning())
        return true;
    if (!m_emulatorProblem.isEmpty())
        return false;
    if (!EmulatorProcess::available(&m_emulatorProblem))
        return false;
    m_emulator = std::make_unique<EmulatorProcess>(EmulatorProcess::Kind::Auth);
    if (!m_emulator->start(0, &m_emulatorProblem)) {
        m_emulator.reset();
        // The text must not stay empty after a failed start: the next test would try again, and
        // this one would be skipped without a reason.
        if (m_emulatorProblem.isEmpty())
            m_emulatorProblem = QStringLiteral("the Authentication emulator did not start");
        return false;
    }
    return true;
}

// Posts to the emulator's account service directly, past the class under test, and waits for up to
// 10 seconds. No answer in that time, or one that is not a JSON object, gives an empty object.
QJsonObject TestFirebaseAuth::callEmulator(const QString &method, const QJsonObject &body, bool asOwner)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/%2?key=%3")
                                     .arg(m_emulator->hostAndPort(), method, kApiKey)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // The emulator takes "owner" as an administrator's token, which lets the tests disable an
    // account by its localId without holding that account's ID token.
    if (asOwner)
        request.setRawHeader("Authorization", "Bearer owner");
    // Declared after the manager and so destroyed before it; the manager would otherwise delete
    // the reply, its child, a first time.
    std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson()));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000))
        return {};
    return QJsonDocument::fromJson(reply->readAll()).object();
}

// Lets the emulator say whose token this is, so the tests need not parse it. A token it refuses
// gives an empty string.
QString TestFirebaseAuth::uidOfToken(const QString &idToken)
{
    const QJsonObject answer = callEmulator(QStringLiteral("accounts:lookup"), {{QStringLiteral("idToken"), idToken}});
    return answer.value(QStringLiteral("users")).toArray().at(0).toObject().value(QStringLiteral("localId")).toString();
}

QString TestFirebaseAuth::existingEmail()
{
    if (m_existingEmail.isEmpty()) {
        // A separate Client makes the account, so the reports and store writes of the client under
        // test do not include this sign-up.
        Client maker(endpointsAt(m_emulator->hostAndPort()));
        m_existingEmail = newEmail();
        await(maker.auth.createUser(m_existingEmail, kPassword));
    }
    return m_existingEmail;
}

void TestFirebaseAuth::signUpSignOutSignIn()
{
    REQUIRE_EMULATOR();
    Client client(endpointsAt(m_emulator->hostAndPort()));
    QVERIFY(client.reports.isEmpty());  // the first report comes on a later turn
    // Being signed out is itself reported, as an empty account, and this report is counted in all
    // the sizes below.
    QTRY_COMPARE(client.reports, QList<OptionalAccount>{std::nullopt});

    const QString email = newEmail();
    const OptionalAccount created = await(client.auth.createUser(email, kPassword));
    QVERIFY(created && !created->uid.isEmpty());
    QCOMPARE(created->email, email);
    QCOMPARE(client.auth.currentAccount(), created);
    // Compared without waiting: by the time the sign-up's future has finished, the listeners have
    // already heard of the account.
    QCOMPARE(client.reports.size(), 2);
    QCOMPARE(client.reports.last(), created);
    // Keeping the token may take longer than the sign-up itself, hence the waiting check.
    QTRY_VERIFY(!client.kept->token.isEmpty());
    QCOMPARE(uidOfToken(await(client.auth.idToken())), created->uid);

    await(client.auth.signOut());
    QCOMPARE(client.auth.currentAccount(), std::nullopt);
    QCOMPARE(client.reports.size(), 3);
    QCOMPARE(client.reports.last(), std::nullopt);
    // Unlike the write after a sign-in, the removal is over when the sign-out finishes, so no
    // waiting check is used.
    QVERIFY(client.kept->token.isEmpty());
    // Being signed out is no failure: the token is simply empty.
    QCOMPARE(await(client.auth.idToken()), QString());

    await(client.auth.signIn(email, kPassword));
    QCOMPARE(client.auth.currentAccount(), created);
    QCOMPARE(client.auth.currentAccount()->email, email);
    // The four reports are signed out, created, signed out, created; a doubled or missing report
    // would show up in the count.
    QCOMPARE(client.reports.size(), 4);
    QCOMPARE(client.lastUid(), created->uid);
    QTRY_VERIFY(!client.kept->token.isEmpty());

    // A listener that comes later hears the current account first.
    QList<OptionalAccount> late;
    Subscription lateSubscription = client.auth.authStateChanges().listen(
        nullptr, [&late](const OptionalAccount &account) { late.append(account); });
    // The late listener gets just the current account, not the three reports before it, and it too
    // gets it on a later turn.
    QTRY_COMPARE(late, QList<OptionalAccount>{created});
    // A cancelled listener hears nothing more.
    lateSubscription.cancel();
    await(client.auth.signOut());
    // The list stays at one entry while the other listener reaches five reports, so the sign-out
    // was reported and just the cancelled listener missed it.
    QCOMPARE(late.size(), 1);
    QCOMPARE(client.reports.size(), 5);
}

void TestFirebaseAuth::refusals_data()
{
    QTest::addColumn<bool>("signUp");
    QTest::addColumn<QString>("email");  // "existing" for the account that exists
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("code");

    QTest::newRow("wrong password") << false << "existing" << "wrong-password" << "INVALID_PASSWORD";
    QTest::newRow("unknown e-mail") << false << "nobody@velnora.test" << kPassword << "EMAIL_NOT_FOUND";
    QTest::newRow("missing password") << false << "existing" << "" << "MISSING_PASSWORD";
    QTest::newRow("malformed e-mail") << false << "@velnora.test" << kPassword << "INVALID_EMAIL";
    QTest::newRow("duplicate sign-up") << true << "existing" << kPassword << "EMAIL_EXISTS";
    // Three characters, below the minimum of six that the refusal's text mentions.
    QTest::newRow("weak password") << true << "fresh@velnora.test" << "abc" << "WEAK_PASSWORD";
}

void TestFirebaseAuth::refusals()
{
    REQUIRE_EMULATOR();
    QFETCH(bool, signUp);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, code);
    if (email == QLatin1String("existing"))
        email = existingEmail();

    Client client(endpointsAt(m_emulator->hostAndPort()));
    // Lets the initial signed-out report arrive first, so that the unchanged count at the end
    // proves the refusal reported nothing.
    QTRY_COMPARE(client.reports.size(), 1);
    const auto failure = signUp ? failureOf(client.auth.createUser(email, password))
                                : failureOf(client.auth.signIn(email, password));
    QVERIFY(failure);
    QCOMPARE(failure->kind(), Failure::Kind::Backend);
    QCOMPARE(failure->codeText(), code);
    // The message has to begin with the code, as that is the form in which the service sends its
    // reasons.
    QVERIFY2(failure->message().startsWith(code), qPrintable(failure->message()));
    if (code == QLatin1String("WEAK_PASSWORD"))  // the service's whole text, not just its code
        QVERIFY2(failure->message().contains(QLatin1String("Password should be at least 6 characters")),
                 qPrintable(failure->message()));
    QVERIFY(!failure->toString().contains(kApiKey));

    QCOMPARE(client.auth.currentAccount(), std::nullopt);
    QCOMPARE(client.reports.size(), 1);
    // A refused attempt must not touch the store, or it could overwrite a session that is still
    // good.
    QCOMPARE(client.kept->writes, 0);
}

void TestFirebaseAuth::idTokenReusedRefreshedAndRefused()
{
    REQUIRE_EMULATOR();
    Client client(endpointsAt(m_emulator->hostAndPort()));
    const OptionalAccount account = await(client.auth.createUser(newEmail(), kPassword));
    QVERIFY(account);

    const QString first = await(client.auth.idToken());
    QCOMPARE(uidOfToken(first), account->uid);
    // Passing true asks for a new token even though the first is far from expiring.
    const QString refreshed = await(client.auth.idToken(true));
    QCOMPARE(uidOfToken(refreshed), account->uid);
    QCOMPARE(client.auth.currentAccount(), account);

    // Once the account is disabled the secure-token service refuses it: a
    // fresh token is still handed out without asking, a forced refresh asks
    // and signs the account out.
    const QJsonObject disabled = callEmulator(
        QStringLiteral("accounts:update"),
        {{QStringLiteral("localId"), account->uid}, {QStringLiteral("disableUser"), true}}, true);
    // Makes sure the account really was disabled; otherwise the refusal expected below would not
    // come.
    QCOMPARE(disabled.value(QStringLiteral("localId")).toString(), account->uid);
    // Answered from memory, so the client has not yet noticed that the account is disabled.
    QCOMPARE(await(client.auth.idToken()), refreshed);

    const auto failure = failureOf(client.auth.idToken(true));
    QVERIFY(failure);
    QCOMPARE(failure->codeText(), QStringLiteral("USER_DISABLED"));
    QCOMPARE(client.auth.currentAccount(), std::nullopt);
    QCOMPARE(client.reports.last(), std::nullopt);
    // The refusal signs the account out before the kept token is gone, so the removal is waited
    // for; the count then shows that it was asked for once.
    QTRY_VERIFY(client.kept->token.isEmpty());
    QCOMPARE(client.kept->removes, 1);
    QCOMPARE(await(client.auth.idToken()), QString());
}

void TestFirebaseAuth::restoreSession_data()
{
    QTest::addColumn<QString>("kept");  // "valid", "disabled" or the kept text itself
    QTest::addColumn<bool>("reachable");
    // restored says whether someone is signed in after the start, stillKept whether the store's
    // text survives it. They can differ: a bare token without a connection signs nobody in but is
    // kept for the next start.
    QTest::addColumn<bool>("restored");
    QTest::addColumn<bool>("stillKept");

    QTest::newRow("valid token") << "valid" << true << true << true;
    QTest::newRow("disabled account") << "disabled" << true << false << false;
    QTest::newRow("unknown token") << "bm90IGEgdG9rZW4=" << true << false << false;
    QTest::newRow("nothing kept") << "" << true << false << false;
    // The account kept with the token starts signed in without the network;
    // a bare token (kept by an older version) has to wait for the service.
    QTest::newRow("service unreachable") << "valid" << false << true << true;
    QTest::newRow("bare token, service unreachable") << "bm90IGEgdG9rZW4=" << false << false << true;
}

void TestFirebaseAuth::restoreSession()
{
    REQUIRE_EMULATOR();
    QFETCH(QString, kept);
    QFETCH(bool, reachable);
    QFETCH(bool, restored);
    QFETCH(bool, stillKept);

    const FirebaseEndpoints endpoints = endpointsAt(m_emulator->hostAndPort());
    OptionalAccount account;
    auto state = std::make_shared<MemoryRefreshTokenStore::State>();
    if (kept == QLatin1String("valid") || kept == QLatin1String("disabled")) {
        // Plays the earlier run: it signs up, leaves its token in the shared state and is
        // destroyed without signing out.
        Client earlier(endpoints, state);
        account = await(earlier.auth.createUser(newEmail(), kPassword));
        // The earlier run must not end before its token has reached the store, or there would be
        // nothing to restore.
        QTRY_VERIFY(!state->token.isEmpty());
        if (kept == QLatin1String("disabled"))
            callEmulator(QStringLiteral("accounts:update"),
                         {{QStringLiteral("localId"), account->uid}, {QStringLiteral("disableUser"), true}}, true);
    } else {
        state->token = kept;
    }
    const QString keptBefore = state->token;

    // At the closed port connections are refused at once, so the unreachable rows do not have to
    // sit out a time-out.
    Client client(reachable ? endpoints : endpointsAt(closedPort()), state);
    await(client.auth.restoreSession());
    if (restored) {
        QCOMPARE(client.auth.currentAccount(), account);
        QCOMPARE(client.auth.currentAccount()->email, account->email);
        QTRY_COMPARE(client.lastUid(), account->uid);
        if (reachable) {
            QCOMPARE(uidOfToken(await(client.auth.idToken())), account->uid);
        } else {
            // No token without the service; only its refusal would sign out.
            QCOMPARE(failureOf(client.auth.idToken())->codeText(), QStringLiteral("NETWORK_ERROR"));
            QCOMPARE(client.auth.currentAccount(), account);
        }
    } else {
        QCOMPARE(client.auth.currentAccount(), std::nullopt);
        QTRY_VERIFY(!client.reports.isEmpty());
        // Exactly one report, and it says signed out: a session that turns out to be refused must
        // not appear as signed in even for a moment.
        QCOMPARE(client.reports, QList<OptionalAccount>{std::nullopt});
        QCOMPARE(await(client.auth.idToken()), QString());
    }
    // Compares the whole kept text, the account as well as the token, so any rewriting of it would
    // be noticed.
    QCOMPARE(state->token, stillKept ? keptBefore : QString());
}

void TestFirebaseAuth::tokenLifetime_data()
{
    QTest::addColumn<int>("lifetime");  // of the first ID token, in seconds
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("expected");

    QTest::newRow("fresh token reused") << 3600 << false << "id-0";
    // Tokens are renewed 300 seconds before they expire, so one with 299 seconds left is already
    // due.
    QTest::newRow("nearly expired token refreshed") << 299 << false << "id-1";
    QTest::newRow("forced refresh") << 3600 << true << "id-1";
}

void TestFirebaseAuth::tokenLifetime()
{
    QFETCH(int, lifetime);
    QFETCH(bool, force);
    QFETCH(QString, expected);

    FakeAccountService service;
    service.respond = healthyService(lifetime);
    Client client(endpointsAt(service.hostAndPort()));
    await(client.auth.signIn(QStringLiteral("ayse@velnora.test"), kPassword));
    QCOMPARE(client.auth.currentAccount()->uid, QStringLiteral("u1"));

    // Three calls at once share one refresh.
    QList<QFuture<QString>> calls;
    // All three calls are made before the first is awaited, so they are pending together; one
    // after another they would not show that the refresh is shared.
    for (int i = 0; i < 3; ++i)
        calls.append(client.auth.idToken(force));
    for (const QFuture<QString> &call : calls)
        QCOMPARE(await(call), expected);

    const bool refreshed = expected != QLatin1String("id-0");
    // The whole path with the key is matched here, which also checks that the refresh goes to the
    // token service and not to the account service.
    QCOMPARE(service.count("/securetoken.googleapis.com/v1/token?key=test-api-key"), refreshed ? 1 : 0);
    if (refreshed) {
        const FakeAccountService::Request &request = service.requests.last();
        QCOMPARE(request.contentType, QByteArray("application/x-www-form-urlencoded"));
        // The refresh has to use the token from the sign-in, sent as a form and not as JSON.
        QCOMPARE(request.body, QByteArray("grant_type=refresh_token&refresh_token=refresh-0"));
        // The new refresh token is kept; the new ID token is reused.
        QTRY_COMPARE(keptRefreshToken(*client.kept), QStringLiteral("refresh-1"));
        // Asked without force even in the forced row, so the token must come from memory and the
        // count of refreshes stays at 1.
        QCOMPARE(await(client.auth.idToken()), expected);
        QCOMPARE(service.count("token?"), 1);
    }
    const FakeAccountService::Request &signIn = service.requests.first();
    QCOMPARE(signIn.target, QByteArray("/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=test-api-key"));
    // Compared as parsed objects, so the order of the fields does not matter but an extra or
    // missing one does.
    QCOMPARE(QJsonDocument::fromJson(signIn.body).object(),
             (QJsonObject{{QStringLiteral("email"), QStringLiteral("ayse@velnora.test")},
                          {QStringLiteral("password"), kPassword},
                          {QStringLiteral("returnSecureToken"), true}}));
}

void TestFirebaseAuth::refreshFailures_data()
{
    QTest::addColumn<QByteArray>("answer");  // "silent" for none
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    // The rule behind the rows: a refusal from the service about the token or its user ends the
    // session, while a busy or silent service says nothing about the token and leaves the account
    // signed in.
    QTest::addColumn<bool>("signedOut");

    const auto refusal = [](const char *message) { return FakeAccountService::refusal(QLatin1String(message)).body; };
    QTest::newRow("token expired") << refusal("TOKEN_EXPIRED") << 400 << "TOKEN_EXPIRED" << true;
    QTest::newRow("user not found") << refusal("USER_NOT_FOUND") << 400 << "USER_NOT_FOUND" << true;
    QTest::newRow("invalid refresh token") << refusal("INVALID_REFRESH_TOKEN") << 400 << "INVALID_REFRESH_TOKEN"
                                           << true;
    QTest::newRow("service unavailable") << QByteArray("<html>busy</html>") << 503 << "NETWORK_ERROR" << false;
    QTest::newRow("no answer") << QByteArray("silent") << 0 << "NETWORK_ERROR" << false;
}

void TestFirebaseAuth::refreshFailures()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(bool, signedOut);

    FakeAccountService service;
    const auto healthy = healthyService(3600);
    // Sign-ins are answered as usual and just the refresh fails, so each row starts from a session
    // that was in order.
    service.respond = [&](const FakeAccountService::Request &request) {
        if (!request.target.contains("/token?"))
            return healthy(request);
        if (answer == "silent")
            return FakeAccountService::Answer{0, {}, {}, true};
        // The JSON refusals go out as "text/html" too, so the client has to recognize them by
        // their body and not by the content type.
        return FakeAccountService::Answer{status, answer, "text/html"};
    };
    Client client(endpointsAt(service.hostAndPort()));
    // Keeps the row without an answer down to half a second.
    client.auth.setRequestTimeout(std::chrono::milliseconds(500));
    await(client.auth.signIn(QStringLiteral("ayse@velnora.test"), kPassword));
    // The token must be in the store and the sign-in reported before the refresh fails; otherwise
    // the checks below could see the state of the sign-in still settling.
    QTRY_COMPARE(keptRefreshToken(*client.kept), QStringLiteral("refresh-0"));
    QTRY_COMPARE(client.lastUid(), QStringLiteral("u1"));

    const auto failure = failureOf(client.auth.idToken(true));
    QVERIFY(failure);
    QCOMPARE(failure->codeText(), code);
    QVERIFY(!failure->toString().contains(kApiKey));
    // A missing account converts to false, so the negation reads "signed out".
    QCOMPARE(!client.auth.currentAccount(), signedOut);
    QCOMPARE(client.lastUid(), signedOut ? QString() : QStringLiteral("u1"));
    QTRY_COMPARE(keptRefreshToken(*client.kept), signedOut ? QString() : QStringLiteral("refresh-0"));
}

void TestFirebaseAuth::networkFaults_data()
{
    QTest::addColumn<QString>("fault");

    QTest::newRow("closed port") << "closed";
    QTest::newRow("not JSON") << "text";
    QTest::newRow("error page") << "page";
    QTest::newRow("no answer") << "silent";
    // A grant the client would take, grown past any answer of the service.
    QTest::newRow("oversized answer") << "oversized";
}

void TestFirebaseAuth::networkFaults()
{
    QFETCH(QString, fault);

    LogCapture log;
    // The log capture is created before the service and the client, so the search at the end
    // covers the lines of the whole test.
    FakeAccountService service;
    service.respond = [&](const FakeAccountService::Request &) {
        if (fault == QLatin1String("text"))
            return FakeAccountService::Answer{200, "ok", "text/plain"};
        if (fault == QLatin1String("page"))
            return FakeAccountService::Answer{502, "<html>Bad Gateway</html>", "text/html"};
        // The fields alone make a valid sign-in, and the padding by itself is as long as
        // kMaxReplyBytes, so the body is over the limit by the rest of the JSON. A client that
        // ignored the limit would sign in here.
        if (fault == QLatin1String("oversized"))
            return FakeAccountService::json(
                {{QStringLiteral("localId"), QStringLiteral("u1")},
                 {QStringLiteral("email"), QStringLiteral("a@velnora.test")},
                 {QStringLiteral("idToken"), QStringLiteral("id-0")},
                 {QStringLiteral("refreshToken"), QStringLiteral("refresh-0")},
                 {QStringLiteral("expiresIn"), QStringLiteral("3600")},
                 {QStringLiteral("padding"), QString(int(IdentityToolkitClient::kMaxReplyBytes), QLatin1Char('x'))}});
        // Serves the "silent" row; in the "closed" row the client is sent to another port and this
        // is not reached.
        return FakeAccountService::Answer{0, {}, {}, true};
    };
    Client client(endpointsAt(fault == QLatin1String("closed") ? closedPort() : service.hostAndPort()));
    client.auth.setRequestTimeout(std::chrono::milliseconds(500));

    // Sign-in and sign-up both have to turn each of these faults into the same failure.
    for (bool signUp : {false, true}) {
        const auto failure = signUp ? failureOf(client.auth.createUser(QStringLiteral("a@velnora.test"), kPassword))
                                    : failureOf(client.auth.signIn(QStringLiteral("a@velnora.test"), kPassword));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), Failure::Kind::Backend);
        QCOMPARE(failure->codeText(), QStringLiteral("NETWORK_ERROR"));
        // "NETWORK_ERROR" alone has 13 characters, so a length above 20 means that the message
        // says more than its code.
        QVERIFY2(failure->message().size() > 20, qPrintable(failure->message()));
        // Looks for "key=" as well, which would betray a request URL copied into the message even
        // if the key's value had been cut.
        QVERIFY2(!failure->message().contains(kApiKey) && !failure->message().contains(QLatin1String("key=")),
                 qPrintable(failure->message()));
    }
    QCOMPARE(client.auth.currentAccount(), std::nullopt);
    for (const LogCapture::Line &line : log.lines())
        QVERIFY2(!line.message.contains(kApiKey), qPrintable(line.message));
}

void TestFirebaseAuth::keychainStoreCarriesOnWithoutKeychain()
{
    // The keychain of the machine, if any: without one every keychain job
    // fails and the sign-in holds for this run only.
    FakeAccountService service;
    service.respond = healthyService(3600);
    const FirebaseEndpoints endpoints = endpointsAt(service.hostAndPort());
    // No store is passed, so this one uses the default store and not the one in memory.
    FirebaseAuth auth(endpoints);
    await(auth.restoreSession());
    await(auth.signIn(QStringLiteral("ayse@velnora.test"), kPassword));
    QCOMPARE(auth.currentAccount()->uid, QStringLiteral("u1"));
    await(auth.signOut());
    QCOMPARE(auth.currentAccount(), std::nullopt);

    // Plays the next start. The sign-out before it must leave nothing to restore, and a leftover
    // token would also be seen as a request to the token service.
    FirebaseAuth nextRun(endpoints);
    await(nextRun.restoreSession());
    QCOMPARE(nextRun.currentAccount(), std::nullopt);
    QCOMPARE(service.count("/token?"), 0);
}

void TestFirebaseAuth::idTokenRenewedBeforeItExpires()
{
    FakeAccountService service;
    service.respond = healthyService(301);  // renewed 5 minutes before it expires: in 1 s
    Client client(endpointsAt(service.hostAndPort()));
    await(client.auth.signIn(QStringLiteral("ayse@velnora.test"), kPassword));
    // No refresh happens during the sign-in itself, so the one counted next comes from the timer.
    QCOMPARE(service.count("/token?"), 0);
    // Nobody asks for a token; the timer renews it.
    QTRY_COMPARE_WITH_TIMEOUT(service.count("/token?"), 1, 10000);
    QTRY_COMPARE(keptRefreshToken(*client.kept), QStringLiteral("refresh-1"));
    // The token from the timer's refresh is handed out as it is, which is why the count stays at
    // 1.
    QCOMPARE(await(client.auth.idToken()), QStringLiteral("id-1"));
    QCOMPARE(service.count("/token?"), 1);
}

namespace {
// A keychain that answers only when the test says so.
class HeldStore : public RefreshTokenStore {
public:
    // The callback of the last read, empty until read is called. The test calls it itself to play
    // the keychain's late answer.
    std::function<void(const QString &)> pendingRead;
    void read(std::function<void(const QString &)> done) override { pendingRead = std::move(done); }
    // Writes and removals are answered at once with success, so reading is the one thing that is
    // held up.
    void write(const QString &, std::function<void(bool)> done = {}) override
    {
        if (done)
            done(true);
    }
    void remove(std::function<void(bool)> done = {}) override
    {
        if (done)
            done(true);
    }
};
}  // namespace

void TestFirebaseAuth::slowKeychainDoesNotHoldUpStartUp()
{
    FakeAccountService service;
    service.respond = healthyService(3600);
    auto store = std::make_unique<HeldStore>();
    // The store's ownership passes to auth below; this plain pointer stays valid as long as auth
    // lives and lets the test reach the held callback.
    HeldStore *held = store.get();
    FirebaseAuth auth(endpointsAt(service.hostAndPort()), std::move(store));
    // Limits how long restoreSession may wait for the keychain. The await further down allows far
    // longer, so it is this limit that ends the wait.
    auth.setStartupWait(std::chrono::milliseconds(200));
    QList<OptionalAccount> reports;
    Subscription subscription =
        auth.authStateChanges().listen(nullptr, [&reports](const OptionalAccount &a) { reports.append(a); });
    await(auth.restoreSession());
    QCOMPARE(auth.currentAccount(), std::nullopt);
    // The read was started and is still open, so start-up went on without its answer and the
    // callback can be called next.
    QVERIFY(held->pendingRead);
    // The keychain answers at last: the kept account signs in then.
    held->pendingRead(QStringLiteral(R"({"refreshToken":"refresh-0","uid":"u1","email":"ayse@velnora.test"})"));
    // Compared without waiting: the account is set during the callback, before any request to the
    // service has been answered.
    QCOMPARE(auth.currentAccount()->uid, QStringLiteral("u1"));
    QTRY_COMPARE(reports.last(), (OptionalAccount{Account{QStringLiteral("u1"), {}}}));
    // The store keeps no ID token, so a refresh has to fetch one, and "id-1" is the result of the
    // first.
    QCOMPARE(await(auth.idToken()), QStringLiteral("id-1"));
}

void TestFirebaseAuth::silentServiceDoesNotHoldUpStartUp()
{
    // A link that takes the request and never answers (a dead Wi-Fi, a
    // stalled proxy), with a time-out far longer than start-up may wait.
    FakeAccountService service;
    service.respond = [](const FakeAccountService::Request &) { return FakeAccountService::Answer{0, {}, {}, true}; };
    auto state = std::make_shared<MemoryRefreshTokenStore::State>();
    // The kept form with the account beside the token; the uid in it lets the start sign in before
    // the service has answered.
    state->token = QStringLiteral(R"({"refreshToken":"refresh-0","uid":"u1","email":"ayse@velnora.test"})");
    Client client(endpointsAt(service.hostAndPort()), state);
    client.auth.setRequestTimeout(std::chrono::minutes(10));
    client.auth.setStartupWait(std::chrono::milliseconds(200));
    // Kept as a future and not awaited at once, so the test can first see that the refresh was
    // sent and then that start-up ended without its answer.
    const QFuture<void> restored = client.auth.restoreSession();
    QTRY_COMPARE(service.count("/token?"), 1);
    // Start-up goes on signed in with the kept account while the refresh
    // waits for its answer.
    QVERIFY(waitFor(restored, 5000));
    QCOMPARE(client.auth.currentAccount()->uid, QStringLiteral("u1"));
    QTRY_COMPARE(client.lastUid(), QStringLiteral("u1"));
    // While the refresh is still open a request for a token waits for it; it neither fails early
    // nor gives an empty token.
    QVERIFY(!client.auth.idToken().isFinished());
    // An unanswered refresh is no refusal, so the kept token stays for the next start.
    QCOMPARE(keptRefreshToken(*state), QStringLiteral("refresh-0"));
}

void TestFirebaseAuth::signOutSticksWhenTheStoreRefuses()
{
    // A shared machine: one student signs out while the keychain refuses to
    // forget the token (locked, a cancelled prompt, a time-out).
    FakeAccountService service;
    service.respond = healthyService(3600);
    const FirebaseEndpoints endpoints = endpointsAt(service.hostAndPort());
    QTemporaryDir data;
    // The marker's presence records a sign-out whose token could not be removed. It lies outside
    // the store, so it can still be written when the store refuses.
    const QString marker = data.filePath(QStringLiteral("signed-out"));
    auto state = std::make_shared<MemoryRefreshTokenStore::State>();
    {
        // Each scope in this test is one run of the application; the store's state, the marker and
        // the service outlive them all.
        FirebaseAuth auth(endpoints, std::make_unique<MemoryRefreshTokenStore>(state));
        auth.setSignOutMarkerFile(marker);
        await(auth.signIn(QStringLiteral("ayse@velnora.test"), kPassword));
        // Waits until there is a token to forget before the removals are refused.
        QTRY_COMPARE(keptRefreshToken(*state), QStringLiteral("refresh-0"));
        state->refuseRemoves = true;
        LogCapture log;
        // The sign-out finishes without a failure even though the removal was refused; a failure
        // would be thrown by await.
        await(auth.signOut());
        QCOMPARE(auth.currentAccount(), std::nullopt);
        QCOMPARE(keptRefreshToken(*state), QStringLiteral("refresh-0"));  // still kept
        QVERIFY(QFileInfo::exists(marker));
        // The user has to learn that the token is still on the machine, so a line with the error
        // prefix must be logged.
        QVERIFY(log.ownMessages().join('\n').contains(QStringLiteral("Hata: ")));
    }

    // The next start: the kept token is not used, and forgetting it is tried
    // again, still in vain.
    const int removesBefore = state->removes;
    {
        FirebaseAuth nextRun(endpoints, std::make_unique<MemoryRefreshTokenStore>(state));
        nextRun.setSignOutMarkerFile(marker);
        await(nextRun.restoreSession());
        QCOMPARE(nextRun.currentAccount(), std::nullopt);
        // The restore can finish before the repeated removal does, hence the waiting check.
        QTRY_COMPARE(state->removes, removesBefore + 1);
        QCOMPARE(service.count("/token?"), 0);
        QVERIFY(QFileInfo::exists(marker));
    }

    // A start at which the store obliges: the token goes, then the marker.
    state->refuseRemoves = false;
    {
        FirebaseAuth laterRun(endpoints, std::make_unique<MemoryRefreshTokenStore>(state));
        laterRun.setSignOutMarkerFile(marker);
        await(laterRun.restoreSession());
        QCOMPARE(laterRun.currentAccount(), std::nullopt);
        QTRY_VERIFY(!QFileInfo::exists(marker));
        // Checked right after the marker has gone, which holds because the token is removed first.
        // In the reverse order a run that stopped in between would leave a usable token and
        // nothing to block it.
        QCOMPARE(state->token, QString());
    }
    // Covers the whole test: none of the starts tried the token of the student who had signed out.
    QCOMPARE(service.count("/token?"), 0);
}

void TestFirebaseAuth::signInSettlesAPendingSignOut_data()
{
    QTest::addColumn<bool>("writeKept");
    QTest::newRow("new token kept") << true;
    QTest::newRow("new token refused too") << false;
}

void TestFirebaseAuth::signInSettlesAPendingSignOut()
{
    QFETCH(bool, writeKept);
    FakeAccountService service;
    service.respond = healthyService(3600);
    const FirebaseEndpoints endpoints = endpointsAt(service.hostAndPort());
    QTemporaryDir data;
    const QString marker = data.filePath(QStringLiteral("signed-out"));
    auto state = std::make_shared<MemoryRefreshTokenStore::State>();
    state->token = QStringLiteral("refresh-of-the-student-before");
    QFile pending(marker);
    // An empty file is enough, as its existence is what counts; this sets up the state that a
    // refused sign-out leaves behind.
    QVERIFY(pending.open(QIODevice::WriteOnly));
    pending.close();
    // Removals stay refused in both rows, so the old token can go in one way: by being overwritten
    // by the new sign-in's token.
    state->refuseRemoves = true;
    state->refuseWrites = !writeKept;

    FirebaseAuth auth(endpoints, std::make_unique<MemoryRefreshTokenStore>(state));
    auth.setSignOutMarkerFile(marker);
    await(auth.restoreSession());
    QCOMPARE(auth.currentAccount(), std::nullopt);
    await(auth.signIn(QStringLiteral("ayse@velnora.test"), kPassword));
    QTRY_COMPARE(state->writes, 1);  // the store has answered the sign-in's write
    // The marker may go once the new token has replaced the old one. If that write was refused,
    // the store still holds the token of the student before, and the marker has to stay to block
    // it.
    QTRY_COMPARE(QFileInfo::exists(marker), !writeKept);
    if (writeKept)
        QCOMPARE(keptRefreshToken(*state), QStringLiteral("refresh-0"));
    else
        QCOMPARE(state->token, QStringLiteral("refresh-of-the-student-before"));

    // Whose session the next start restores: the new one, or none at all.
    FirebaseAuth nextRun(endpoints, std::make_unique<MemoryRefreshTokenStore>(state));
    nextRun.setSignOutMarkerFile(marker);
    // Without the marker in the second row this start would take up the session of the student
    // before; with it, nobody is signed in.
    await(nextRun.restoreSession());
    if (writeKept)
        QCOMPARE(nextRun.currentAccount()->uid, QStringLiteral("u1"));
    else
        QCOMPARE(nextRun.currentAccount(), std::nullopt);
}

// Runs the tests on a QCoreApplication, which gives the sockets, timers and futures an event loop
// without needing a display.
QTEST_GUILESS_MAIN(TestFirebaseAuth)
#include "tst_firebase_auth.moc"
