// The document client against a scripted stand-in for the document store's
// gRPC service on 127.0.0.1: what every call carries, retries after a
// refused token, transactions rerun on abort, and the listen streams'
// refusals, reconnection with resume tokens, giving up, and listening again
// after an existence-filter mismatch — the answers the emulator never gives.
#include "support/relay_process.h"
#include "support/stream_recorder.h"
#include "support/test_support.h"

#include "backend/firebase/document_cache.h"
#include "backend/firebase/firestore_client.h"
#include "backend/firebase/firestore_watch.h"
#include "backend/firebase/listen_stream.h"

#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <mutex>

using namespace velnora;
using namespace velnora::firebase;
using velnora::testing::StreamRecorder;
using velnora::testing::failureOf;
using velnora::testing::kSlow;
using velnora::testing::waitFor;
namespace v1 = google::firestore::v1;

namespace {

const std::string kDatabase = "projects/demo-velnora/databases/(default)";
const std::string kRoot = kDatabase + "/documents";

// What the client sent with one call.
struct Received {
    // The headers by key, plus the entry ":method" that record() adds to tell the kinds of call
    // apart.
    std::map<std::string, std::string> metadata;
    // The time left when the call arrived, not a point in time, so a test can compare it with the
    // client's own limit.
    std::chrono::system_clock::duration deadlineIn{};
};

using ListenWriter = grpc::ServerReaderWriter<v1::ListenResponse, v1::ListenRequest>;

// The stand-in service. Each method answers with the script the test set,
// given the number of the call (0 for the first); calls and their requests
// are recorded.
class FakeFirestore final : public v1::Firestore::Service {
public:
    // The scripts run on gRPC's server threads and are read without the lock, so a test sets them
    // before its client makes a call. What a script shares with the test body is either atomic or
    // read after the call that wrote it has finished. A script left unset answers OK.
    std::function<grpc::Status(int, const v1::BatchGetDocumentsRequest &, v1::BatchGetDocumentsResponse *)> get;
    std::function<grpc::Status(int, const v1::CommitRequest &)> commit;
    // Writes the responses of one Listen call; returning leaves the stream
    // open until the client goes, unless the status is not OK.
    std::function<grpc::Status(int, const v1::ListenRequest &, ListenWriter &)> listen;

    // Guards the records below, which server threads fill. It is not recursive: a method that
    // calls record() must do so before taking the lock itself.
    std::mutex mutex;
    std::vector<Received> received;
    std::vector<v1::ListenRequest> listens;
    std::vector<v1::BeginTransactionRequest> begins;
    std::vector<v1::RollbackRequest> rollbacks;
    int commits = 0;

    // Counts the Listen calls whose first request was read, which is what the scripts number by.
    // The lock lets a test poll this while streams are still being opened.
    int listenCount()
    {
        std::lock_guard lock(mutex);
        return int(listens.size());
    }
    size_t rollbackCount()
    {
        std::lock_guard lock(mutex);
        return rollbacks.size();
    }
    // Returns a copy, because a reconnecting client may grow the vector as soon as the lock is
    // released. An index with no request yet makes at() throw.
    v1::ListenRequest listenRequest(int i)
    {
        std::lock_guard lock(mutex);
        return listens.at(size_t(i));
    }

    grpc::Status BatchGetDocuments(grpc::ServerContext *context, const v1::BatchGetDocumentsRequest *request,
                                   grpc::ServerWriter<v1::BatchGetDocumentsResponse> *writer) override
    {
        const int index = record(context, "get");
        v1::BatchGetDocumentsResponse response;
        const grpc::Status status = get ? get(index, *request, &response) : grpc::Status::OK;
        // A refusal sends no response, only the status. On success exactly one response goes out,
        // which is enough for the single-document reads made here.
        if (status.ok())
            writer->Write(response);
        return status;
    }
    grpc::Status Commit(grpc::ServerContext *context, const v1::CommitRequest *request,
                        v1::CommitResponse *) override
    {
        // record() takes the mutex and releases it again, so the block below can lock it. The
        // script then runs with no lock held.
        const int index = record(context, "commit");
        {
            std::lock_guard lock(mutex);
            ++commits;
        }
        return commit ? commit(index, *request) : grpc::Status::OK;
    }
    grpc::Status BeginTransaction(grpc::ServerContext *context, const v1::BeginTransactionRequest *request,
                                  v1::BeginTransactionResponse *response) override
    {
        record(context, "begin");
        std::lock_guard lock(mutex);
        begins.push_back(*request);
        // The request is already in the list, so the IDs start at tx1, and the n-th transaction of
        // a test is always txn with its number in place of n.
        response->set_transaction("tx" + std::to_string(begins.size()));
        return grpc::Status::OK;
    }
    grpc::Status Rollback(grpc::ServerContext *context, const v1::RollbackRequest *request,
                          google::protobuf::Empty *) override
    {
        record(context, "rollback");
        std::lock_guard lock(mutex);
        rollbacks.push_back(*request);
        return grpc::Status::OK;
    }
    grpc::Status Listen(grpc::ServerContext *context, ListenWriter *stream) override
    {
        record(context, "listen");
        v1::ListenRequest request;
        // The client went away before asking for anything. The call is in received, but it gets no
        // entry in listens and no script number.
        if (!stream->Read(&request))
            return grpc::Status::OK;
        // The number is taken and the request stored under one lock, so streams opened at the same
        // time get different numbers. The first sees an empty list and gets 0.
        int index = 0;
        {
            std::lock_guard lock(mutex);
            index = int(listens.size());
            listens.push_back(request);
        }
        // Run outside the lock: a script may block for a while, and the test must still be able to
        // call listenCount() meanwhile.
        const grpc::Status status = listen ? listen(index, request, *stream) : grpc::Status::OK;
        if (!status.ok())
            return status;
        v1::ListenRequest more;
        // Read() returns false once the client closes or cancels the stream. Returning before that
        // would end the stream from the server's side, and the client would see a break the test
        // did not ask for.
        while (stream->Read(&more)) {
        }
        return grpc::Status::OK;
    }

private:
    // Stores what the call carried and returns its number among the calls of the same method,
    // starting at 0. After get, commit, get the last one finds two gets and returns 1, so other
    // calls in between do not shift a script's numbering.
    int record(grpc::ServerContext *context, const std::string &method)
    {
        Received call;
        // The metadata only refers to memory that belongs to the call, so keys and values are
        // copied into strings that outlive it.
        for (const auto &[key, value] : context->client_metadata())
            call.metadata[std::string(key.data(), key.size())] = std::string(value.data(), value.size());
        // A colon cannot occur in a metadata key sent by a client, so this entry never hides a
        // real header.
        call.metadata[":method"] = method;
        call.deadlineIn = context->deadline() - std::chrono::system_clock::now();
        // Adding and counting happen under one lock. Otherwise two calls arriving together could
        // both count the other and get the same number.
        std::lock_guard lock(mutex);
        received.push_back(call);
        return int(std::count_if(received.begin(), received.end(),
                                 [&](const Received &r) { return r.metadata.at(":method") == method; }))
               - 1;
    }
};

// Builds one target change. With no IDs it applies to all targets of the stream, and readSeconds
// left at 0 leaves the read time unset, so that the message does not mark a consistent point.
v1::ListenResponse targetChange(v1::TargetChange::TargetChangeType type, std::vector<int> ids,
                                const std::string &resumeToken = {}, int readSeconds = 0)
{
    v1::ListenResponse response;
    v1::TargetChange *change = response.mutable_target_change();
    change->set_target_change_type(type);
    for (int id : ids)
        change->add_target_ids(id);
    change->set_resume_token(resumeToken);
    if (readSeconds > 0)
        change->mutable_read_time()->set_seconds(readSeconds);
    return response;
}

// One document with a single integer field n, by which tests tell versions and order apart. The
// path is relative to the document root, and updateSeconds should grow from one version of a
// document to the next.
v1::ListenResponse documentChange(const std::string &path, qint64 n, int updateSeconds)
{
    v1::ListenResponse response;
    v1::DocumentChange *change = response.mutable_document_change();
    v1::Document *document = change->mutable_document();
    document->set_name(kRoot + '/' + path);
    (*document->mutable_fields())["n"].set_integer_value(n);
    document->mutable_update_time()->set_seconds(updateSeconds);
    document->mutable_create_time()->set_seconds(1);
    // The scripts speak of target 1 throughout. It has to be the ID under which the client added
    // its target, or the change would not belong to the watch.
    change->add_target_ids(1);
    return response;
}

// The initial state of a target holding the given documents, up to a
// consistent point with the resume token.
void sendInitial(ListenWriter &stream, const std::vector<std::pair<std::string, qint64>> &documents,
                 const std::string &resumeToken, int readSeconds)
{
    // The order is that of the protocol: the target is acknowledged, its documents follow, CURRENT
    // says that they are complete, and the last message makes them a snapshot.
    stream.Write(targetChange(v1::TargetChange::ADD, {1}));
    for (const auto &[path, n] : documents)
        stream.Write(documentChange(path, n, readSeconds));
    stream.Write(targetChange(v1::TargetChange::CURRENT, {1}, resumeToken));
    // This one names no target and carries a read time, which is what marks everything sent before
    // it as consistent. Without it the client would have documents but no snapshot to show.
    stream.Write(targetChange(v1::TargetChange::NO_CHANGE, {}, resumeToken, readSeconds));
}

QStringList idsOf(const QuerySnapshot &snapshot)
{
    QStringList ids;
    for (const DocumentSnapshot &doc : snapshot.docs)
        ids << doc.id;
    return ids;
}

}  // namespace

