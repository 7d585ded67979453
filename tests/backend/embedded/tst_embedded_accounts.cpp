/*
 * Tests accounts and sessions of the embedded store: sign-up, sign-in, refusals, the stream of
 * account changes, and what is left on disk. initTestCase() makes one account in a shared
 * directory that the refusal and letter-case tests open again, so whoever signs in there must sign
 * out; other tests use directories of their own. Calls return futures that the tests wait for, and
 * a Recorder gathers the stream's events. The decoy tests go below the store, to StoreWorker and
 * the hashing functions.
 */
#include "backend/embedded/account_store.h"
#include "backend/embedded/document_database.h"
#include "backend/embedded/embedded_store.h"
#include "backend/embedded/secrets.h"
#include "backend/embedded/session_store.h"
#include "backend/embedded/store_test_helpers.h"
#include "backend/embedded/store_worker.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace velnora;
using namespace velnora::testing;

namespace {

const QString kTakenEmail = QStringLiteral("taken@velnora.com");
// Long and unusual enough that finding it in the store's files cannot be a coincidence.
const QString kPassword = QStringLiteral("Sup3r-Secret-Pw");

// Returns once initialize() has finished, so a session kept in the directory has been taken up by
// then and callers can ask for the current account at once.
std::unique_ptr<EmbeddedStore> openStore(const QString &dir)
{
    auto store = std::make_unique<EmbeddedStore>(dir);
    QFuture<void> init = store->initialize();
    waitFor(init);
    return store;
}

// Joins all readable files of the directory, hidden ones included, so that a search covers the
// write-ahead log and the token file as well as the database. Subdirectories are not entered.
QByteArray allBytesIn(const QString &dir)
{
    QByteArray out;
    const QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : files) {
        QFile f(QDir(dir).filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out += f.readAll();
    }
    return out;
}

}  // namespace

class TestEmbeddedAccounts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void refusals_data();
    void refusals();
    void createSignsInAndStreamReports();
    void emailIsCaseInsensitive();
    void sessionSurvivesRestartUntilSignOut();
    void secretsAreNeverStoredInClear();
    void decoyHashCostsWhatARealOneCosts();
    void decoyHashMatchesNoPassword_data();
    void decoyHashMatchesNoPassword();

private:
    // Lives as long as the test object, unlike the directories made inside single tests, and holds
    // the account behind kTakenEmail.
    QTemporaryDir m_shared;
    QString m_takenUid;
};

void TestEmbeddedAccounts::initTestCase()
{
    QVERIFY(m_shared.isValid());
    auto store = openStore(m_shared.path());
    QFuture<OptionalAccount> created = store->createUserWithEmailAndPassword(kTakenEmail, kPassword);
    QVERIFY(waitFor(created));
    QVERIFY(!failureOf(created));
    // Kept so that a later sign-in can be shown to reach this very account.
    m_takenUid = created.result()->uid;
    // Creating an account also signs it in, and a session outlives its store. Without this
    // sign-out the next store opened on the directory would start signed in, and refusals()
    // expects no current account.
    QFuture<void> out = store->signOut();
    QVERIFY(waitFor(out));
}

