/*
 * Runs AuthService against an in-memory backend and checks what sign-in, registration and sign-out
 * leave behind: the current account, the profile document at users/<uid>, the failure texts and
 * the stream events. Each test starts with a fresh backend and service and one account, ali, which
 * has the id uid1. Operations return futures that the tests wait for, while a missing profile is
 * created in the background after sign-in has finished, so its effects are polled for. Faults are
 * set with failNext before the call they should hit, and counters are reset once the test's own
 * preparation is done.
 */
#include "services/auth_service.h"
#include "support/log_capture.h"
#include "support/memory_backend.h"
#include "support/stream_recorder.h"
#include "support/test_support.h"

#include <QtTest>

using namespace velnora;
using velnora::testing::MemoryBackend;
using velnora::testing::StreamRecorder;

namespace {
using Profile = std::optional<UserModel>;

// Each row of the refusal table must end in this one text, so the screen cannot tell a wrong
// password from an unknown user or a lost connection.
const QString kSignInFailed = QStringLiteral("Exception: Giriş başarısız: Kullanıcı adı veya şifre yanlış.");

// The text form a finished operation failed with; empty on success.
QString failureText(const QFuture<void> &future)
{
    // A future that never finishes gives a text that equals neither success nor an expected
    // failure, so the comparison fails and shows why.
    if (!velnora::testing::waitFor(future))
        return QStringLiteral("<still running>");
    const auto failure = velnora::testing::failureOf(future);
    return failure ? failure->toString() : QString();
}

// Built through UserModel::toMap, so a comparison with it also covers the fields left at their
// defaults.
ValueMap profile(const QString &uid, const QString &username)
{
    UserModel u;
    u.uid = uid;
    u.username = username;
    return u.toMap();
}

// The user name of a profile event; "-" for none.
QString nameOf(const Profile &p)
{
    return p ? p->username : QStringLiteral("-");
}
}  // namespace