// Each test function gets its own service, server and port from init(), so call numbers and
// recorded requests start afresh. A test sets the scripts, makes a client, then compares what the
// client reported with what the service recorded.
class TestFirestoreClient : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void callsCarryTokenAndRoutingHeaders_data();
    void callsCarryTokenAndRoutingHeaders();
    void readsOverASlowLink();
    void refusedTokenIsRefreshedOnce_data();
    void refusedTokenIsRefreshedOnce();
    void statusCodesByName_data();
    void statusCodesByName();
    void transactionRerunsWhenAborted();
    void transactionRetriesAbortsUntilItCommits();
    void transactionGivesUpOnceItsTimeIsUp();
    void transactionWithoutChangeRollsBack();
    void transactionCreatesWhatIsMissing();

    void watchRefusedAtOnce();
    void watchTargetRemovedWithCause();
    void watchResumesAfterBreak();
    void watchGivesUpAfterSilentAttempts();
    void watchThatShowedSomethingKeepsTrying();
    void restartShowsKeptSnapshotAndResumes_data();
    void restartShowsKeptSnapshotAndResumes();
    void watchRelistensAfterFilterMismatch();
    void burstLongerThanTheQueueArrivesWhole();
    void retryWaitsDoubleUpToTheCap();
    void newCredentialsReconnectWatches();

private:
    FirebaseEndpoints endpoints(bool authEmulated = true, int port = 0) const;
    std::unique_ptr<FirestoreClient> makeClient(bool authEmulated = true, int port = 0);

    // The server holds a plain pointer to the service, so the service has to be created first and
    // destroyed last.
    std::unique_ptr<FakeFirestore> m_service;
    std::unique_ptr<grpc::Server> m_server;
    int m_port = 0;
    // The tokens handed out, and whether each was a forced refresh.
    QStringList m_tokens;
    // One entry per fetch, so its size also says which token comes next.
    QList<bool> m_forced;
};

void TestFirestoreClient::init()
{
    m_service = std::make_unique<FakeFirestore>();
    grpc::ServerBuilder builder;
    // Port 0 lets the system choose a free one, so runs side by side do not collide. The chosen
    // port is written to m_port by BuildAndStart(), not by this call.
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &m_port);
    builder.RegisterService(m_service.get());
    m_server = builder.BuildAndStart();
    QVERIFY(m_server && m_port > 0);
    // More tokens than a test is expected to fetch; a fetch past the end of the list gets token-n
    // from makeClient().
    m_tokens = {QStringLiteral("token-1"), QStringLiteral("token-2"), QStringLiteral("token-3"),
                QStringLiteral("token-4"), QStringLiteral("token-5"), QStringLiteral("token-6")};
    m_forced.clear();
}

void TestFirestoreClient::cleanup()
{
    // A stream left open by a test would keep its Listen handler reading. Once the deadline
    // passes, the server cancels such calls, so shutting down cannot wait on them for good.
    if (m_server)
        m_server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
    m_server.reset();
    m_service.reset();
}

