/*
 * Checks how the application's providers share instances, follow sign-in and sign-out, carry
 * profile and course data, and recover from errors. Tests change documents or the signed-in
 * account on the backend, then wait with QTRY macros until the change has travelled through a
 * watch into a provider's status and value. Qt Test runs init and cleanup around each test, so
 * accounts, call counts and retry delays start afresh. Retries come due when a test fires them on
 * the fake scheduler, so retry behaviour can be checked without waiting out real delays.
 */
#include "providers/app_providers.h"
#include "support/fake_retry_scheduler.h"
#include "support/memory_backend.h"
#include "support/test_support.h"

#include <QtTest>

using namespace velnora;
using velnora::testing::FakeRetryScheduler;
using velnora::testing::MemoryBackend;

namespace {
// The tests sign in with the bare user name "ali"; it reaches this account because init gives
// AppProviders the same mail domain.
const QString kAli = QStringLiteral("ali@velnora.com");
const QString kPassword = QStringLiteral("secret1");

ValueMap profile(const QString &uid, const QString &username)
{
    UserModel u;
    u.uid = uid;
    u.username = username;
    return u.toMap();
}

// What a watcher of currentUserProvider saw at one change.
struct Seen {
    ProviderState::Status status;
    bool hasValue;
    QString username;  // "-" for none
};

// Tells two kinds of emptiness apart: the outer level is empty while the provider has no value at
// all, the inner one when it has reported that there is no profile. Tests that wait for "-"
// therefore don't pass on a provider that has yet to report.
QString userName(const StreamProvider<std::optional<UserModel>> *p)
{
    if (!p->value())
        return QStringLiteral("<no value>");
    return *p->value() ? (*p->value())->username : QStringLiteral("-");
}

// The carried profile's progress in a course; -1 without a profile.
double progressOf(const StreamProvider<std::optional<UserModel>> *p, const QString &courseId)
{
    if (!p->value() || !*p->value())
        return -1;
    // A profile that lacks the course gives -1 as well, so a real progress of 0 stays
    // distinguishable.
    return (*p->value())->courseProgress.value(courseId, -1);
}
}  // namespace