void TestEmbeddedAccounts::refusals_data()
{
    // Selects the call under test: true creates an account, false signs in.
    QTest::addColumn<bool>("create");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<errc>("code");
    QTest::addColumn<QString>("text");

    const errc invalid = errc::InvalidEmail;
    QTest::newRow("create: no local part") << true << "@velnora.com" << kPassword << invalid << "INVALID_EMAIL";
    QTest::newRow("create: two @") << true << "a@velnora.com@velnora.com" << kPassword << invalid << "INVALID_EMAIL";
    QTest::newRow("create: no @") << true << "velnora.com" << kPassword << invalid << "INVALID_EMAIL";
    QTest::newRow("create: empty domain") << true << "a@" << kPassword << invalid << "INVALID_EMAIL";
    QTest::newRow("create: empty label") << true << "a@velnora..com" << kPassword << invalid << "INVALID_EMAIL";
    QTest::newRow("create: trailing dot") << true << "a@velnora.com." << kPassword << invalid << "INVALID_EMAIL";
    QTest::newRow("create: blank inside") << true << "a b@velnora.com" << kPassword << invalid << "INVALID_EMAIL";
    // A blank at the end makes the address invalid; it is not quietly trimmed away.
    QTest::newRow("create: trailing blank") << true << "ab@velnora.com " << kPassword << invalid << "INVALID_EMAIL";
    QTest::newRow("create: empty") << true << "" << kPassword << invalid << "INVALID_EMAIL";
    // An empty password has a code of its own and is not reported as a weak one.
    QTest::newRow("create: empty password") << true << "new@velnora.com" << "" << errc::MissingPassword
                                             << "MISSING_PASSWORD";
    QTest::newRow("create: 5 characters") << true << "new@velnora.com" << "12345" << errc::WeakPassword
                                           << "WEAK_PASSWORD : Password should be at least 6 characters";
    // Five letters that take ten bytes in UTF-8: a minimum of six counted in bytes would let this
    // password through.
    QTest::newRow("create: 5 non-ASCII characters") << true << "new@velnora.com" << "ğüşöç" << errc::WeakPassword
                                                     << "WEAK_PASSWORD : Password should be at least 6 characters";
    // The password has eight characters, so its length is no reason to refuse it and the taken
    // address is the only one left.
    QTest::newRow("create: address taken") << true << kTakenEmail << "another1" << errc::EmailExists << "EMAIL_EXISTS";
    QTest::newRow("create: taken in other case") << true << "Taken@VELNORA.com" << "another1" << errc::EmailExists
                                                  << "EMAIL_EXISTS";
    // Code and text are the same as for a wrong password in the next row, so the answer does not
    // tell whether an address has an account.
    QTest::newRow("sign in: unknown address") << false << "nobody@velnora.com" << kPassword
                                              << errc::InvalidLoginCredentials << "INVALID_LOGIN_CREDENTIALS";
    QTest::newRow("sign in: wrong password") << false << kTakenEmail << "wrong-password"
                                             << errc::InvalidLoginCredentials << "INVALID_LOGIN_CREDENTIALS";
    QTest::newRow("sign in: empty password") << false << kTakenEmail << "" << errc::MissingPassword
                                             << "MISSING_PASSWORD";
    // A malformed address is reported as such also when signing in, not as wrong credentials.
    QTest::newRow("sign in: malformed address") << false << "taken@@velnora.com" << kPassword << invalid
                                                << "INVALID_EMAIL";
}

void TestEmbeddedAccounts::refusals()
{
    QFETCH(bool, create);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(errc, code);
    QFETCH(QString, text);
    auto store = openStore(m_shared.path());
    Recorder<OptionalAccount> auth;
    auth.listen(store->authStateChanges());
    // The stream first reports the current state. Waiting for that event gives a fixed starting
    // count of one for the check at the end.
    QVERIFY(auth.waitForEvents(1));

    std::optional<Failure> failure;
    if (create) {
        QFuture<OptionalAccount> f = store->createUserWithEmailAndPassword(email, password);
        QVERIFY(waitFor(f));
        failure = failureOf(f);
    } else {
        QFuture<void> f = store->signInWithEmailAndPassword(email, password);
        QVERIFY(waitFor(f));
        failure = failureOf(f);
    }
    QVERIFY(failure);
    QCOMPARE(failure->kind(), Failure::Kind::Backend);
    QCOMPARE(failure->code(), code);
    QCOMPARE(failure->toString(), text);
    QVERIFY(!store->currentAccount());
    // Still just the initial event: a refused call must not announce a change of account.
    QCOMPARE(auth.events(), 1);
    // A refusal must not leave a session behind either, or a later start could take it up.
    QVERIFY(!QFile::exists(QDir(m_shared.path()).filePath(SessionStore::tokenFileName())));
}