FirebaseEndpoints TestFirestoreClient::endpoints(bool authEmulated, int port) const
{
    FirebaseOptions options;
    options.projectId = QStringLiteral("demo-velnora");
    QProcessEnvironment env;
    env.insert(QStringLiteral("FIRESTORE_EMULATOR_HOST"), QStringLiteral("127.0.0.1:%1").arg(port ? port : m_port));
    // Nothing listens at this address and nothing calls it, as the tokens come from a function in
    // the test. Its presence alone tells the client that accounts are emulated, which decides
    // whether the token may be sent to the store.
    if (authEmulated)
        env.insert(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"), QStringLiteral("127.0.0.1:1"));
    return FirebaseEndpoints::from(options, env);
}

// A client whose token source hands out token-1, token-2, … one per fetch.
std::unique_ptr<FirestoreClient> TestFirestoreClient::makeClient(bool authEmulated, int port)
{
    // The fetch is noted before the token is looked up, so the index is the size less one: the
    // first fetch makes the list one long and gets entry 0, token-1.
    auto tokens = [this](bool forceRefresh) {
        m_forced << forceRefresh;
        const QString token = m_tokens.value(m_forced.size() - 1, QStringLiteral("token-n"));
        return QtFuture::makeReadyFuture(token);
    };
    // The last argument is the document cache. Without one, nothing is kept from one client to the
    // next, and each watch starts with nothing to show.
    return std::make_unique<FirestoreClient>(endpoints(authEmulated, port), tokens, nullptr);
}

void TestFirestoreClient::callsCarryTokenAndRoutingHeaders_data()
{
    QTest::addColumn<bool>("authEmulated");
    QTest::addColumn<QString>("authorization");
    QTest::newRow("emulated accounts") << true << "Bearer token-1";
    // A real account's token never goes over an unencrypted channel.
    QTest::newRow("real accounts, store emulated") << false << QString();
}

void TestFirestoreClient::callsCarryTokenAndRoutingHeaders()
{
    QFETCH(bool, authEmulated);
    QFETCH(QString, authorization);
    m_service->get = [](int, const v1::BatchGetDocumentsRequest &request, v1::BatchGetDocumentsResponse *response) {
        // The check is made in the script and answered with an error, because a failed QCOMPARE on
        // a server thread could not end the test function. The refusal reaches the test as a
        // failure of the read instead.
        if (request.database() != kDatabase || request.documents_size() != 1
            || request.documents(0) != kRoot + "/users/u1")
            return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "unexpected request");
        response->set_missing(request.documents(0));
        return grpc::Status::OK;
    };
    auto client = makeClient(authEmulated);
    auto read = client->getDocument("users/u1");
    QCOMPARE(failureOf(read), std::nullopt);
    // A missing document is a successful read whose snapshot says that it does not exist, not a
    // failure.
    QVERIFY(!read.result().exists);
    QCOMPARE(read.result().path, QStringLiteral("users/u1"));

    QCOMPARE(m_service->received.size(), size_t(1));
    const Received &call = m_service->received.front();
    // A header that was not sent gives a null string. QString compares null and empty as equal, so
    // the second row expects the token to be absent but would also accept an empty header.
    const auto header = [&call](const std::string &key) {
        const auto it = call.metadata.find(key);
        return it == call.metadata.end() ? QString() : QString::fromStdString(it->second);
    };
    QCOMPARE(header("authorization"), authorization);
    QCOMPARE(header("google-cloud-resource-prefix"), QString::fromStdString(kDatabase));
    // The value is the plain database name, with its slashes and parentheses not percent-encoded.
    QCOMPARE(header("x-goog-request-params"), QString::fromStdString("database=" + kDatabase));
    QVERIFY(call.deadlineIn > std::chrono::seconds(0));
    // The timeout travels in the grpc-timeout header rounded up to the
    // header's unit, so the server may see a hair more than was set.
    QVERIFY(call.deadlineIn <= FirestoreClient::kCallDeadline + std::chrono::milliseconds(100));
}

void TestFirestoreClient::readsOverASlowLink()
{
    // A link with a long round trip (a satellite or a crowded classroom
    // network): setting up a connection takes several of them, far longer
    // than the first wait between reconnection attempts. The first read
    // still gets through instead of failing while the connection is made.
    m_service->get = [](int, const v1::BatchGetDocumentsRequest &request, v1::BatchGetDocumentsResponse *response) {
        response->set_missing(request.documents(0));
        return grpc::Status::OK;
    };
    velnora::testing::RelayProcess link{quint16(m_port)};
    QVERIFY2(link.start(), qPrintable(link.problem()));
    QVERIFY2(link.setLatency(400), qPrintable(link.problem()));
    auto client = makeClient(true, link.port());
    auto read = client->getDocument("users/u1");
    // A longer wait than the default, so that the test measures whether the read succeeds and not
    // how fast the slow link is.
    QCOMPARE(failureOf(read, 60000), std::nullopt);
    QCOMPARE(read.result().path, QStringLiteral("users/u1"));
    // The read waited for the connection and was sent once; it did not fail underneath and get
    // repeated.
    QCOMPARE(m_service->received.size(), size_t(1));
}

void TestFirestoreClient::refusedTokenIsRefreshedOnce_data()
{
    QTest::addColumn<int>("refusals");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("refused once") << 1 << true;
    QTest::newRow("refused twice") << 2 << false;
}

// Commits numbered below refusals are refused. With one refusal, commit 0 fails and commit 1
// succeeds. With two, both fail and the second refusal is reported, as the client does not try a
// third time.
void TestFirestoreClient::refusedTokenIsRefreshedOnce()
{
    QFETCH(int, refusals);
    QFETCH(bool, succeeds);
    m_service->commit = [refusals](int index, const v1::CommitRequest &) {
        return index < refusals ? grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "token expired")
                                : grpc::Status::OK;
    };
    auto client = makeClient();
    const std::optional<Failure> failure = failureOf(client->setDocument("users/u1", {{"a", 1}}));
    QCOMPARE(failure.has_value(), !succeeds);
    if (failure)
        QCOMPARE(failure->codeText(), QStringLiteral("UNAUTHENTICATED"));
    // The same in both rows: an ordinary fetch, then one forced refresh. Without forcing, the
    // source could hand back the very token that was just refused.
    QCOMPARE(m_forced, (QList<bool>{false, true}));
    QCOMPARE(m_service->commits, 2);
    // The second attempt must carry the token from the refresh, not the one its first attempt was
    // built with.
    QCOMPARE(m_service->received.back().metadata.at("authorization"), std::string("Bearer token-2"));
}

void TestFirestoreClient::statusCodesByName_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("permission") << int(grpc::StatusCode::PERMISSION_DENIED) << "PERMISSION_DENIED";
    QTest::newRow("unavailable") << int(grpc::StatusCode::UNAVAILABLE) << "UNAVAILABLE";
    QTest::newRow("quota") << int(grpc::StatusCode::RESOURCE_EXHAUSTED) << "RESOURCE_EXHAUSTED";
    QTest::newRow("precondition") << int(grpc::StatusCode::FAILED_PRECONDITION) << "FAILED_PRECONDITION";
}

