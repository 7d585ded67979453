// velnora-admin against a hosted project, here the local emulators: the
// catalogue import in commits, with its retries and refusals; the service
// account's sign-in against a token service on 127.0.0.1 that checks the
// signed assertion with the public half of a key made here, and refuses
// assertions signed with another key or naming another account, audience,
// scope or time; keys and settings that are refused before anything is
// written; and a running client that sees an import at once and whose
// progress the report then shows.
#include "support/firebase_emulators.h"
#include "support/memory_refresh_token_store.h"
#include "support/test_support.h"

#include "admin/hosted_admin_store.h"
#include "admin/service_account_token.h"
#include "backend/firebase/firebase_backend.h"
#include "providers/app_providers.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <tuple>

using namespace velnora;
using namespace velnora::test;
using namespace velnora::testing;

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

const QString kIssuer = QStringLiteral("velnora-admin@demo-key.iam.gserviceaccount.com");
const QString kAccessToken = QStringLiteral("ya29.test-access-token");
const QString kScope = QStringLiteral("https://www.googleapis.com/auth/datastore");

// Two courses, three lessons.
const QByteArray kTwoCourses =
    "{\"courses\": ["
    "{\"id\": \"c1\", \"title\": \"Arduino\", \"lessons\": ["
    "{\"id\": \"l1\", \"title\": \"Bir\", \"videoUrl\": \"https://example.invalid/1.mp4\", \"order\": 1},"
    "{\"id\": \"l2\", \"title\": \"\u0130ki\", \"videoUrl\": \"https://example.invalid/2.mp4\", \"order\": 2}]},"
    "{\"id\": \"c2\", \"title\": \"Satran\u00e7\", \"lessons\": ["
    "{\"id\": \"l1\", \"title\": \"Bir\", \"videoUrl\": \"https://example.invalid/a.mp4\"}]}]}";

// One course of n lessons (n + 1 writes) and a small one after it.
QByteArray bigCatalogue(int n)
{
    QByteArray json = "{\"courses\": [{\"id\": \"buyuk\", \"title\": \"B\u00fcy\u00fck\", \"lessons\": [";
    for (int i = 1; i <= n; ++i)
        json += QStringLiteral("%1{\"id\": \"l%2\", \"title\": \"Ders %2\", \"videoUrl\": \"https://example.invalid/%2.mp4\"}")
                    .arg(i > 1 ? "," : "")
                    .arg(i)
                    .toUtf8();
    json += "]}, {\"id\": \"kucuk\", \"title\": \"K\u00fc\u00e7\u00fck\", \"lessons\": ["
            "{\"id\": \"l1\", \"title\": \"Bir\", \"videoUrl\": \"https://example.invalid/k.mp4\"}]}]}";
    return json;
}

QString writeFile(const QString &path, const QByteArray &content, QFileDevice::Permissions permissions =
                                                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    f.close();
    f.setPermissions(permissions);
    return path;
}

QByteArray bioText(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, size);
}

// A fresh RSA key: its private half in PEM (PKCS #8) and its public half.
std::pair<QByteArray, QByteArray> makeRsaKey()
{
    EVP_PKEY *key = EVP_RSA_gen(2048);
    if (!key)
        qFatal("no RSA key");
    BIO *priv = BIO_new(BIO_s_mem());
    BIO *pub = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(priv, key, nullptr, nullptr, 0, nullptr, nullptr);
    PEM_write_bio_PUBKEY(pub, key);
    std::pair<QByteArray, QByteArray> pems{bioText(priv), bioText(pub)};
    BIO_free(priv);
    BIO_free(pub);
    EVP_PKEY_free(key);
    return pems;
}

QByteArray keyJson(const QByteArray &privatePem, const QString &tokenUri, const QString &type = "service_account")
{
    return QJsonDocument(QJsonObject{{"type", type},
                                     {"project_id", "demo-key"},
                                     {"private_key_id", "k1"},
                                     {"private_key", QString::fromLatin1(privatePem)},
                                     {"client_email", kIssuer},
                                     {"client_id", "1"},
                                     {"token_uri", tokenUri}})
        .toJson();
}

}  // namespace