void TestEmbeddedAccounts::createSignsInAndStreamReports()
{
    QTemporaryDir dir;
    auto store = openStore(dir.path());
    Recorder<OptionalAccount> auth;
    auth.listen(store->authStateChanges());
    QVERIFY(auth.waitForEvents(1));
    // The first event on a new store is an empty account, meaning that nobody is signed in.
    QCOMPARE(auth.values[0], OptionalAccount());

    QFuture<OptionalAccount> created = store->createUserWithEmailAndPassword(QStringLiteral("ali@velnora.com"), kPassword);
    QVERIFY(waitFor(created));
    QVERIFY(!failureOf(created));
    const Account account = created.result().value();
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{28}$")).match(account.uid).hasMatch());
    QCOMPARE(store->currentAccount()->uid, account.uid);
    // Creating an account signs it in without a separate call. The count goes from 1 to 2 here,
    // then to 3 with the sign-out and to 4 with the next sign-in.
    QCOMPARE(auth.values.size(), 2);
    QCOMPARE(auth.values[1]->uid, account.uid);

    QFuture<void> out = store->signOut();
    QVERIFY(waitFor(out));
    QVERIFY(!store->currentAccount());
    QCOMPARE(auth.values.size(), 3);
    QCOMPARE(auth.values[2], OptionalAccount());

    QFuture<void> in = store->signInWithEmailAndPassword(QStringLiteral("ali@velnora.com"), kPassword);
    QVERIFY(waitFor(in));
    QVERIFY(!failureOf(in));
    // Signing in again gives the uid assigned at creation; it belongs to the account, not to the
    // session.
    QCOMPARE(store->currentAccount()->uid, account.uid);
    QCOMPARE(auth.values.size(), 4);
    QCOMPARE(auth.values[3]->uid, account.uid);

    // A listener that starts later hears the current account first.
    Recorder<OptionalAccount> late;
    late.listen(store->authStateChanges());
    QVERIFY(late.waitForEvents(1));
    QCOMPARE(late.values[0]->uid, account.uid);
    // Leaves time for a surplus event to arrive; without the pause the count of one could be read
    // too early to mean anything.
    QTest::qWait(50);
    QCOMPARE(late.events(), 1);
}

void TestEmbeddedAccounts::emailIsCaseInsensitive()
{
    auto store = openStore(m_shared.path());
    QFuture<void> in = store->signInWithEmailAndPassword(QStringLiteral("TAKEN@Velnora.Com"), kPassword);
    QVERIFY(waitFor(in));
    QVERIFY(!failureOf(in));
    // The same uid shows that the address in other letters reached the existing account.
    QCOMPARE(store->currentAccount()->uid, m_takenUid);
    // Leaves the shared directory without a session for the next test that opens it.
    QFuture<void> out = store->signOut();
    QVERIFY(waitFor(out));
}

void TestEmbeddedAccounts::sessionSurvivesRestartUntilSignOut()
{
    QTemporaryDir dir;
    QString uid;
    {
        // The store is destroyed at the end of this block without a sign-out, as when the
        // application is closed.
        auto store = openStore(dir.path());
        QFuture<OptionalAccount> created = store->createUserWithEmailAndPassword(QStringLiteral("veli@velnora.com"), kPassword);
        QVERIFY(waitFor(created));
        uid = created.result()->uid;
    }
    {
        auto store = std::make_unique<EmbeddedStore>(dir.path());
        // The constructor does not restore the session; the account is known only after
        // initialize().
        QVERIFY(!store->currentAccount());
        Recorder<OptionalAccount> auth;
        // Listening starts before initialize(), so an empty account may be heard first. The wait
        // below is therefore for a last value that holds an account, not for the first event.
        auth.listen(store->authStateChanges());
        QFuture<void> init = store->initialize();
        QVERIFY(waitFor(init));
        QVERIFY(!failureOf(init));
        QCOMPARE(store->currentAccount()->uid, uid);
        QVERIFY(QTest::qWaitFor([&] { return !auth.values.isEmpty() && auth.values.last(); }));
        QCOMPARE(auth.values.last()->uid, uid);

        QFuture<void> out = store->signOut();
        QVERIFY(waitFor(out));
        // Signing out removes the token file, and the third store, opened below, must then start
        // with no account.
        QVERIFY(!QFile::exists(QDir(dir.path()).filePath(SessionStore::tokenFileName())));
    }
    {
        auto store = openStore(dir.path());
        QVERIFY(!store->currentAccount());
    }
}