void TestFirestoreClient::statusCodesByName()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    // The script gives the same answer however often it is called, so the result does not depend
    // on whether the client tries a code again. The message is the same in every row, so the name
    // can only come from the code.
    m_service->get = [code](int, const v1::BatchGetDocumentsRequest &, v1::BatchGetDocumentsResponse *) {
        return grpc::Status(grpc::StatusCode(code), "Missing or insufficient permissions.");
    };
    auto client = makeClient();
    const std::optional<Failure> failure = failureOf(client->getDocument("users/u1"));
    QVERIFY(failure);
    QCOMPARE(failure->kind(), Failure::Kind::Backend);
    QCOMPARE(failure->codeText(), name);
    QCOMPARE(failure->message(), QStringLiteral("Missing or insufficient permissions."));
}

// The document counts up with each read: the reads give 10, 11 and 12, and the update adds one.
// The first two commits are refused, so only the third, with 13, is accepted. A client that reused
// its first read would send 11 each time.
void TestFirestoreClient::transactionRerunsWhenAborted()
{
    m_service->get = [](int index, const v1::BatchGetDocumentsRequest &request, v1::BatchGetDocumentsResponse *response) {
        v1::Document *found = response->mutable_found();
        found->set_name(request.documents(0));
        (*found->mutable_fields())["count"].set_integer_value(10 + index);
        return grpc::Status::OK;
    };
    // Filled on server threads and looked at only after the transaction has finished.
    std::vector<v1::CommitRequest> commits;
    m_service->commit = [&commits](int index, const v1::CommitRequest &request) {
        commits.push_back(request);
        return index < 2 ? grpc::Status(grpc::StatusCode::ABORTED, "contention") : grpc::Status::OK;
    };
    auto client = makeClient();
    QList<qint64> seen;
    auto tx = client->runTransaction("users/u1", [&seen](const DocumentSnapshot &doc) {
        seen << doc.data.value("count").toInteger();
        return std::optional(ValueMap{{"count", doc.data.value("count").toInteger() + 1}});
    });
    QCOMPARE(failureOf(tx), std::nullopt);
    // Each attempt reads afresh within its own transaction.
    QCOMPARE(seen, (QList<qint64>{10, 11, 12}));
    QCOMPARE(m_service->begins.size(), size_t(3));
    // The first attempt has nothing to refer to. Each later one names the transaction that was
    // aborted just before it, which lets the store treat it as a retry and not as a newcomer.
    QCOMPARE(m_service->begins.at(0).options().read_write().retry_transaction(), std::string());
    QCOMPARE(m_service->begins.at(1).options().read_write().retry_transaction(), std::string("tx1"));
    QCOMPARE(m_service->begins.at(2).options().read_write().retry_transaction(), std::string("tx2"));
    QCOMPARE(commits.size(), size_t(3));
    const v1::CommitRequest &last = commits.back();
    QCOMPARE(last.transaction(), std::string("tx3"));
    QCOMPARE(last.writes_size(), 1);
    QCOMPARE(last.writes(0).update().fields().at("count").integer_value(), qint64(13));
    // The commit is an ordinary update: it touches only the field that the function returned and
    // requires the document to exist.
    QCOMPARE(last.writes(0).update_mask().field_paths_size(), 1);
    QVERIFY(last.writes(0).current_document().exists());
}

void TestFirestoreClient::transactionRetriesAbortsUntilItCommits()
{
    m_service->get = [](int, const v1::BatchGetDocumentsRequest &request, v1::BatchGetDocumentsResponse *response) {
        response->set_missing(request.documents(0));
        return grpc::Status::OK;
    };
    // More aborts than any fixed number of tries would allow.
    constexpr int kAborts = 8;
    // Commits 0 to 7 are aborted and commit 8 goes through, which makes nine attempts in all.
    m_service->commit = [](int index, const v1::CommitRequest &) {
        return index < kAborts ? grpc::Status(grpc::StatusCode::ABORTED, "contention") : grpc::Status::OK;
    };
    auto client = makeClient();
    int runs = 0;
    auto tx = client->runTransaction("users/u1", [&runs](const DocumentSnapshot &) {
        ++runs;
        return std::optional(ValueMap{{"a", 1}});
    });
    QCOMPARE(failureOf(tx, kSlow), std::nullopt);
    // The update function runs once per attempt, not once per transaction, so whatever it does
    // besides returning fields is repeated too.
    QCOMPARE(runs, kAborts + 1);
    QCOMPARE(m_service->commits, kAborts + 1);
    QCOMPARE(m_service->begins.size(), size_t(kAborts + 1));
}

// Aborts that go on past the transaction's time end it with the store's
// ABORTED; a transaction whose time is up when it starts tries once.
void TestFirestoreClient::transactionGivesUpOnceItsTimeIsUp()
{
    m_service->get = [](int, const v1::BatchGetDocumentsRequest &request, v1::BatchGetDocumentsResponse *response) {
        response->set_missing(request.documents(0));
        return grpc::Status::OK;
    };
    m_service->commit = [](int, const v1::CommitRequest &) {
        return grpc::Status(grpc::StatusCode::ABORTED, "contention");
    };
    auto client = makeClient();
    int runs = 0;
    // The counter is shared by both transactions below and is not reset in between.
    auto update = [&runs](const DocumentSnapshot &) {
        ++runs;
        return std::optional(ValueMap{{"a", 1}});
    };

    // The deadline has already passed when the transaction starts. It is looked at only after an
    // attempt has been aborted, so one complete attempt is still made.
    auto atOnce = client->runTransaction("users/u1", update, QDeadlineTimer(0));
    std::optional<Failure> failure = failureOf(atOnce, kSlow);
    QVERIFY(failure);
    QCOMPARE(failure->code(), errc::Aborted);
    QCOMPARE(failure->message(), QStringLiteral("contention"));
    QCOMPARE(runs, 1);
    QCOMPARE(m_service->commits, 1);

    // With time to spare it begins again after each abort, and still ends
    // once the time is up.
    auto later = client->runTransaction("users/u1", update, QDeadlineTimer(200));
    failure = failureOf(later, kSlow);
    QVERIFY(failure);
    QCOMPARE(failure->code(), errc::Aborted);
    // Both sides include the first transaction's single attempt. How many attempts fit into the
    // time depends on the machine, so the test fixes no number and only requires that each run of
    // the update led to one commit.
    QCOMPARE(m_service->commits, runs);
}