class TestVelnoraAdminHosted : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void importsListsAndReplaces();
    void waitsForASlowService();
    void refusesBadCataloguesAsTheEmbeddedStoreDoes_data();
    void refusesBadCataloguesAsTheEmbeddedStoreDoes();
    void largeCatalogueInCommits();
    void hugeTextsInCommitsOfTheirSize();
    void commitRetries_data();
    void commitRetries();
    void serviceAccountSignsIn();
    void refusesBadKeysWritingNothing_data();
    void refusesBadKeysWritingNothing();
    void tokenServiceRefusesFaultyAssertions_data();
    void tokenServiceRefusesFaultyAssertions();
    void runningClientSeesTheImportAndReportShowsProgress();

private:
    Run admin(const QStringList &args, const QStringList &env = {});
    QString file(const QString &name, const QByteArray &content) { return writeFile(m_files.filePath(name), content); }
    // The catalogue's documents in a project: "c1", "c1/l1", ...
    QStringList documents(const QString &project, const QString &hostAndPort = {},
                          const QString &bearer = QStringLiteral("owner"));
    bool startStore(EmulatorProcess &store, const QStringList &arguments);

    FirebaseEmulators m_emulators;
    QTemporaryDir m_files;
    // One key pair for the whole run: making one takes a while on a busy
    // machine.
    QByteArray m_privatePem;
    QByteArray m_publicPem;
    // The private half of another key, one the token service does not trust.
    QByteArray m_strangerPem;
};

void TestVelnoraAdminHosted::initTestCase()
{
    QString why;
    if (!EmulatorProcess::available(&why))
        QSKIP(qPrintable(why));
    QVERIFY2(m_emulators.start(&why), qPrintable(why));
    std::tie(m_privatePem, m_publicPem) = makeRsaKey();
    m_strangerPem = makeRsaKey().first;
}

Run TestVelnoraAdminHosted::admin(const QStringList &args, const QStringList &env)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("FIRESTORE_EMULATOR_HOST", m_emulators.firestore().hostAndPort());
    e.remove("VELNORA_ADMIN_TOKEN_URI");
    for (const QString &pair : env) {
        const qsizetype eq = pair.indexOf('=');
        e.insert(pair.left(eq), pair.mid(eq + 1));
    }
    p.setProcessEnvironment(e);
    p.start(qEnvironmentVariable("VELNORA_TOOLS_DIR") + QStringLiteral("/velnora-admin"), args);
    if (!p.waitForFinished(120000))
        qFatal("velnora-admin did not finish");
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

QStringList TestVelnoraAdminHosted::documents(const QString &project, const QString &hostAndPort,
                                              const QString &bearer)
{
    FirebaseOptions options;
    options.projectId = project;
    QProcessEnvironment env;
    env.insert("FIRESTORE_EMULATOR_HOST", hostAndPort.isEmpty() ? m_emulators.firestore().hostAndPort() : hostAndPort);
    HostedAdminStore store(firebase::FirebaseEndpoints::from(options, env), bearer);
    QString error;
    QStringList paths;
    const auto courses = store.listCollection("courses", &error);
    if (!courses) {
        qWarning("%s", qPrintable(error));
        return {"<" + error + ">"};
    }
    for (const DocumentSnapshot &course : *courses) {
        paths << course.id;
        const auto lessons = store.listCollection(course.path + "/lessons", &error);
        if (!lessons) {
            qWarning("%s", qPrintable(error));
            return {"<" + error + ">"};
        }
        for (const DocumentSnapshot &lesson : *lessons)
            paths << course.id + "/" + lesson.id;
    }
    return paths;
}

bool TestVelnoraAdminHosted::startStore(EmulatorProcess &store, const QStringList &arguments)
{
    store.setArguments(arguments);
    QString why;
    if (!store.start(0, &why)) {
        qWarning("%s", qPrintable(why));
        return false;
    }
    return true;
}