class TestAppProviders : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        backend = std::make_unique<MemoryBackend>();
        scheduler = std::make_unique<FakeRetryScheduler>();
        // The providers get plain pointers to the backend and the scheduler, which this fixture
        // goes on owning.
        providers = std::make_unique<AppProviders>(backend.get(), QStringLiteral("velnora.com"), scheduler.get());
        // This registers the account without signing it in; each test starts signed out.
        uid = backend->addAccount(kAli, kPassword);
    }
    void cleanup()
    {
        // The providers go first, while the backend and scheduler they point to still exist.
        providers.reset();
        scheduler.reset();
        backend.reset();
    }

    void sharedInstances()
    {
        QCOMPARE(providers->authStateProvider(), providers->authStateProvider());
        QCOMPARE(providers->currentUserProvider(), providers->currentUserProvider());
        QCOMPARE(providers->coursesStreamProvider(), providers->coursesStreamProvider());
        QCOMPARE(providers->courseServiceProvider(), providers->courseServiceProvider());
        QCOMPARE(providers->authServiceProvider(), providers->authServiceProvider());
        QCOMPARE(providers->authServiceProvider()->mailDomain(), QStringLiteral("velnora.com"));
    }

    void courseVideosFamilyKeepsOneProviderPerId()
    {
        backend->putDocument("courses/c1/lessons/a", ValueMap{{"title", "Bir"}, {"order", 1}});
        auto *first = providers->courseVideosProvider("c1");
        // The id is put together at run time, so the lookup has to match by text and not by the
        // identity of the string.
        QCOMPARE(providers->courseVideosProvider(QStringLiteral("c") + QStringLiteral("1")), first);
        QVERIFY(providers->courseVideosProvider("c2") != first);
        QTRY_VERIFY(first->status() == ProviderState::Ready);
        QCOMPARE(first->value()->size(), 1);
        QCOMPARE(providers->courseVideosProvider("c1")->value(), first->value());
        QCOMPARE(backend->calls(MemoryBackend::Op::WatchCollection), 2);  // c1 and c2, once each
    }

    void startUpBeforeTheFirstSignInReport()
    {
        // With watch events held back, the sign-in report stays outstanding until flush. The
        // current user must already be Ready with no profile while the auth state is still
        // Loading, so start-up need not wait for the backend.
        backend->setHoldWatchEvents(true);
        auto *auth = providers->authStateProvider();
        auto *user = providers->currentUserProvider();
        QTRY_VERIFY(user->status() == ProviderState::Ready);
        QCOMPARE(auth->status(), ProviderState::Loading);
        QVERIFY(!*user->value());

        backend->flush();
        QTRY_VERIFY(auth->status() == ProviderState::Ready);
        QVERIFY(!*auth->value());
        QCOMPARE(user->status(), ProviderState::Ready);
        QVERIFY(!*user->value());
    }

    void currentUserFollowsSignInAndOut()
    {
        backend->putDocument("users/" + uid, profile(uid, "ali"));
        auto *user = providers->currentUserProvider();
        QList<Seen> seen;
        connect(user, &ProviderState::changed, this, [&] {
            // A missing value and a missing profile both become "-" here; hasValue keeps them
            // apart.
            seen << Seen{user->status(), user->hasValue(), user->value() && *user->value() ? (*user->value())->username : "-"};
        });
        QTRY_COMPARE(userName(user), QStringLiteral("-"));

        QVERIFY(velnora::testing::waitFor(providers->authServiceProvider()->signIn("ali", kPassword)));
        QTRY_COMPARE(userName(user), QStringLiteral("ali"));
        QCOMPARE(user->status(), ProviderState::Ready);

        // Drops the changes from signing in, so that the first entry below is the first effect of
        // signing out.
        seen.clear();
        QVERIFY(velnora::testing::waitFor(providers->authServiceProvider()->signOut()));
        QTRY_COMPARE(userName(user), QStringLiteral("-"));
        // Loading with the old profile for a moment, then none.
        QVERIFY(seen.size() >= 2);
        QCOMPARE(seen.first().status, ProviderState::Loading);
        QCOMPARE(seen.first().username, QStringLiteral("ali"));
        QCOMPARE(seen.last().status, ProviderState::Ready);
        QCOMPARE(seen.last().username, QStringLiteral("-"));
    }

    void profileCreatedLaterAppears()
    {
        // Only the profile write fails: the account is created and stays signed in, which leaves a
        // user without a profile document.
        backend->failNext(MemoryBackend::Op::SetDocument,
                          Failure::backend(errc::Unavailable, QStringLiteral("offline")));
        auto *user = providers->currentUserProvider();
        const QFuture<void> signUp = providers->authServiceProvider()->signUp("veli", "secret2");
        QVERIFY(velnora::testing::waitFor(signUp));
        // waitFor holds for a future that finished with a failure too, so the failure has to be
        // asked for separately.
        QVERIFY(velnora::testing::failureOf(signUp));
        const QString veli = backend->currentAccount()->uid;

        // Signed in without a profile: none, not a failure.
        QTRY_COMPARE(backend->calls(MemoryBackend::Op::WatchDocument), 1);
        // The document watch is awaited first because the signed-out state is also Ready with no
        // profile, and would satisfy these checks too early.
        QTRY_COMPARE(user->status(), ProviderState::Ready);
        QCOMPARE(userName(user), QStringLiteral("-"));

        backend->putDocument("users/" + veli, profile(veli, "veli"));
        QTRY_COMPARE(userName(user), QStringLiteral("veli"));
    }

    void badProfileFailsAtOnceAndRecovers()
    {
        ValueMap bad = profile(uid, "ali");
        // A string stands where the profile keeps a map from course to flag, so reading the record
        // fails on its type.
        bad.insert("isStarted", "yes");
        backend->putDocument("users/" + uid, bad);
        auto *user = providers->currentUserProvider();
        QVERIFY(velnora::testing::waitFor(providers->authServiceProvider()->signIn("ali", kPassword)));
        QTRY_COMPARE(user->status(), ProviderState::Failed);
        QVERIFY(user->failure()->isType());
        // Asking again would bring the same bad record, so a type failure must not schedule a
        // retry.
        QVERIFY(scheduler->requestedDelays().isEmpty());

        // The corrected document alone brings the provider back, so its watch must have outlived
        // the failure.
        backend->putDocument("users/" + uid, profile(uid, "ali"));
        QTRY_COMPARE(user->status(), ProviderState::Ready);
        QCOMPARE(userName(user), QStringLiteral("ali"));
    }

    void finishedLessonReachesCurrentUser()
    {
        backend->putDocument("users/" + uid, profile(uid, "ali"));
        auto *user = providers->currentUserProvider();
        QVERIFY(velnora::testing::waitFor(providers->authServiceProvider()->signIn("ali", kPassword)));
        QTRY_COMPARE(userName(user), QStringLiteral("ali"));

        QVERIFY(velnora::testing::waitFor(providers->courseServiceProvider()->markLessonAsCompleted("c1", "l1", 2)));
        QTRY_COMPARE((*user->value())->completedLessons.value("c1"), QStringList{"l1"});
        // One lesson of two is 50 percent. This and the flag below are compared without waiting,
        // so they must arrive in the same profile update as the lesson list.
        QCOMPARE((*user->value())->courseProgress.value("c1"), 50.0);
        QCOMPARE((*user->value())->isStarted.value("c1"), true);
    }

    void catalogueRecoversAfterSigningInAgain()
    {
        // The rule covers the lessons beneath a course as well, so both streams are refused after
        // signing out.
        backend->requireSignIn("courses");
        backend->putDocument("courses/c1", ValueMap{{"title", "Temel Python"}});
        backend->putDocument("courses/c1/lessons/a", ValueMap{{"title", "Bir"}, {"order", 1}});
        QVERIFY(velnora::testing::waitFor(providers->authServiceProvider()->signIn("ali", kPassword)));
        auto *courses = providers->coursesStreamProvider();
        auto *lessons = providers->courseVideosProvider("c1");
        QTRY_VERIFY(courses->status() == ProviderState::Ready && lessons->status() == ProviderState::Ready);

        // Signed out, the watches are refused at every attempt until the
        // retries run out.
        QVERIFY(velnora::testing::waitFor(providers->authServiceProvider()->signOut()));
        QTRY_VERIFY(courses->hasError() && lessons->hasError());
        // Between retries a provider is Loading, carries the error and keeps its last value, here
        // the one course.
        QCOMPARE(courses->status(), ProviderState::Loading);
        QCOMPARE(courses->failure()->code(), errc::PermissionDenied);
        QCOMPARE(courses->value()->size(), 1);
        // Each pass fires one retry, then waits until another is pending or both streams have
        // failed. Without that wait, fireNext could find nothing pending while a refusal was still
        // on its way, and the loop would end too soon.
        while (scheduler->fireNext())
            QTRY_VERIFY(scheduler->pendingCount() > 0 || (courses->status() == ProviderState::Failed
                                                          && lessons->status() == ProviderState::Failed));
        QCOMPARE(courses->status(), ProviderState::Failed);
        QCOMPARE(lessons->status(), ProviderState::Failed);
        // Both streams use up their full allowance, and no other provider adds a delay.
        QCOMPARE(scheduler->requestedDelays().size(), 2 * ProviderState::kMaxRetries);

        // No retry is left to fire, so the recovery has to come from the sign-in itself.
        QVERIFY(velnora::testing::waitFor(providers->authServiceProvider()->signIn("ali", kPassword)));
        QTRY_VERIFY(courses->status() == ProviderState::Ready && lessons->status() == ProviderState::Ready);
        QVERIFY(!courses->hasError());
        QCOMPARE(courses->value()->first().title, QStringLiteral("Temel Python"));
        QCOMPARE(lessons->value()->first().title, QStringLiteral("Bir"));
    }

    void healthyStreamsAreLeftAloneAtSignIn()
    {
        auto *courses = providers->coursesStreamProvider();
        // No course was stored, so an empty catalogue counts as Ready too.
        QTRY_COMPARE(courses->status(), ProviderState::Ready);
        const int watches = backend->calls(MemoryBackend::Op::WatchCollection);
        QVERIFY(velnora::testing::waitFor(providers->authServiceProvider()->signIn("ali", kPassword)));
        // Waits until the auth provider itself has seen the account, since that is the moment a
        // needless restart of the course watch would be set off.
        QTRY_VERIFY(providers->authStateProvider()->value() && *providers->authStateProvider()->value());
        QCOMPARE(backend->calls(MemoryBackend::Op::WatchCollection), watches);
        QCOMPARE(courses->status(), ProviderState::Ready);
    }

    void statesCarryTheRecords()
    {
        backend->putDocument("courses/c1", ValueMap{{"title", "Temel Python"}, {"description", "Giriş"}});
        backend->putDocument("users/" + uid, profile(uid, "ali"));
        QVERIFY(velnora::testing::waitFor(providers->authServiceProvider()->signIn("ali", kPassword)));
        QVERIFY(velnora::testing::waitFor(providers->courseServiceProvider()->markLessonAsCompleted("c1", "l1", 4)));

        auto *courses = providers->coursesStreamProvider();
        auto *user = providers->currentUserProvider();
        QTRY_VERIFY(courses->status() == ProviderState::Ready && user->status() == ProviderState::Ready
                    && user->hasValue());
        // Ready can also mean no profile yet, which gives -1 here, so the value is polled until
        // one lesson of four shows as 25.
        QTRY_COMPARE(progressOf(user, "c1"), 25.0);
        QCOMPARE(courses->value()->first().title, QStringLiteral("Temel Python"));
        QCOMPARE(userName(user), QStringLiteral("ali"));
        QCOMPARE((*user->value())->completedLessons.value("c1"), QStringList{"l1"});
        QVERIFY(!courses->hasError());
        QCOMPARE(courses->errorText(), QString());
    }

private:
    // Declared before the providers, so that member destruction also removes the providers first.
    std::unique_ptr<MemoryBackend> backend;
    std::unique_ptr<FakeRetryScheduler> scheduler;
    std::unique_ptr<AppProviders> providers;
    QString uid;
};

QTEST_MAIN(TestAppProviders)
#include "tst_app_providers.moc"