void TestFirestoreClient::transactionWithoutChangeRollsBack()
{
    m_service->get = [](int, const v1::BatchGetDocumentsRequest &request, v1::BatchGetDocumentsResponse *response) {
        response->set_missing(request.documents(0));
        return grpc::Status::OK;
    };
    auto client = makeClient();
    // The document is missing, so the function returns nullopt, which means that there is nothing
    // to write.
    auto tx = client->runTransaction("users/u1", [](const DocumentSnapshot &doc) {
        return doc.exists ? std::optional(ValueMap{{"a", 1}}) : std::nullopt;
    });
    QCOMPARE(failureOf(tx), std::nullopt);
    // The rollback may arrive after the transaction has already been reported as finished, so it
    // is polled for. It ends tx1 at the store, which would otherwise hold on to it until it
    // expired.
    QTRY_COMPARE(m_service->rollbackCount(), size_t(1));
    QCOMPARE(m_service->rollbacks.front().transaction(), std::string("tx1"));
    QCOMPARE(m_service->commits, 0);
}

// A transaction that may create its document commits a missing one whole,
// with the precondition that it still does not exist; refused because it
// does now (another writer got in, and the store did not abort for that),
// it reads again and its update sees the document. An existing document is
// updated as usual.
void TestFirestoreClient::transactionCreatesWhatIsMissing()
{
    // The document appears (another writer creates it) once this many reads
    // have been answered.
    std::atomic<int> reads = 0;
    // The largest int stands for never: in the first part no read finds the document.
    std::atomic<int> appearsAfter = std::numeric_limits<int>::max();
    m_service->get = [&](int, const v1::BatchGetDocumentsRequest &request, v1::BatchGetDocumentsResponse *response) {
        // Compares the number of reads before this one. With appearsAfter at 1, the first read has
        // 0 before it and finds nothing, and the second has 1 and finds the document.
        if (reads++ < appearsAfter) {
            response->set_missing(request.documents(0));
            return grpc::Status::OK;
        }
        v1::Document *found = response->mutable_found();
        found->set_name(request.documents(0));
        (*found->mutable_fields())["theirs"].set_integer_value(1);
        return grpc::Status::OK;
    };
    std::vector<v1::CommitRequest> commits;
    m_service->commit = [&](int, const v1::CommitRequest &request) {
        commits.push_back(request);
        const v1::Precondition &precondition = request.writes(0).current_document();
        // Only a precondition that is present and says false marks a creation. An absent one also
        // reads as false through exists(), hence the check of has_exists().
        const bool creating = precondition.has_exists() && !precondition.exists();
        // With appearsAfter at 1, the first read has raised reads to 1 by the time its commit
        // arrives, so the creation is refused. The commit after the second read requires an
        // existing document and passes.
        if (creating && reads >= appearsAfter)
            return grpc::Status(grpc::StatusCode::ALREADY_EXISTS, "entity already exists");
        return grpc::Status::OK;
    };
    auto client = makeClient();
    QList<bool> seen;
    auto orCreate = [&](QDeadlineTimer retryUntil) {
        return client->runTransaction(
            "users/u1",
            [&seen](const DocumentSnapshot &doc) {
                // Shows what each attempt saw, and by its length how many attempts there were.
                seen << doc.exists;
                return std::optional(ValueMap{{"b", 2}, {"a", 1}});
            },
            retryUntil, TransactionMode::CreateIfMissing);
    };

    // Missing: the whole document, only while it still does not exist.
    QCOMPARE(failureOf(orCreate(QDeadlineTimer(QDeadlineTimer::Forever))), std::nullopt);
    QCOMPARE(seen, QList<bool>{false});
    QCOMPARE(commits.size(), size_t(1));
    QCOMPARE(commits.at(0).transaction(), std::string("tx1"));
    const v1::Write create = commits.at(0).writes(0);
    // No mask, as there are no older fields to keep: the two fields are the whole new document.
    QVERIFY(!create.has_update_mask());
    QVERIFY(create.current_document().has_exists());
    QVERIFY(!create.current_document().exists());
    QCOMPARE(create.update().fields().size(), size_t(2));
    QCOMPARE(create.update().fields().at("b").integer_value(), qint64(2));

    // Created by another writer between the read and the commit: read again,
    // the document is found and updated as usual.
    reads = 0;
    // Takes effect together with the reset of reads: the document now appears between the first
    // read and its commit.
    appearsAfter = 1;
    seen.clear();
    commits.clear();
    QCOMPARE(failureOf(orCreate(QDeadlineTimer(QDeadlineTimer::Forever)), kSlow), std::nullopt);
    QCOMPARE(seen, (QList<bool>{false, true}));
    QCOMPARE(commits.size(), size_t(2));
    const v1::Write update = commits.at(1).writes(0);
    // The second attempt names its two fields in a mask, so the other writer's field "theirs" is
    // left alone. Repeating the creation's write would have replaced the document.
    QCOMPARE(update.update_mask().field_paths_size(), 2);
    QVERIFY(update.current_document().exists());

    // Refused once the time is up: the transaction ends as a conflict does.
    reads = 0;
    // appearsAfter is still 1 from the part before, so the creation is refused again, but now no
    // time is left for a second read.
    seen.clear();
    const std::optional<Failure> failure = failureOf(orCreate(QDeadlineTimer(0)), kSlow);
    QVERIFY(failure);
    // The store's code was ALREADY_EXISTS. It is reported as Aborted, so a caller that handles
    // conflicts has one code to look for, while the store's message is kept.
    QCOMPARE(failure->code(), errc::Aborted);
    QCOMPARE(failure->message(), QStringLiteral("entity already exists"));
    QCOMPARE(seen, QList<bool>{false});
}

void TestFirestoreClient::watchRefusedAtOnce()
{
    m_service->listen = [](int, const v1::ListenRequest &, ListenWriter &) {
        return grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "Missing or insufficient permissions.");
    };
    auto client = makeClient();
    StreamRecorder<DocumentSnapshot> watch;
    watch.listen(client->watchDocument("users/u1"));
    QTRY_COMPARE(watch.errors.size(), size_t(1));
    QCOMPARE(watch.errors.front().code(), errc::PermissionDenied);
    // Longer than the stream's first wait before reconnecting, so a retry made by mistake would
    // show up in the count. Asking again cannot help against a refusal.
    QTest::qWait(600);
    QCOMPARE(m_service->listenCount(), 1);
    QVERIFY(watch.values.isEmpty());

    // The request: the one document as the one target.
    const v1::ListenRequest request = m_service->listenRequest(0);
    QCOMPARE(request.database(), kDatabase);
    QCOMPARE(request.add_target().target_id(), FirestoreWatch::kTargetId);
    QCOMPARE(request.add_target().documents().documents(0), kRoot + "/users/u1");
    // A first listen has no earlier state to resume from.
    QVERIFY(request.add_target().resume_token().empty());
}