void TestVelnoraAdminHosted::importsListsAndReplaces()
{
    const QStringList project{"--project", "demo-import"};
    const Run run = admin(project + QStringList{"import", "--merge", file("two.json", kTwoCourses)});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("imported 2 course(s) and 3 lesson(s)"), qPrintable(run.out + run.err));
    QCOMPARE(documents("demo-import"), (QStringList{"c1", "c1/l1", "c1/l2", "c2", "c2/l1"}));

    const Run list = admin(project + QStringList{"list"});
    QCOMPARE(list.exitCode, 0);
    QVERIFY(list.out.contains("c1  Arduino"));
    QVERIFY2(list.out.indexOf("1. l1  Bir") < list.out.indexOf("2. l2  İki"), qPrintable(list.out));

    // Merge keeps what the file lacks; replace removes it, lessons included.
    // Listings are in the order of the ids, whatever the order of writing.
    const QByteArray c3 = R"({"courses": [{"id": "c3", "title": "Kodlama"}, {"id": "a0", "title": "Giriş"}]})";
    QCOMPARE(admin(project + QStringList{"import", file("c3.json", c3)}).exitCode, 0);
    QCOMPARE(documents("demo-import"), (QStringList{"a0", "c1", "c1/l1", "c1/l2", "c2", "c2/l1", "c3"}));
    const Run merged = admin(project + QStringList{"list"});
    QVERIFY2(merged.out.indexOf("a0  Giriş") < merged.out.indexOf("c1  Arduino")
                 && merged.out.indexOf("c2  Satranç") < merged.out.indexOf("c3  Kodlama"),
             qPrintable(merged.out));
    const QByteArray onlyC1 = R"({"courses": [{"id": "c1", "title": "Yeni", "lessons": [
        {"id": "l2", "title": "İki", "videoUrl": "https://example.invalid/2.mp4"}]}]})";
    const Run replace = admin(project + QStringList{"import", "--replace", file("c1.json", onlyC1)});
    QCOMPARE(replace.exitCode, 0);
    QVERIFY2(replace.out.contains("deleted 5 document(s)"), qPrintable(replace.out));
    QCOMPARE(documents("demo-import"), (QStringList{"c1", "c1/l2"}));
    const Run after = admin(project + QStringList{"list"});
    QVERIFY2(after.out.contains("c1  Yeni"), qPrintable(after.out));
}

void TestVelnoraAdminHosted::waitsForASlowService()
{
    // A service that takes its time to answer a new connection (a busy
    // machine, a slow link) outlasts the channel's first connection attempt;
    // the tool connects again and waits for its answer instead of failing.
    EmulatorProcess store(EmulatorProcess::Kind::Firestore);
    QVERIFY(startStore(store, {}));
    store.freeze();
    QProcess lister;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("FIRESTORE_EMULATOR_HOST", store.hostAndPort());
    lister.setProcessEnvironment(e);
    lister.start(qEnvironmentVariable("VELNORA_TOOLS_DIR") + "/velnora-admin", {"--project", "demo-slow", "list"});
    // The first attempt has timed out once the tool makes a second one.
    QTRY_VERIFY_WITH_TIMEOUT(store.connectionsSeen() >= 2 || lister.state() == QProcess::NotRunning, 30000);
    store.thaw();
    QVERIFY(lister.state() == QProcess::NotRunning || lister.waitForFinished(120000));
    QVERIFY2(lister.exitCode() == 0, lister.readAllStandardError().constData());
    QCOMPARE(lister.readAllStandardOutput().trimmed(), QByteArray("no courses"));
}

void TestVelnoraAdminHosted::refusesBadCataloguesAsTheEmbeddedStoreDoes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("malformed") << QByteArray(R"({"courses": [{"id": "x",)");
    QTest::newRow("fault in the second course")
        << QByteArray(R"({"courses": [{"id": "ok", "title": "fine"}, {"id": "x", "title": "t", "lessons": [{"id": "l9", "title": "a"}]}]})");
    QTest::newRow("fault in the last lesson of many") << bigCatalogue(700).replace("\"Ders 700\"", "700");
    QTest::newRow("a lesson larger than a document")
        << bigCatalogue(3).replace("\"Ders 3\"", "\"" + QByteArray(1024 * 1024, 'x') + "\"");
}