void TestEmbeddedAccounts::secretsAreNeverStoredInClear()
{
    QTemporaryDir dir;
    auto store = openStore(dir.path());
    QFuture<OptionalAccount> created = store->createUserWithEmailAndPassword(QStringLiteral("ayse@velnora.com"), kPassword);
    QVERIFY(waitFor(created));
    QVERIFY(!failureOf(created));

    const QString tokenPath = QDir(dir.path()).filePath(SessionStore::tokenFileName());
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(tokenPath).constData(), &info), 0);
    // The mask drops the file type from st_mode and keeps the permission bits: 0600 lets the owner
    // read and write and gives group and others nothing.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    QFile tokenFile(tokenPath);
    QVERIFY(tokenFile.open(QIODevice::ReadOnly));
    // White space around the token, such as a final newline, is not part of it and would spoil
    // both the length check and the searches below.
    const QByteArray token = tokenFile.readAll().trimmed();
    QCOMPARE(token.size(), 64);

    // Check both while the store runs (the write-ahead log holds the latest
    // writes) and after it is gone.
    for (int round = 0; round < 2; ++round) {
        const QByteArray bytes = allBytesIn(dir.path());
        // The main database file by itself, so that the token can be looked for there apart from
        // its rightful place in the token file.
        const QByteArray database = [&] {
            QFile f(QDir(dir.path()).filePath(DocumentDatabase::fileName()));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        QVERIFY(!bytes.contains(kPassword.toUtf8()));
        // The same password as QString holds it, two bytes per character, so 30 bytes for its 15
        // characters. A UTF-8 search alone would miss a string stored in that form.
        QVERIFY(!bytes.contains(QByteArray(reinterpret_cast<const char *>(kPassword.utf16()), kPassword.size() * 2)));
        QCOMPARE(bytes.count(token), 1);  // in the token file only
        QVERIFY(!database.contains(token));
        // Shows that the bytes searched do hold the stored hash; without it the negative checks
        // would also pass on files that lack the account.
        QVERIFY(bytes.contains("$argon2id$"));
        // Closes the store after the first round, so the second reads what stays on disk. In the
        // second round the pointer is already null and this does nothing.
        store.reset();
    }
}

void TestEmbeddedAccounts::decoyHashCostsWhatARealOneCosts()
{
    // An unknown address is checked against the decoy, so the decoy must
    // name the same algorithm and limits as a stored hash, with a salt and
    // a digest as long: argon2id then does the same work for either.
    const QByteArray real = secrets::hashPassword(kPassword);
    QVERIFY(!real.isEmpty());
    QTemporaryDir dir;
    // Built directly, without an EmbeddedStore around it, to get at the account store and its
    // decoy.
    StoreWorker worker(dir.path(), {});
    const QByteArray decoy = worker.accounts().decoyHash();
    // The hash begins with a dollar sign, so splitting yields an empty first part and the digest
    // ends up at index 5.
    const QList<QByteArray> realParts = real.split('$');
    const QList<QByteArray> decoyParts = decoy.split('$');
    QCOMPARE(decoyParts.size(), realParts.size());
    // Parts 0 to 3 must be equal in content, because they set the cost. Salt and digest differ by
    // nature, so only their lengths are compared.
    QCOMPARE(decoyParts.mid(0, 4), realParts.mid(0, 4));  // "", algorithm, version, limits
    QCOMPARE(decoyParts.at(4).size(), realParts.at(4).size());  // salt
    QCOMPARE(decoyParts.at(5).size(), realParts.at(5).size());  // digest
    QCOMPARE(decoy.size(), real.size());

    // Each store gets a salt and digest of its own; one store keeps its own.
    QVERIFY(secrets::decoyHash() != decoy);
    // A refused sign-in with an unknown address comes between the two readings of the decoy, so
    // the next line also shows that using it does not replace it.
    QVERIFY_THROWS_EXCEPTION(Failure, worker.accounts().verify(QStringLiteral("nobody@velnora.com"), kPassword));
    QCOMPARE(worker.accounts().decoyHash(), decoy);
}

void TestEmbeddedAccounts::decoyHashMatchesNoPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("empty") << QString();
    QTest::newRow("usual") << kPassword;
    QTest::newRow("one letter") << QStringLiteral("a");
    // A long input, to show that the refusal does not depend on the password's length.
    QTest::newRow("long") << QString(4096, QLatin1Char('x'));
}

void TestEmbeddedAccounts::decoyHashMatchesNoPassword()
{
    // The decoy is well formed (checking against it does the whole work)
    // and yet nothing matches it: a sign-in with an unknown address is
    // refused whatever the password.
    QFETCH(QString, password);
    QTemporaryDir dir;
    StoreWorker worker(dir.path(), {});
    // Asks the hash check directly first; the next line takes the path of a real sign-in, where
    // the unknown address has to end in a Failure.
    QVERIFY(!secrets::verifyPassword(worker.accounts().decoyHash(), password));
    QVERIFY_THROWS_EXCEPTION(Failure, worker.accounts().verify(QStringLiteral("nobody@velnora.com"), password));
}

QTEST_GUILESS_MAIN(TestEmbeddedAccounts)
#include "tst_embedded_accounts.moc"