void TestFirestoreClient::watchTargetRemovedWithCause()
{
    m_service->listen = [](int, const v1::ListenRequest &, ListenWriter &stream) {
        stream.Write(targetChange(v1::TargetChange::ADD, {1}));
        // Here the call itself is accepted, and the refusal comes as a message on the stream: the
        // target is removed, with the reason in its cause.
        v1::ListenResponse removal = targetChange(v1::TargetChange::REMOVE, {1});
        removal.mutable_target_change()->mutable_cause()->set_code(int(grpc::StatusCode::PERMISSION_DENIED));
        removal.mutable_target_change()->mutable_cause()->set_message("Missing or insufficient permissions.");
        stream.Write(removal);
        // OK leaves the stream open, so the failure the listener hears can only come from the
        // removal and not from the call ending.
        return grpc::Status::OK;
    };
    auto client = makeClient();
    StreamRecorder<QuerySnapshot> watch;
    watch.listen(client->watchCollection("courses", std::nullopt));
    QTRY_COMPARE(watch.errors.size(), size_t(1));
    QCOMPARE(watch.errors.front().code(), errc::PermissionDenied);
    // As in watchRefusedAtOnce(), time enough for a mistaken second attempt to show.
    QTest::qWait(600);
    QCOMPARE(m_service->listenCount(), 1);
}

void TestFirestoreClient::watchResumesAfterBreak()
{
    // The first connection delivers one lesson and then breaks. The second sends only lesson b, as
    // a store does for a target resumed from r1, so a can appear in the second snapshot only if
    // the client kept it.
    m_service->listen = [](int index, const v1::ListenRequest &, ListenWriter &stream) {
        if (index == 0) {
            sendInitial(stream, {{"courses/c1/lessons/a", 1}}, "r1", 100);
            return grpc::Status(grpc::StatusCode::UNAVAILABLE, "connection reset");
        }
        stream.Write(targetChange(v1::TargetChange::ADD, {1}));
        stream.Write(documentChange("courses/c1/lessons/b", 2, 200));
        stream.Write(targetChange(v1::TargetChange::CURRENT, {1}, "r2"));
        stream.Write(targetChange(v1::TargetChange::NO_CHANGE, {}, "r2", 200));
        return grpc::Status::OK;
    };
    auto client = makeClient();
    StreamRecorder<QuerySnapshot> watch;
    // Ordering by n puts a, with 1, before b, with 2.
    watch.listen(client->watchCollection("courses/c1/lessons", OrderBy{"n"}));
    QTRY_COMPARE(watch.values.size(), 2);
    QCOMPARE(idsOf(watch.values.at(0)), QStringList{"a"});
    // The resumed target keeps what it had and adds what changed since.
    QCOMPARE(idsOf(watch.values.at(1)), (QStringList{"a", "b"}));
    QVERIFY(watch.errors.empty());

    QCOMPARE(m_service->listenCount(), 2);
    const v1::Target first = m_service->listenRequest(0).add_target();
    QVERIFY(first.resume_token().empty());
    QCOMPARE(first.query().parent(), kRoot + "/courses/c1");
    QCOMPARE(first.query().structured_query().order_by(0).field().field_path(), std::string("n"));
    const v1::Target second = m_service->listenRequest(1).add_target();
    // The token of the last consistent point before the break. Without it the store would send the
    // whole collection again.
    QCOMPARE(second.resume_token(), std::string("r1"));
    // A resume token only has meaning for the query it was given for, so the reconnection must ask
    // for exactly the same one.
    QCOMPARE(second.query().SerializeAsString(), first.query().SerializeAsString());
}

void TestFirestoreClient::watchGivesUpAfterSilentAttempts()
{
    // Nothing to show yet: the listener hears of the failure.
    m_service->listen = [](int, const v1::ListenRequest &, ListenWriter &) {
        return grpc::Status(grpc::StatusCode::UNAVAILABLE, "backend unavailable");
    };
    auto client = makeClient();
    // Attached before the watch starts, so that the change to unreachable cannot be missed.
    QSignalSpy reachable(client.get(), &FirestoreClient::reachableChanged);
    StreamRecorder<DocumentSnapshot> watch;
    watch.listen(client->watchDocument("users/u1"));
    // The waits between attempts grow, so giving up takes longer than the default timeout allows
    // for.
    QTRY_VERIFY_WITH_TIMEOUT(!watch.errors.empty(), 20000);
    QCOMPARE(watch.errors.size(), size_t(1));
    QCOMPARE(watch.errors.front().code(), errc::Unavailable);
    QVERIFY(watch.values.isEmpty());
    QCOMPARE(m_service->listenCount(), ListenStream::kMaxSilentAttempts);
    QVERIFY(!client->isReachable());
    // A row of failed attempts is one change of state: the signal is sent when reachability
    // changes, not with each failure.
    QCOMPARE(reachable.size(), 1);
    QTest::qWait(600);
    // After the failure has been reported the stream stays quiet; going on would need a new watch.
    QCOMPARE(m_service->listenCount(), ListenStream::kMaxSilentAttempts);
}