void TestVelnoraAdminHosted::refusesBadCataloguesAsTheEmbeddedStoreDoes()
{
    QFETCH(QByteArray, json);
    const QString bad = file("bad.json", json);
    QTemporaryDir embedded;
    const Run local = admin({"--data-dir", embedded.path(), "import", "--replace", bad});
    const Run hosted = admin({"--project", "demo-refused", "import", "--replace", bad});
    QVERIFY(hosted.exitCode != 0);
    QVERIFY2(hosted.err.contains(bad) && hosted.err.contains("nothing was written"), qPrintable(hosted.err));
    QCOMPARE(hosted.err, local.err);
    QCOMPARE(documents("demo-refused"), QStringList());
}

void TestVelnoraAdminHosted::largeCatalogueInCommits()
{
    // 601 writes for the big course, 2 for the small one: two commits. The
    // second is refused; a second run finishes the job.
    EmulatorProcess store(EmulatorProcess::Kind::Firestore);
    QVERIFY(startStore(store, {"--fail-commits", "OK,PERMISSION_DENIED"}));
    const QStringList env{"FIRESTORE_EMULATOR_HOST=" + store.hostAndPort()};
    const QString big = file("big.json", bigCatalogue(600));

    const Run first = admin({"--project", "demo-big", "import", big}, env);
    QVERIFY(first.exitCode != 0);
    QVERIFY2(first.err.contains("commit 2 of 3 (101 writes) was refused: PERMISSION_DENIED: test fault: commit 2 "
                                "answered PERMISSION_DENIED"),
             qPrintable(first.err));
    QVERIFY2(first.err.contains("500 of 603 writes were made; run the same import again to finish it"),
             qPrintable(first.err));
    QStringList held = documents("demo-big", store.hostAndPort());
    QCOMPARE(held.size(), 500);
    QCOMPARE(held.first(), QStringLiteral("buyuk"));  // the course before its lessons

    const Run second = admin({"--project", "demo-big", "import", big}, env);
    QCOMPARE(second.exitCode, 0);
    QVERIFY2(second.out.contains("imported 2 course(s) and 601 lesson(s)"), qPrintable(second.out + second.err));
    held = documents("demo-big", store.hostAndPort());
    QCOMPARE(held.size(), 603);
    QVERIFY(held.contains("buyuk/l600") && held.contains("kucuk/l1"));

    // Replace by the small course alone: 601 deletions, the course last.
    const QByteArray small = R"({"courses": [{"id": "kucuk", "title": "Küçük", "lessons": [
        {"id": "l1", "title": "Bir", "videoUrl": "https://example.invalid/k.mp4"}]}]})";
    const Run replace = admin({"--project", "demo-big", "import", "--replace", file("small.json", small)}, env);
    QCOMPARE(replace.exitCode, 0);
    QVERIFY2(replace.out.contains("deleted 601 document(s)"), qPrintable(replace.out + replace.err));
    QCOMPARE(documents("demo-big", store.hostAndPort()), (QStringList{"kucuk", "kucuk/l1"}));
}

void TestVelnoraAdminHosted::hugeTextsInCommitsOfTheirSize()
{
    // Six lessons of nearly a MiB each, markup and Turkish letters included:
    // more than a gRPC server takes in one request (4 MiB here), so the
    // import goes in commits of their size.
    QByteArray json = "{\"courses\": [{\"id\": \"uzun\", \"title\": \"<h1>Uzun</h1>\", \"lessons\": [";
    const QByteArray text = "<script>alert('\u015f')</script>" + QByteArray("\u011f\u0131").repeated(250000);
    for (int i = 1; i <= 6; ++i)
        json += QStringLiteral("%1{\"id\": \"l%2\", \"title\": \"%2 ").arg(i > 1 ? "," : "").arg(i).toUtf8() + text
                + "\", \"videoUrl\": \"https://example.invalid/u.mp4\"}";
    json += "]}]}";
    const Run run = admin({"--project", "demo-huge", "import", file("huge.json", json)});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(documents("demo-huge"), (QStringList{"uzun", "uzun/l1", "uzun/l2", "uzun/l3", "uzun/l4", "uzun/l5", "uzun/l6"}));

    FirebaseOptions options;
    options.projectId = "demo-huge";
    QProcessEnvironment env;
    env.insert("FIRESTORE_EMULATOR_HOST", m_emulators.firestore().hostAndPort());
    HostedAdminStore store(firebase::FirebaseEndpoints::from(options, env), "owner");
    QString error;
    const auto lesson = store.readDocument("courses/uzun/lessons/l6", &error);
    QVERIFY2(lesson && lesson->exists, qPrintable(error));
    QCOMPARE(lesson->data.value("title").toString(), "6 " + QString::fromUtf8(text));
}