class TestAuthService : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The service holds a raw pointer to the backend, so the backend is made first and, in
        // cleanup, destroyed last.
        backend = std::make_unique<MemoryBackend>();
        service = std::make_unique<AuthService>(backend.get(), QStringLiteral("velnora.com"));
        // The first account of a fresh backend gets uid1, an id that later tests spell out; the
        // next one gets uid2.
        backend->addAccount(QStringLiteral("ali@velnora.com"), QStringLiteral("secret1"));
    }
    void cleanup()
    {
        service.reset();
        backend.reset();
    }

    void signInRefusalsGiveOneMessage_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("networkFault");
        QTest::newRow("wrong password") << "ali" << "wrong!!" << false;
        QTest::newRow("unknown user") << "veli" << "secret1" << false;
        QTest::newRow("empty user name") << "" << "secret1" << false;
        QTest::newRow("user name with the domain") << "ali@velnora.com" << "secret1" << false;
        // The blank becomes part of the address; trimming it would make this sign-in succeed.
        QTest::newRow("blank around the name is kept") << " ali" << "secret1" << false;
        QTest::newRow("empty password") << "ali" << "" << false;
        QTest::newRow("network fault") << "ali" << "secret1" << true;
    }
    void signInRefusalsGiveOneMessage()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(bool, networkFault);
        // This row's name and password are right, so the refusal can come only from the fault set
        // here.
        if (networkFault)
            backend->failNext(MemoryBackend::Op::SignIn,
                              Failure::backend(errc::Unavailable, QStringLiteral("network unreachable")));

        const QFuture<void> f = service->signIn(username, password);
        QCOMPARE(failureText(f), kSignInFailed);
        const auto failure = velnora::testing::failureOf(f);
        // The backend's own failure is replaced by one of the service. Passed on as it was, the
        // network row would read "[UNAVAILABLE] network unreachable".
        QCOMPARE(failure->kind(), Failure::Kind::Service);
        QVERIFY(!backend->currentAccount());
    }

    void signInUsesTheNameAsTyped()
    {
        backend->addAccount(QStringLiteral("Ayşe.K@okul.edu.tr"), QStringLiteral("parola1"));
        // A second service on the same backend with another domain: the domain belongs to the
        // service, not to the backend.
        AuthService other(backend.get(), QStringLiteral("okul.edu.tr"));
        // Capitals, the dot and the non-ASCII letter must reach the backend unchanged for the
        // address to be the one added above.
        QCOMPARE(failureText(other.signIn(QStringLiteral("Ayşe.K"), QStringLiteral("parola1"))), QString());
        QVERIFY(backend->currentAccount());
        QCOMPARE(backend->currentAccount()->email, QStringLiteral("Ayşe.K@okul.edu.tr"));
    }

    void signUpRefusals_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");
        // Registration, unlike sign-in, keeps the backend's reason and puts the service's sentence
        // before it.
        QTest::newRow("taken user name") << "ali" << "secret2" << "Exception: Kayıt oluşturulamadı: EMAIL_EXISTS";
        // Addresses are compared without regard to case, so ALI is the same account as ali.
        QTest::newRow("taken in other case") << "ALI" << "secret2" << "Exception: Kayıt oluşturulamadı: EMAIL_EXISTS";
        // Five characters, one short of the minimum of six.
        QTest::newRow("weak password")
            << "veli" << "12345"
            << "Exception: Kayıt oluşturulamadı: WEAK_PASSWORD : Password should be at least 6 characters";
        // An empty password has a code of its own and is not reported as a weak one.
        QTest::newRow("empty password") << "veli" << "" << "Exception: Kayıt oluşturulamadı: MISSING_PASSWORD";
        QTest::newRow("empty user name") << "" << "secret2" << "Exception: Kayıt oluşturulamadı: INVALID_EMAIL";
        QTest::newRow("user name with the domain")
            << "veli@velnora.com" << "secret2" << "Exception: Kayıt oluşturulamadı: INVALID_EMAIL";
        // The trailing blank ends up before the @ and makes the address invalid.
        QTest::newRow("no trimming") << "veli " << "secret2" << "Exception: Kayıt oluşturulamadı: INVALID_EMAIL";
    }
    void signUpRefusals()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        QCOMPARE(failureText(service->signUp(username, password)), expected);
        // The profile is written only after the account exists, so a refused account must leave no
        // document.
        QCOMPARE(backend->writeCount(), 0);
        QVERIFY(!backend->currentAccount());
    }

    // The new account gets uid2, as init has taken uid1. The leftover holds grade 9 and a "stale"
    // field; a merge would leave "stale" in the key list below.
    void signUpWritesTheFreshProfile()
    {
        // A leftover document under the new id is replaced whole.
        backend->putDocument(QStringLiteral("users/uid2"), ValueMap{{"grade", 9}, {"stale", true}});

        QCOMPARE(failureText(service->signUp(QStringLiteral("Zeynep.K"), QStringLiteral("secret9"))), QString());

        const OptionalAccount account = backend->currentAccount();
        QVERIFY(account);
        QCOMPARE(account->uid, QStringLiteral("uid2"));
        QCOMPARE(account->email, QStringLiteral("Zeynep.K@velnora.com"));
        // putDocument does not add to this count, so the one write is the registration's.
        QCOMPARE(backend->writeCount(), 1);
        QCOMPARE(backend->lastWritePath(), QStringLiteral("users/uid2"));

        const ValueMap profile = backend->document(QStringLiteral("users/uid2")).value();
        // The list is compared in order, so this fixes both which fields a new profile has and
        // their sequence.
        QCOMPARE(profile.keys(), (QStringList{"uid", "username", "name", "surname", "grade", "completedLessons",
                                              "courseProgress", "isStarted"}));
        QCOMPARE(profile.value("uid"), Value("uid2"));
        QCOMPARE(profile.value("username"), Value("Zeynep.K"));
        QCOMPARE(profile.value("name"), Value(""));
        QCOMPARE(profile.value("surname"), Value(""));
        // The type is checked apart from the number, since the grade has to be stored as an
        // integer.
        QVERIFY(profile.value("grade").isInteger());
        QCOMPARE(profile.value("grade").toInteger(), 0);
        // The three maps are present and empty, not left out. The key is passed as the message so
        // that a failure names the field.
        for (const char *key : {"completedLessons", "courseProgress", "isStarted"}) {
            QVERIFY2(profile.value(key).isMap(), key);
            QVERIFY2(profile.value(key).toMap().isEmpty(), key);
        }
    }

    // The fault hits the second step, when the account already exists. Nothing is rolled back: the
    // user stays signed in without a profile, the state that the next sign-in or
    // restoreMissingProfile repairs.
    void failedProfileWriteKeepsTheAccount()
    {
        backend->failNext(MemoryBackend::Op::SetDocument,
                          Failure::backend(errc::PermissionDenied,
                                           QStringLiteral("Missing or insufficient permissions.")));

        // A refusal by the backend's rules keeps its own text, unlike the connection failures in
        // the next test.
        QCOMPARE(failureText(service->signUp(QStringLiteral("veli"), QStringLiteral("secret2"))),
                 QStringLiteral("Exception: Kayıt oluşturulamadı: [PERMISSION_DENIED] Missing or insufficient "
                                "permissions."));
        QVERIFY(backend->currentAccount());
        QVERIFY(backend->hasAccount(QStringLiteral("veli@velnora.com")));
        QVERIFY(!backend->document(QStringLiteral("users/") + backend->currentAccount()->uid));
    }

    // The service out of reach at either step: the screen gets a plain
    // sentence, never the transport's own text.
    void signUpWithoutTheService_data()
    {
        // The enum values travel through the table as int and are cast back where they are used.
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("code");
        // This row stops registration at its first step, the account; the other two stop it at the
        // second, the profile.
        QTest::newRow("account, no connection") << int(MemoryBackend::Op::CreateUser) << int(errc::NetworkError);
        QTest::newRow("profile, unavailable") << int(MemoryBackend::Op::SetDocument) << int(errc::Unavailable);
        QTest::newRow("profile, no answer in time")
            << int(MemoryBackend::Op::SetDocument) << int(errc::DeadlineExceeded);
    }
    void signUpWithoutTheService()
    {
        QFETCH(int, op);
        QFETCH(int, code);
        backend->failNext(MemoryBackend::Op(op),
                          Failure::backend(errc(code), QStringLiteral("failed to connect to all addresses")));
        // Both steps have to give the same sentence, so the caller cannot tell from it whether the
        // account was made.
        const QString text = failureText(service->signUp(QStringLiteral("veli"), QStringLiteral("secret2")));
        QCOMPARE(text, QStringLiteral("Exception: Kayıt oluşturulamadı: Sunucuya bağlanılamadı. İnternet "
                                      "bağlantınızı kontrol edin."));
    }

    // An account whose registration stopped after its first step gets, at
    // its next sign-in, the profile registration would have written.
    void signInCreatesAMissingProfile()
    {
        // A complete registration supplies the document to compare with. Removing it and signing
        // out then gives the state of a registration that stopped halfway.
        QCOMPARE(failureText(service->signUp(QStringLiteral("veli"), QStringLiteral("secret2"))), QString());
        // Taken before signing out, as there is no current account afterwards.
        const QString uid = backend->currentAccount()->uid;
        const ValueMap registered = backend->document(QStringLiteral("users/") + uid).value();
        backend->removeDocument(QStringLiteral("users/") + uid);
        QVERIFY(velnora::testing::waitFor(backend->signOut()));

        QCOMPARE(failureText(service->signIn(QStringLiteral("veli"), QStringLiteral("secret2"))), QString());
        // signIn does not wait for the profile, so the document may appear only after its future
        // has finished.
        QTRY_VERIFY(backend->document(QStringLiteral("users/") + uid).has_value());
        const ValueMap created = backend->document(QStringLiteral("users/") + uid).value();
        QCOMPARE(created, registered);
        // The keys are compared as lists as well, so the created profile must have its fields in
        // the registration's order too.
        QCOMPARE(created.keys(), registered.keys());
    }

    void signInKeepsAnExistingProfile()
    {
        const QString uid = backend->addAccount(QStringLiteral("ayse@velnora.com"), QStringLiteral("secret3"));
        // Holds a name and course progress that a fresh profile lacks, so replacing it would show
        // in the final comparison.
        UserModel kept;
        kept.uid = uid;
        kept.username = QStringLiteral("ayse");
        kept.name = QStringLiteral("Ayşe");
        kept.courseProgress = {{"c1", 50.0}};
        kept.isStarted = {{"c1", true}};
        backend->putDocument(QStringLiteral("users/") + uid, kept.toMap());
        // Clears what the preparation counted, so the numbers below belong to the sign-in.
        backend->resetCounters();

        QCOMPARE(failureText(service->signIn(QStringLiteral("ayse"), QStringLiteral("secret3"))), QString());
        // Waits until the service has looked for the profile. Checking for writes before that read
        // would prove nothing.
        QTRY_COMPARE(backend->calls(MemoryBackend::Op::GetDocument), 1);
        // The backend answers in order: once a later read is answered, a
        // write that followed the first one would have been made.
        QVERIFY(velnora::testing::waitFor(backend->getDocument(QStringLiteral("users/") + uid)));
        QCOMPARE(backend->writeCount(), 0);
        QCOMPARE(backend->document(QStringLiteral("users/") + uid).value(), kept.toMap());
    }

    // A run killed between the two steps of registration leaves a kept
    // session without a profile; the next start signs it in again without
    // signIn, and the account gets the profile registration would have
    // written, with the user name of its address.
    void restoredSessionGetsItsMissingProfile_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("hadProfile");
        QTest::addColumn<QString>("username");
        // The user name is taken from the address with its capital, although no one typed it in
        // this run.
        QTest::newRow("no profile") << "Veli@velnora.com" << false << "Veli";
        // The domain is matched without regard to case when it is cut off; otherwise the user name
        // could not come out as "veli".
        QTest::newRow("domain kept in capitals") << "veli@VELNORA.COM" << false << "veli";
        QTest::newRow("profile kept as it is") << "veli@velnora.com" << true << "kept";
    }
    void restoredSessionGetsItsMissingProfile()
    {
        QFETCH(QString, email);
        QFETCH(bool, hadProfile);
        QFETCH(QString, username);
        const QString uid = backend->addAccount(email, QStringLiteral("secret2"));
        const QString path = QStringLiteral("users/") + uid;
        UserModel kept;
        kept.uid = uid;
        // Differs from the name in the address, veli, so a profile rebuilt from the address would
        // be noticed.
        kept.username = QStringLiteral("kept");
        kept.courseProgress = {{"c1", 50.0}};
        kept.isStarted = {{"c1", true}};
        if (hadProfile)
            backend->putDocument(path, kept.toMap());
        // Signs in through the backend, past the service, as a restored session does;
        // service->signIn would start the creation itself.
        QVERIFY(velnora::testing::waitFor(backend->signInWithEmailAndPassword(email, QStringLiteral("secret2"))));
        backend->resetCounters();

        // Hands back nothing the test waits on, so what it does is seen through the backend's
        // counters and documents.
        service->restoreMissingProfile();
        QTRY_COMPARE(backend->calls(MemoryBackend::Op::GetDocument), 1);
        if (hadProfile) {
            // The backend answers in order: once a later read is answered,
            // a write that followed the first one would have been made.
            QVERIFY(velnora::testing::waitFor(backend->getDocument(path)));
            QCOMPARE(backend->writeCount(), 0);
            QCOMPARE(backend->document(path).value(), kept.toMap());
        } else {
            QTRY_VERIFY(backend->document(path).has_value());
            // Equal to a profile with just the id and the user name set, the other fields at their
            // defaults.
            QCOMPARE(backend->document(path).value(), profile(uid, username));
        }
    }

    // The profile is created only while it is missing, whichever way the
    // account came to be signed in: one that exists is left as it is, also
    // when another window of the account creates it, and records a lesson in
    // it, after this one found it missing and before its write is committed.
    void profileIsCreatedOnlyWhileMissing_data()
    {
        QTest::addColumn<bool>("restored");
        QTest::addColumn<QString>("existing");
        // Two ways in and three states of the profile give six rows.
        for (const bool restored : {false, true}) {
            const char *entry = restored ? "restored session" : "sign-in";
            QTest::addRow("%s, missing: created", entry) << restored << "";
            QTest::addRow("%s, present: untouched", entry) << restored << "at the start";
            QTest::addRow("%s, created meanwhile with a lesson: kept", entry) << restored << "before the commit";
        }
    }
    void profileIsCreatedOnlyWhileMissing()
    {
        QFETCH(bool, restored);
        QFETCH(QString, existing);
        const QString email = QStringLiteral("Veli@velnora.com");
        const QString uid = backend->addAccount(email, QStringLiteral("secret2"));
        const QString path = QStringLiteral("users/") + uid;
        // The profile as the other window leaves it, with lesson l1 of c1 recorded. A fresh
        // profile written over it would lose that lesson.
        UserModel other;
        other.uid = uid;
        other.username = QStringLiteral("Veli");
        other.completedLessons = {{"c1", QStringList{"l1"}}};
        other.courseProgress = {{"c1", 25.0}};
        other.isStarted = {{"c1", true}};
        if (existing == QStringLiteral("at the start"))
            backend->putDocument(path, other.toMap());
        // Set by the callback, so the test can tell that the interference really took place and
        // did not pass without it.
        bool interfered = false;
        if (existing == QStringLiteral("before the commit")) {
            // Runs inside the next transaction, between its read and its commit. The callback
            // refers to locals of this test, so the test has to wait for it before it returns.
            backend->interfereWithNextTransaction(path, [&] {
                backend->putDocument(path, other.toMap());
                interfered = true;
            });
        }

        if (restored) {
            // The restored path again avoids the service's sign-in, so creation is started by
            // restoreMissingProfile alone.
            QVERIFY(velnora::testing::waitFor(backend->signInWithEmailAndPassword(email, QStringLiteral("secret2"))));
            backend->resetCounters();
            service->restoreMissingProfile();
        } else {
            QCOMPARE(failureText(service->signIn(QStringLiteral("Veli"), QStringLiteral("secret2"))), QString());
        }

        // The plain case is checked on its own and returns early, since it is the one that must
        // write.
        if (existing.isEmpty()) {
            QTRY_VERIFY(backend->document(path).has_value());
            QCOMPARE(backend->document(path).value(), profile(uid, QStringLiteral("Veli")));
            QCOMPARE(backend->document(path).value().keys(), profile(uid, QStringLiteral("Veli")).keys());
            // Exactly one write: neither a retry nor a second creation.
            QCOMPARE(backend->writeCount(), 1);
            return;
        }
        if (existing == QStringLiteral("at the start")) {
            QTRY_COMPARE(backend->calls(MemoryBackend::Op::GetDocument), 1);
            // The backend answers in order: once a later read is answered, a
            // write that followed the first one would have been made.
            QVERIFY(velnora::testing::waitFor(backend->getDocument(path)));
        } else {
            // The other window's write lands within the commit step, which
            // then finds the profile changed, reads it again and stops there.
            QTRY_VERIFY(interfered);
            QCOMPARE(backend->transactionAttempts(), 2);
        }
        // The documents put by the test do not count, so 0 means the service has written nothing,
        // in either row.
        QCOMPARE(backend->writeCount(), 0);
        // The lesson and the progress of the other window are still there.
        QCOMPARE(backend->document(path).value(), other.toMap());
    }

    void restoringWithoutAnAccountDoesNothing()
    {
        // No one is signed in, so there is no id to look up and the call must not reach the
        // backend.
        service->restoreMissingProfile();
        // Reads are answered in order, so a read made by the service would have been counted by
        // the time this one is answered.
        QVERIFY(velnora::testing::waitFor(backend->getDocument(QStringLiteral("users/uid1"))));
        QCOMPARE(backend->calls(MemoryBackend::Op::GetDocument), 1);  // the test's own read
        QCOMPARE(backend->writeCount(), 0);
    }

    // Creating the profile is extra work after sign-in: when it fails, sign-in still succeeds, the
    // account stays current and the failure goes to the log.
    void failedProfileCreationKeepsTheSignIn()
    {
        // The creation at sign-in runs as a transaction, while registration uses SetDocument, so
        // the fault has to be set on this operation.
        backend->failNext(MemoryBackend::Op::Transaction,
                          Failure::backend(errc::PermissionDenied, QStringLiteral("Missing or insufficient permissions.")));
        // Started before sign-in, as the message may come at any time after it.
        velnora::testing::LogCapture log;
        QCOMPARE(failureText(service->signIn(QStringLiteral("ali"), QStringLiteral("secret1"))), QString());
        QVERIFY(backend->currentAccount());
        // Polled for, because the creation may fail only after the sign-in has been reported as
        // done.
        QTRY_VERIFY(log.ownMessages().join('\n').contains(QStringLiteral("Hata: profil oluşturulamadı: [PERMISSION_DENIED]")));
        QVERIFY(!backend->document(QStringLiteral("users/") + backend->currentAccount()->uid));
    }

    void signOutPassesFailuresOn()
    {
        QCOMPARE(failureText(service->signIn(QStringLiteral("ali"), QStringLiteral("secret1"))), QString());
        // Hits one call only, which is why the same signOut succeeds further down.
        backend->failNext(MemoryBackend::Op::SignOut, Failure::backend(errc::Unavailable, QStringLiteral("offline")));
        // The backend's text comes through without the "Exception: " sentence that sign-in and
        // registration put around theirs.
        QCOMPARE(failureText(service->signOut()), QStringLiteral("[UNAVAILABLE] offline"));
        // A failed sign-out must not look like a successful one: the account is still current.
        QVERIFY(backend->currentAccount());

        QCOMPARE(failureText(service->signOut()), QString());
        QVERIFY(!backend->currentAccount());
    }

    void signInStreamFollowsSignInAndOut()
    {
        StreamRecorder<OptionalAccount> states;
        states.listen(service->authStateChanges());
        // Listening alone gives the present state, here no account. Waiting for it first keeps it
        // apart from the event of the sign-in.
        QTRY_COMPARE(states.values.size(), 1);
        QVERIFY(!states.values.last());

        QCOMPARE(failureText(service->signIn(QStringLiteral("ali"), QStringLiteral("secret1"))), QString());
        // One event for each change, so the counts run 1, 2, 3. A repeated event would make one of
        // these comparisons fail.
        QTRY_COMPARE(states.values.size(), 2);
        QVERIFY(states.values.last());
        QCOMPARE(states.values.last()->uid, QStringLiteral("uid1"));
        QCOMPARE(states.values.last()->email, QStringLiteral("ali@velnora.com"));

        QCOMPARE(failureText(service->signOut()), QString());
        QTRY_COMPARE(states.values.size(), 3);
        QVERIFY(!states.values.last());
        QVERIFY(states.errors.empty());
    }

    void profileOfNobodyIsNone()
    {
        StreamRecorder<Profile> profiles;
        // No account means one event without a profile, and no watch is opened at the backend.
        profiles.listen(service->profileChanges(std::nullopt));
        QTRY_COMPARE(profiles.values.size(), 1);
        QCOMPARE(nameOf(profiles.values.first()), QStringLiteral("-"));
        QVERIFY(profiles.errors.empty());
        QCOMPARE(backend->calls(MemoryBackend::Op::WatchDocument), 0);
    }

    void profileFollowsItsDocument()
    {
        // Signed in by the backend itself: the service's sign-in would make
        // the missing profile.
        QVERIFY(velnora::testing::waitFor(
            backend->signInWithEmailAndPassword(QStringLiteral("ali@velnora.com"), QStringLiteral("secret1"))));
        const QString path = QStringLiteral("users/uid1");
        StreamRecorder<Profile> profiles;
        // The recorder adds up over the whole test: none, ali, the progress, ali again after the
        // bad document, and none after removal make five values and one failure.
        profiles.listen(service->profileChanges(backend->currentAccount()));

        // No document yet: none, not a failure.
        QTRY_COMPARE(profiles.values.size(), 1);
        QCOMPARE(nameOf(profiles.values.last()), QStringLiteral("-"));

        backend->putDocument(path, profile("uid1", "ali"));
        QTRY_COMPARE(profiles.values.size(), 2);
        QCOMPARE(nameOf(profiles.values.last()), QStringLiteral("ali"));

        // The same user with other progress, to show that any change of the document is passed on
        // and not just its creation.
        ValueMap changed = profile("uid1", "ali");
        changed.insert("courseProgress", ValueMap{{"c1", 50.0}});
        backend->putDocument(path, changed);
        QTRY_COMPARE(profiles.values.size(), 3);
        QCOMPARE(profiles.values.last()->courseProgress.value("c1"), 50.0);

        // A document that does not decode is one failure; the watch goes on.
        ValueMap bad = changed;
        // A text where a map belongs, so decoding ends in a type failure.
        bad.insert("isStarted", "yes");
        backend->putDocument(path, bad);
        QTRY_COMPARE(profiles.errors.size(), size_t(1));
        QVERIFY(profiles.errors.front().isType());
        backend->putDocument(path, changed);
        // The document is as it was before the bad one, yet it is delivered again, which shows
        // that the watch survived the failure.
        QTRY_COMPARE(profiles.values.size(), 4);
        QCOMPARE(nameOf(profiles.values.last()), QStringLiteral("ali"));

        backend->removeDocument(path);
        QTRY_COMPARE(profiles.values.size(), 5);
        QCOMPARE(nameOf(profiles.values.last()), QStringLiteral("-"));
        QCOMPARE(profiles.errors.size(), size_t(1));
        // One watch for the whole test: neither the failure nor the removal made the service open
        // another.
        QCOMPARE(backend->calls(MemoryBackend::Op::WatchDocument), 1);
    }

    void profileOfInvalidUserIdFails_data()
    {
        QTest::addColumn<QString>("uid");
        // The id becomes one part of the path users/<uid>. An empty one, a slash or a dot name
        // would not give a single valid part.
        QTest::newRow("empty") << "";
        QTest::newRow("with a slash") << "uid1/x";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
    }
    void profileOfInvalidUserIdFails()
    {
        QFETCH(QString, uid);
        // There is a real profile at uid1, so an id that was cut at the slash would find it and
        // deliver a value.
        backend->putDocument(QStringLiteral("users/uid1"), profile("uid1", "ali"));
        StreamRecorder<Profile> profiles;
        profiles.listen(service->profileChanges(Account{uid, QStringLiteral("ali@velnora.com")}));
        QTRY_COMPARE(profiles.errors.size(), size_t(1));
        QCOMPARE(profiles.errors.front().code(), errc::InvalidArgument);
        QCOMPARE(profiles.errors.front().toString(), QStringLiteral("[INVALID_ARGUMENT] invalid user id"));
        QVERIFY(profiles.values.isEmpty());
        // The id is refused before the backend is asked, so no watch exists.
        QCOMPARE(backend->calls(MemoryBackend::Op::WatchDocument), 0);
    }

    void streamsFailOnceTheBackendIsGone()
    {
        auto gone = std::make_unique<MemoryBackend>();
        AuthService orphan(gone.get(), QStringLiteral("velnora.com"));
        // The service outlives its backend here. Its streams must report Unavailable instead of
        // using the pointer.
        gone.reset();

        StreamRecorder<OptionalAccount> states;
        states.listen(orphan.authStateChanges());
        StreamRecorder<Profile> profiles;
        profiles.listen(orphan.profileChanges(Account{QStringLiteral("uid1"), QStringLiteral("ali@velnora.com")}));
        // Both are checked in one poll, since the failures arrive through the event loop.
        QTRY_VERIFY(states.errors.size() == 1 && profiles.errors.size() == 1);
        QCOMPARE(states.errors.front().code(), errc::Unavailable);
        QCOMPARE(profiles.errors.front().code(), errc::Unavailable);
        QVERIFY(states.values.isEmpty());
        QVERIFY(profiles.values.isEmpty());
    }

private:
    // Declared before the service, so that it is also destroyed after it if cleanup has not run.
    std::unique_ptr<MemoryBackend> backend;
    std::unique_ptr<AuthService> service;
};

QTEST_GUILESS_MAIN(TestAuthService)
#include "tst_auth_service.moc"