void TestFirestoreClient::watchThatShowedSomethingKeepsTrying()
{
    std::atomic<bool> serviceBack = false;
    m_service->listen = [&serviceBack](int index, const v1::ListenRequest &, ListenWriter &stream) {
        // The first connection shows the document before it breaks. That one snapshot is what
        // separates this watch from the one in watchGivesUpAfterSilentAttempts().
        if (index == 0) {
            sendInitial(stream, {{"users/u1", 1}}, "r1", 100);
            return grpc::Status(grpc::StatusCode::UNAVAILABLE, "connection reset");
        }
        if (!serviceBack)
            return grpc::Status(grpc::StatusCode::UNAVAILABLE, "backend unavailable");
        stream.Write(targetChange(v1::TargetChange::ADD, {1}));
        stream.Write(documentChange("users/u1", 2, 200));
        stream.Write(targetChange(v1::TargetChange::CURRENT, {1}, "r2"));
        stream.Write(targetChange(v1::TargetChange::NO_CHANGE, {}, "r2", 200));
        return grpc::Status::OK;
    };
    auto client = makeClient();
    StreamRecorder<DocumentSnapshot> watch;
    watch.listen(client->watchDocument("users/u1"));
    QTRY_COMPARE(watch.values.size(), 1);
    QTRY_VERIFY(!client->isReachable());
    // Well past the attempts that fail a watch with nothing to show; each
    // wait is cut short as when the network comes back.
    QTRY_VERIFY_WITH_TIMEOUT((client->retryNow(), m_service->listenCount() > 2 + ListenStream::kMaxSilentAttempts),
                             20000);
    // At least kMaxSilentAttempts + 3 requests have arrived by now. Only the first was answered,
    // so the attempts without an answer are past the limit by two or more.
    QVERIFY(watch.errors.empty());
    QCOMPARE(watch.values.size(), 1);
    QVERIFY(!client->isReachable());

    serviceBack = true;
    // The comma expression calls retryNow() on each poll and then tests the size, so the test does
    // not sit through waits that have grown by now.
    QTRY_VERIFY_WITH_TIMEOUT((client->retryNow(), watch.values.size() == 2), 20000);
    QCOMPARE(watch.values.last().data.value("n"), Value(2));
    QVERIFY(client->isReachable());
    QVERIFY(watch.errors.empty());
    // The attempts that failed in between did not cost the watch its token: it still resumes from
    // the only snapshot it got.
    QCOMPARE(m_service->listenRequest(m_service->listenCount() - 1).add_target().resume_token(), std::string("r1"));
}

void TestFirestoreClient::restartShowsKeptSnapshotAndResumes_data()
{
    QTest::addColumn<bool>("keep");
    QTest::newRow("without kept snapshots") << false;
    QTest::newRow("with kept snapshots") << true;
}

// Two runs of the app watch an unchanged catalogue of 20 courses, through a
// stand-in that honours resume tokens as the hosted store does: a target
// resumed from the token of the catalogue's current state gets no documents.
void TestFirestoreClient::restartShowsKeptSnapshotAndResumes()
{
    QFETCH(bool, keep);
    constexpr int kCourses = 20;
    // These are shared between the server's threads and the test's, hence atomic.
    std::atomic<int> documentsSent = 0;
    std::atomic<int> answered = 0;
    std::atomic<bool> answer = true;
    m_service->listen = [&](int, const v1::ListenRequest &request, ListenWriter &stream) {
        // Holds back the whole answer until the test allows it. While it does, nothing but a kept
        // snapshot can reach the listener.
        while (!answer)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stream.Write(targetChange(v1::TargetChange::ADD, {1}));
        // Any request without the current token gets all 20 documents. One with r1 gets only the
        // confirmation that nothing has changed.
        if (request.add_target().resume_token() != "r1") {
            for (int i = 0; i < kCourses; ++i)
                stream.Write(documentChange("courses/c" + std::to_string(100 + i), i, 100));
            documentsSent += kCourses;
        }
        stream.Write(targetChange(v1::TargetChange::CURRENT, {1}, "r1"));
        stream.Write(targetChange(v1::TargetChange::NO_CHANGE, {}, "r1", 100));
        // Raised after the last write, so once it equals the number of requests, all answers have
        // been sent.
        ++answered;
        return grpc::Status::OK;
    };
    QTemporaryDir dir;
    // One run of the app. Cache and client are new each time and share only the directory and the
    // account, so what the second run knows it must have read from disk. The cache is declared
    // first because the client uses it until it is destroyed.
    auto run = [&](bool serverAnswers) {
        DocumentCache cache(dir.path(), QStringLiteral("demo-velnora"));
        cache.setAccount(QStringLiteral("u1"));
        auto tokens = [](bool) { return QtFuture::makeReadyFuture(QStringLiteral("token")); };
        FirestoreClient client(endpoints(), tokens, keep ? &cache : nullptr);
        StreamRecorder<QuerySnapshot> watch;
        answer = serverAnswers;
        watch.listen(client.watchCollection("courses", std::nullopt));
        // With the answer held back, the first value can come only from the cache.
        QTRY_COMPARE(watch.values.size(), 1);
        QCOMPARE(watch.values.first().docs.size(), kCourses);
        answer = true;
        // The store's answer changes nothing, so the listener hears nothing
        // more.
        QTRY_COMPARE(answered.load(), m_service->listenCount());
        // Sending is not receiving: this leaves the client time to handle the answer, so that a
        // needless second snapshot would be counted below.
        QTest::qWait(200);
        watch.subscription.cancel();
        QCOMPARE(watch.values.size(), 1);
        QVERIFY(watch.errors.empty());
    };
    run(true);
    // A failed check inside the lambda leaves only the lambda, so the test function has to look
    // for the failure itself before it goes on.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(documentsSent.load(), kCourses);
    // From here on only what the second run receives is counted.
    documentsSent = 0;
    // The second run: with kept snapshots the catalogue shows before the
    // store answers at all.
    run(!keep);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_service->listenCount(), 2);
    qInfo().noquote() << QStringLiteral("documents received on a restart with the catalogue unchanged: %1")
                             .arg(documentsSent.load());
    // With the cache the second run resumes from r1 and receives 0 documents; without it there is
    // no token and all 20 come again.
    QCOMPARE(documentsSent.load(), keep ? 0 : kCourses);
    QCOMPARE(m_service->listenRequest(1).add_target().resume_token(), keep ? std::string("r1") : std::string());
}

void TestFirestoreClient::watchRelistensAfterFilterMismatch()
{
    m_service->listen = [](int index, const v1::ListenRequest &, ListenWriter &stream) {
        if (index == 0) {
            sendInitial(stream, {{"courses/a", 1}, {"courses/b", 2}}, "r1", 100);
            // One of the two was deleted without a word.
            v1::ListenResponse filter;
            // The filter says that the target holds one document while the client has two. It does
            // not say which one is gone, so the client cannot repair its state by itself.
            filter.mutable_filter()->set_target_id(1);
            filter.mutable_filter()->set_count(1);
            stream.Write(filter);
            // The stream stays open, so it is the client that has to end it and listen again.
            return grpc::Status::OK;
        }
        sendInitial(stream, {{"courses/a", 1}}, "r2", 200);
        return grpc::Status::OK;
    };
    auto client = makeClient();
    StreamRecorder<QuerySnapshot> watch;
    watch.listen(client->watchCollection("courses", std::nullopt));
    QTRY_COMPARE(watch.values.size(), 2);
    QCOMPARE(idsOf(watch.values.at(0)), (QStringList{"a", "b"}));
    QCOMPARE(idsOf(watch.values.at(1)), QStringList{"a"});
    QCOMPARE(m_service->listenCount(), 2);
    // The token is dropped on purpose: resuming from r1 would continue from the state that was
    // just found to be wrong, and b would never go away.
    QVERIFY(m_service->listenRequest(1).add_target().resume_token().empty());
    QVERIFY(watch.errors.empty());
}