void TestVelnoraAdminHosted::commitRetries_data()
{
    QTest::addColumn<QString>("answers");  // of the emulator's first Commit calls
    QTest::addColumn<bool>("imported");
    QTest::addColumn<QString>("message");

    QTest::newRow("unavailable then aborted") << "UNAVAILABLE,ABORTED" << true << "";
    QTest::newRow("four times unavailable") << "UNAVAILABLE,UNAVAILABLE,UNAVAILABLE,ABORTED,OK" << true << "";
    QTest::newRow("five times unavailable")
        << "UNAVAILABLE,UNAVAILABLE,UNAVAILABLE,UNAVAILABLE,UNAVAILABLE,OK" << false
        << "commit 1 of 1 (5 writes) was refused 5 times: UNAVAILABLE: test fault: commit 5 answered UNAVAILABLE\n"
           "0 of 5 writes were made (and perhaps the refused commit); run the same import again to finish it";
    QTest::newRow("other refusals are not retried")
        << "INVALID_ARGUMENT,OK" << false
        << "commit 1 of 1 (5 writes) was refused: INVALID_ARGUMENT: test fault: commit 1 answered INVALID_ARGUMENT\n"
           "nothing was written";
}

void TestVelnoraAdminHosted::commitRetries()
{
    QFETCH(QString, answers);
    QFETCH(bool, imported);
    QFETCH(QString, message);
    EmulatorProcess store(EmulatorProcess::Kind::Firestore);
    QVERIFY(startStore(store, {"--fail-commits", answers}));
    const Run run = admin({"--project", "demo-retry", "import", file("two.json", kTwoCourses)},
                          {"FIRESTORE_EMULATOR_HOST=" + store.hostAndPort()});
    if (imported) {
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(documents("demo-retry", store.hostAndPort()).size(), 5);
    } else {
        QVERIFY(run.exitCode != 0);
        QCOMPARE(run.err.trimmed(), "velnora-admin: " + message);
        QCOMPARE(documents("demo-retry", store.hostAndPort()), QStringList());
    }
}

void TestVelnoraAdminHosted::serviceAccountSignsIn()
{
    const QByteArray &privatePem = m_privatePem;
    const QByteArray &publicPem = m_publicPem;
    const QString publicKey = file("public.pem", publicPem);
    EmulatorProcess tokens(EmulatorProcess::Kind::TokenEndpoint);
    QVERIFY(startStore(tokens, {"--public-key", publicKey, "--issuer", kIssuer, "--scope", kScope, "--token",
                                kAccessToken}));
    const QString tokenUri = QStringLiteral("http://127.0.0.1:%1/token").arg(tokens.port());
    // This store refuses every call without the access token.
    EmulatorProcess store(EmulatorProcess::Kind::Firestore);
    QVERIFY(startStore(store, {"--require-token", kAccessToken}));
    const QStringList env{"FIRESTORE_EMULATOR_HOST=" + store.hostAndPort(), "VELNORA_ADMIN_TOKEN_URI=" + tokenUri};
    const QString key = file("key.json", keyJson(privatePem, tokenUri));

    const Run run = admin({"--service-account", key, "import", file("two.json", kTwoCourses)}, env);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The project is the key's.
    QCOMPARE(documents("demo-key", store.hostAndPort(), kAccessToken), (QStringList{"c1", "c1/l1", "c1/l2", "c2", "c2/l1"}));
    const Run list = admin({"--service-account", key, "list"}, env);
    QCOMPARE(list.exitCode, 0);
    QVERIFY2(list.out.contains("c2  Satranç"), qPrintable(list.out));
    // Without the key the store refuses (the emulator's owner has no access token).
    const Run owner = admin({"--project", "demo-key", "list"}, env);
    QVERIFY(owner.exitCode != 0);
    QVERIFY2(owner.err.contains("UNAUTHENTICATED"), qPrintable(owner.err));

    tokens.stop();
    QCOMPARE(tokens.output().count(QStringLiteral("REQUEST ok")), 2);
    QVERIFY2(!tokens.output().contains("refused"), qPrintable(tokens.output()));
    // Nothing of the key is printed.
    QVERIFY(!run.out.contains("PRIVATE") && !run.err.contains("PRIVATE") && !list.out.contains("PRIVATE"));
}

void TestVelnoraAdminHosted::refusesBadKeysWritingNothing_data()
{
    // %1: the private key, %2: the test's token address, %3: a private key
    // the token service does not trust.
    QTest::addColumn<QString>("keyJson");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<QString>("extraEnv");
    QTest::addColumn<bool>("tokenAsked");
    QTest::addColumn<QString>("message");

    const QString good = QString::fromUtf8(keyJson("%1", "%2"));
    const int ownerOnly = int(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QTest::newRow("missing") << QString() << ownerOnly << QString() << false << "missing.json: no such key file";
    QTest::newRow("malformed") << "{\"type\": \"service_account\", " << ownerOnly << QString() << false
                               << "not a service-account key file (not a JSON object)";
    QTest::newRow("another kind of key") << QString::fromUtf8(keyJson("%1", "%2", "authorized_user")) << ownerOnly
                                         << QString() << false << "its \"type\" is not \"service_account\"";
    QTest::newRow("not a private key") << QString(good).replace("%1", "-----BEGIN PRIVATE KEY-----\\nAAAA\\n")
                                       << ownerOnly << QString() << false
                                       << "its \"private_key\" is not an RSA private key in PEM form";
    QTest::newRow("readable by others") << good << int(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ReadGroup | QFileDevice::ReadOther)
                                        << QString() << false
                                        << "other users of this machine may read this key file (mode 0644)";
    QTest::newRow("another token host") << QString(good).replace("%2", "http://127.0.0.2:9/token") << ownerOnly
                                        << QString() << false
                                        << "its \"token_uri\" names \"http://127.0.0.2:9/token\", not the token service";
    QTest::newRow("token refused") << good << ownerOnly << "refuse" << true
                                   << "refused the key: invalid_grant: Invalid JWT: refused by request of the test";
    QTest::newRow("signed with another key") << QString::fromUtf8(keyJson("%3", "%2")) << ownerOnly << QString()
                                             << true << "refused the key: invalid_grant: Invalid JWT: bad signature";
    QTest::newRow("emulator not on this machine") << good << ownerOnly << "FIRESTORE_EMULATOR_HOST=192.0.2.1:8080"
                                                  << false << "FIRESTORE_EMULATOR_HOST is \"192.0.2.1:8080\"";
    QTest::newRow("real token service with an emulator") << good << ownerOnly << "VELNORA_ADMIN_TOKEN_URI="
                                                         << false << "would travel to the emulator without TLS";
}

void TestVelnoraAdminHosted::refusesBadKeysWritingNothing()
{
    QFETCH(QString, keyJson);
    QFETCH(int, permissions);
    QFETCH(QString, extraEnv);
    QFETCH(bool, tokenAsked);
    QFETCH(QString, message);

    const QByteArray &privatePem = m_privatePem;
    const QByteArray &publicPem = m_publicPem;
    EmulatorProcess tokens(EmulatorProcess::Kind::TokenEndpoint);
    QStringList endpointArgs{"--public-key", file("public.pem", publicPem), "--issuer", kIssuer, "--scope", kScope,
                             "--token", kAccessToken};
    if (extraEnv == "refuse")
        endpointArgs << "--refuse" << "yes";
    QVERIFY(startStore(tokens, endpointArgs));
    const QString tokenUri = QStringLiteral("http://127.0.0.1:%1/token").arg(tokens.port());
    QStringList env{"VELNORA_ADMIN_TOKEN_URI=" + tokenUri};
    if (extraEnv.contains('='))
        env << extraEnv;

    QString key = m_files.filePath("missing.json");
    QFile::remove(key);
    if (!keyJson.isEmpty()) {
        const auto inJson = [](const QByteArray &pem) { return QString::fromLatin1(pem).replace("\n", "\\n"); };
        key = writeFile(m_files.filePath("key.json"),
                        QString(keyJson)
                            .replace("%1", inJson(privatePem))
                            .replace("%3", inJson(m_strangerPem))
                            .replace("%2", tokenUri)
                            .toUtf8(),
                        QFileDevice::Permissions(permissions));
    }
    const Run run = admin({"--service-account", key, "import", file("two.json", kTwoCourses)}, env);
    QVERIFY(run.exitCode != 0);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY2(run.err.contains("nothing was written"), qPrintable(run.err));
    QVERIFY2(!run.err.contains("PRIVATE KEY"), qPrintable(run.err));
    QCOMPARE(documents("demo-key"), QStringList());
    tokens.stop();
    QCOMPARE(tokens.output().contains("REQUEST"), tokenAsked);
}

void TestVelnoraAdminHosted::tokenServiceRefusesFaultyAssertions_data()
{
    // Assertions signed with the trusted key, made as velnora-admin makes
    // them but for one claim: the token service refuses each for that claim.
    QTest::addColumn<QString>("account");   // iss
    QTest::addColumn<QString>("audience");  // empty: the token service's own address
    QTest::addColumn<QString>("scope");
    QTest::addColumn<qint64>("madeAgo");    // seconds before now: its iat
    QTest::addColumn<QString>("refusal");   // empty: accepted

    QTest::newRow("as velnora-admin makes it") << kIssuer << QString() << kScope << qint64(0) << QString();
    QTest::newRow("another account") << "someone-else@demo-key.iam.gserviceaccount.com" << QString() << kScope
                                     << qint64(0) << "iss someone-else@demo-key.iam.gserviceaccount.com";
    QTest::newRow("made for another token service")
        << kIssuer << "https://oauth2.googleapis.com/token" << kScope << qint64(0)
        << "aud https://oauth2.googleapis.com/token";
    QTest::newRow("another scope") << kIssuer << QString() << "https://www.googleapis.com/auth/cloud-platform"
                                   << qint64(0) << "scope https://www.googleapis.com/auth/cloud-platform";
    // Its hour of validity ended an hour ago.
    QTest::newRow("expired") << kIssuer << QString() << kScope << qint64(2 * 3600) << "expired";
    // Valid from tomorrow, for an hour.
    QTest::newRow("made in the future") << kIssuer << QString() << kScope << qint64(-24 * 3600)
                                        << "iat in the future";
}

void TestVelnoraAdminHosted::tokenServiceRefusesFaultyAssertions()
{
    QFETCH(QString, account);
    QFETCH(QString, audience);
    QFETCH(QString, scope);
    QFETCH(qint64, madeAgo);
    QFETCH(QString, refusal);

    EmulatorProcess tokens(EmulatorProcess::Kind::TokenEndpoint);
    QVERIFY(startStore(tokens, {"--public-key", file("public.pem", m_publicPem), "--issuer", kIssuer, "--scope",
                                kScope, "--token", kAccessToken}));
    const QString tokenUri = QStringLiteral("http://127.0.0.1:%1/token").arg(tokens.port());
    ServiceAccountKey key;
    key.clientEmail = account;
    key.projectId = QStringLiteral("demo-key");
    key.tokenUri = audience.isEmpty() ? tokenUri : audience;
    key.privateKeyId = QStringLiteral("k1");
    key.privateKeyPem = m_privatePem;
    QString error;
    const auto assertion = ServiceAccountToken::signedAssertion(
        key, scope, QDateTime::currentSecsSinceEpoch() - madeAgo, &error);
    QVERIFY2(assertion, qPrintable(error));

    const auto token = ServiceAccountToken::fetch(QUrl(tokenUri), *assertion, &error);
    tokens.stop();
    if (refusal.isEmpty()) {
        QVERIFY2(token, qPrintable(error));
        QCOMPARE(*token, kAccessToken);
        QVERIFY2(tokens.output().contains("REQUEST ok"), qPrintable(tokens.output()));
    } else {
        QVERIFY2(!token, qPrintable(tokens.output()));
        QCOMPARE(error, QStringLiteral("the token service %1 refused the key: invalid_grant: Invalid JWT: %2")
                            .arg(tokenUri, refusal));
        QVERIFY2(tokens.output().contains("REQUEST refused: " + refusal), qPrintable(tokens.output()));
    }
}

void TestVelnoraAdminHosted::runningClientSeesTheImportAndReportShowsProgress()
{
    QTemporaryDir cacheDir;
    firebase::FirebaseBackend backend(m_emulators.endpoints(), std::make_unique<MemoryRefreshTokenStore>(), cacheDir.path());
    QVERIFY(waitFor(backend.initialize()));
    AppProviders providers(&backend, QStringLiteral("velnora.com"));
    QCOMPARE(failureOf(providers.authServiceProvider()->signUp("Gökçe", "gizli123")), std::nullopt);
    const QString uid = backend.currentAccount()->uid;

    auto *catalogue = providers.coursesStreamProvider();
    QTRY_VERIFY(catalogue->value().has_value());
    QVERIFY(catalogue->value()->isEmpty());

    // The import runs while the client watches; the client is never told.
    QProcess importer;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("FIRESTORE_EMULATOR_HOST", m_emulators.firestore().hostAndPort());
    importer.setProcessEnvironment(e);
    importer.start(qEnvironmentVariable("VELNORA_TOOLS_DIR") + "/velnora-admin",
                   {"--project", FirebaseEmulators::kProjectId, "import", file("two.json", kTwoCourses)});
    QTRY_VERIFY_WITH_TIMEOUT(catalogue->value().has_value() && catalogue->value()->size() == 2, 30000);
    auto *lessons = providers.courseVideosProvider("c1");
    QTRY_VERIFY(lessons->value().has_value() && lessons->value()->size() == 2);
    QCOMPARE(lessons->value()->at(1).title, QStringLiteral("İki"));
    QTRY_VERIFY(importer.state() == QProcess::NotRunning);
    QCOMPARE(importer.exitCode(), 0);

    // The student finishes a lesson; another profile is malformed.
    QVERIFY(waitFor(providers.courseServiceProvider()->markLessonAsCompleted("c1", "l1", 2)));
    QVERIFY(m_emulators.writeDocuments(R"({"users/bozuk": {"uid": "bozuk", "username": "bozuk", "grade": "üç"}})"));

    const Run report = admin({"--project", FirebaseEmulators::kProjectId, "report", "--format", "csv"});
    QCOMPARE(report.exitCode, 0);
    const QStringList lines = report.out.split("\r\n");
    QVERIFY2(lines.contains(uid + ",Gökçe,c1,Arduino,1,2,50,no,"), qPrintable(report.out));
    QVERIFY2(lines.contains(uid + ",Gökçe,c2,Satranç,0,1,,no,"), qPrintable(report.out));
    QVERIFY2(lines.contains("bozuk,bozuk,,,,,,,TypeError: type 'String' is not a subtype of type 'num?' of 'grade'"),
             qPrintable(report.out));
    const Run table = admin({"--project", FirebaseEmulators::kProjectId, "report", "--course", "c1"});
    QVERIFY2(table.out.contains(QRegularExpression("Gökçe +\\S+ +c1 +1/2 +50.0 +no")), qPrintable(table.out));
    const Run user = admin({"--project", FirebaseEmulators::kProjectId, "user", "Gökçe"});
    QCOMPARE(user.exitCode, 0);
    QVERIFY2(user.out.contains("users/" + uid) && user.out.contains("c1: 50.0  (double)"), qPrintable(user.out));
}

QTEST_GUILESS_MAIN(TestVelnoraAdminHosted)
#include "tst_velnora_admin_hosted.moc"