// The stand-in sends several times as many responses as may wait for the
// UI thread at once: the reading thread waits for room each time, and the
// listener gets them all, in order.
void TestFirestoreClient::burstLongerThanTheQueueArrivesWhole()
{
    constexpr int kDocuments = 5 * ListenStream::kMaxQueuedResponses;
    m_service->listen = [](int, const v1::ListenRequest &, ListenWriter &stream) {
        std::vector<std::pair<std::string, qint64>> documents;
        // Numbers starting at 1000 have four digits for up to 9000 documents, so sorting by name
        // gives the order in which they were sent, and the check of n below can rely on the
        // position.
        for (int i = 0; i < kDocuments; ++i)
            documents.emplace_back("courses/c" + std::to_string(1000 + i), i);
        sendInitial(stream, documents, "r1", 100);
        return grpc::Status::OK;
    };
    auto client = makeClient();
    StreamRecorder<QuerySnapshot> watch;
    watch.listen(client->watchCollection("courses", std::nullopt));
    // Only the end of the burst is a consistent point, so the listener gets one snapshot with
    // everything in it and none in between.
    QTRY_COMPARE_WITH_TIMEOUT(watch.values.size(), 1, kSlow);
    const QuerySnapshot &snapshot = watch.values.first();
    QCOMPARE(snapshot.docs.size(), kDocuments);
    for (int i = 0; i < kDocuments; ++i)
        QCOMPARE(snapshot.docs.at(i).data.value("n"), Value(qint64(i)));
    QVERIFY(watch.errors.empty());
    // A single call: waiting for room held the stream back without breaking it.
    QCOMPARE(m_service->listenCount(), 1);
}

// A stream that keeps breaking waits twice as long after each break, up to
// the cap, and from the start again once a connection got an answer. Each
// wait is cut short here (as when the network comes back); the stream
// reports the wait it would make after the next break.
void TestFirestoreClient::retryWaitsDoubleUpToTheCap()
{
    // The number of the one connection that gets an answer, counted from 0. The eleven before it,
    // 0 to 10, break in silence.
    constexpr int kAnswering = 11;
    m_service->listen = [](int index, const v1::ListenRequest &, ListenWriter &stream) {
        if (index == kAnswering)
            sendInitial(stream, {{"users/u1", 1}}, "r1", 100);
        // Every connection breaks, including the one that has just been answered, so there is a
        // wait to record after each.
        return grpc::Status(grpc::StatusCode::UNAVAILABLE, "backend unavailable");
    };
    auto tokens = [](bool) { return QtFuture::makeReadyFuture(QStringLiteral("token")); };
    QList<qint64> waits;
    int responses = 0;
    // The handlers need the stream while it is still being constructed. The pointer is set before
    // start(), and no handler runs before that.
    ListenStream *self = nullptr;
    ListenStream stream(std::make_shared<FirestoreConnection>(endpoints()), tokens,
                        ListenStream::Handlers{
                            [] {
                                v1::Target target;
                                target.mutable_documents()->add_documents(kRoot + "/users/u1");
                                target.set_target_id(1);
                                return target;
                            },
                            {},
                            [&](const v1::ListenResponse &) { ++responses; },
                            [](const Failure &failure) { QFAIL(qPrintable(failure.toString())); },
                            [&](const Failure &) {
                                // Read while the break is being reported, when the delay has
                                // already been doubled for the next time. That is why the first
                                // value is 500 and not 250.
                                waits << qint64(self->nextRetryDelay().count());
                                // Queued, so that the stream finishes dealing with this break
                                // before it is told to cut the wait short.
                                QMetaObject::invokeMethod(self, [&] { self->retryNow(); }, Qt::QueuedConnection);
                            },
                        });
    self = &stream;
    // Without this the stream would give up after kMaxSilentAttempts, long before the waits reach
    // the cap.
    stream.setKeepTrying(true);
    QCOMPARE(stream.nextRetryDelay(), ListenStream::kFirstRetryDelay);
    stream.start();
    // Thirteen waits: one for each of the eleven silent connections, one after the connection that
    // answered, and one more to show the doubling start again.
    QTRY_VERIFY_WITH_TIMEOUT(waits.size() >= kAnswering + 2, kSlow);
    stream.stop();
    // 0.5 s after the first break (the first wait being 0.25 s), doubling to
    // the cap of a minute.
    const QList<qint64> expected{500, 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000, 60000,
                                 // the connection that answered starts over
                                 500, 1000};
    // Further breaks may have been recorded before the stream was stopped, so only the first
    // thirteen are compared.
    QCOMPARE(waits.mid(0, expected.size()), expected);
    QVERIFY(responses > 0);
    QCOMPARE(ListenStream::kMaxRetryDelay, std::chrono::milliseconds(60000));
}

void TestFirestoreClient::newCredentialsReconnectWatches()
{
    m_service->listen = [](int index, const v1::ListenRequest &, ListenWriter &stream) {
        // Connection 0 sends n = 0 with token r1, and connection 1 sends n = 1 with token r2. The
        // values and tokens thus tell which connection a snapshot came from.
        sendInitial(stream, {{"users/u1", index}}, "r" + std::to_string(index + 1), 100 + index);
        return grpc::Status::OK;
    };
    auto client = makeClient();
    StreamRecorder<DocumentSnapshot> watch;
    watch.listen(client->watchDocument("users/u1"));
    QTRY_COMPARE(watch.values.size(), 1);
    // The first stream is still open and healthy, so the second connection is due to this call
    // alone.
    client->credentialsChanged();
    QTRY_COMPARE(watch.values.size(), 2);
    QCOMPARE(watch.values.last().data.value("n"), Value(1));
    QCOMPARE(m_service->listenCount(), 2);
    // New credentials do not cost the watch its state: the new stream resumes where the old one
    // stood.
    QCOMPARE(m_service->listenRequest(1).add_target().resume_token(), std::string("r1"));
    // Taken only now, because listenCount() and listenRequest() above lock the same mutex and
    // would block for ever if it were already held here.
    std::lock_guard lock(m_service->mutex);
    // The reconnection fetched a token of its own; reusing token-1 would keep the watch on the old
    // credentials.
    QCOMPARE(m_service->received.back().metadata.at("authorization"), std::string("Bearer token-2"));
}

QTEST_GUILESS_MAIN(TestFirestoreClient)
#include "tst_firestore_client.moc"
