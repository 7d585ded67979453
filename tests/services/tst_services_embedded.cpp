// The services and providers on the real embedded store: what a student does
// end to end, without screens.
#include "providers/app_providers.h"
#include "backend/embedded/document_database.h"
#include "backend/embedded/embedded_store.h"
#include "support/log_capture.h"
#include "support/stream_recorder.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velnora;
using namespace velnora::testing;

// QTest calls init() before and cleanup() after each test function, so they all begin with a new
// store, nobody signed in, and a course c1 with two lessons.
class TestServicesEmbedded : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void registrationAndSignInMessages();
    void progressOnTheStore();
    void catalogueChangesReachTheProvider();
    void signInAndProfileStreamsOfTheService();

private:
    // Declared in order of dependence: the providers are given a plain pointer to the store, and
    // the store works in the directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<EmbeddedStore> m_store;
    std::unique_ptr<AppProviders> m_providers;
};

void TestServicesEmbedded::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<EmbeddedStore>(m_dir->path());
    QVERIFY(waitFor(m_store->initialize()));
    m_providers = std::make_unique<AppProviders>(m_store.get(), QStringLiteral("velnora.com"));

    // Writes the course through a second connection to the store's directory. totalVideos is 4
    // although two lessons exist, matching the 4 that the tests pass to markLessonAsCompleted().
    DocumentDatabase db;
    QVERIFY(db.open(m_dir->path()));
    QVERIFY(db.writeBatch({
        WriteOp::set("courses/c1", {{"title", "Arduino"}, {"totalVideos", 4}}),
        WriteOp::set("courses/c1/lessons/l1", {{"title", "Bir"}, {"videoUrl", "file:///a"}, {"order", 1}}),
        WriteOp::set("courses/c1/lessons/l2", {{"title", "İki"}, {"videoUrl", "file:///b"}, {"order", 2}}),
    }));
}

void TestServicesEmbedded::cleanup()
{
    // Users go before what they use. Resetting the store first would leave the providers with a
    // dangling pointer, and removing the directory first would take files from a live store.
    m_providers.reset();
    m_store.reset();
    m_dir.reset();
}

void TestServicesEmbedded::registrationAndSignInMessages()
{
    AuthService *auth = m_providers->authServiceProvider();
    auto signUp = auth->signUp("Ayse", "gizli123");
    QVERIFY(waitFor(signUp));
    QCOMPARE(failureOf(signUp), std::nullopt);
    QTRY_VERIFY(m_store->currentAccount().has_value());
    const QString uid = m_store->currentAccount()->uid;

    auto profile = m_store->getDocument("users/" + uid);
    QVERIFY(waitFor(profile));
    // Lists compare in order, so this fixes both the profile's fields and their sequence; a field
    // added at sign-up must be added here too.
    QCOMPARE(profile.result().data.keys(), (QStringList{"uid", "username", "name", "surname", "grade",
                                                        "completedLessons", "courseProgress", "isStarted"}));
    QCOMPARE(profile.result().data.value("username"), Value("Ayse"));

    QVERIFY(waitFor(auth->signOut()));
    QTRY_VERIFY(!m_store->currentAccount().has_value());

    // Wrong password, unknown name and empty name must all give this text, so that the answer does
    // not tell which user names exist.
    const QString signInFailed = QStringLiteral("Exception: Giriş başarısız: Kullanıcı adı veya şifre yanlış.");
    auto wrongPassword = auth->signIn("Ayse", "yanlis99");
    QVERIFY(waitFor(wrongPassword));
    QCOMPARE(failureOf(wrongPassword)->toString(), signInFailed);
    auto unknown = auth->signIn("mehmet", "gizli123");
    QVERIFY(waitFor(unknown));
    QCOMPARE(failureOf(unknown)->toString(), signInFailed);
    auto empty = auth->signIn("", "gizli123");
    QVERIFY(waitFor(empty));
    QCOMPARE(failureOf(empty)->toString(), signInFailed);

    // E-mail addresses are unique regardless of case.
    auto taken = auth->signUp("ayse", "baska123");
    QVERIFY(waitFor(taken));
    QCOMPARE(failureOf(taken)->toString(), QStringLiteral("Exception: Kayıt oluşturulamadı: EMAIL_EXISTS"));
    auto weak = auth->signUp("veli", "123");
    QVERIFY(waitFor(weak));
    QCOMPARE(failureOf(weak)->toString(),
             QStringLiteral("Exception: Kayıt oluşturulamadı: WEAK_PASSWORD : Password should be at least 6 characters"));

    // The refused sign-up as "ayse" must not have touched the account: the first password still
    // works and the uid is the same.
    auto right = auth->signIn("Ayse", "gizli123");
    QVERIFY(waitFor(right));
    QCOMPARE(failureOf(right), std::nullopt);
    QTRY_COMPARE(m_store->currentAccount()->uid, uid);
}

void TestServicesEmbedded::progressOnTheStore()
{
    QVERIFY(waitFor(m_providers->authServiceProvider()->signUp("ogrenci", "gizli123")));
    auto *user = m_providers->currentUserProvider();
    // The outer optional is empty until the provider has a value, the inner one while there is no
    // profile.
    QTRY_VERIFY(user->value().has_value() && user->value()->has_value());

    // Two completions issued back to back: neither may be lost.
    LogCapture log;
    CourseService *courses = m_providers->courseServiceProvider();
    // Both calls start before either is awaited, so their updates of the same profile can meet.
    // Losing one would leave 1 of 4 lessons, 25 percent, instead of 2 of 4, 50 percent.
    auto first = courses->markLessonAsCompleted("c1", "l1", 4);
    auto second = courses->markLessonAsCompleted("c1", "l2", 4);
    QVERIFY(waitFor(first));
    QVERIFY(waitFor(second));
    QCOMPARE(log.ownMessages(), QStringList());

    QTRY_COMPARE(user->value()->value().completedLessons.value("c1").size(), 2);
    const UserModel profile = user->value()->value();
    QCOMPARE(profile.courseProgress.value("c1"), 50.0);
    QCOMPARE(profile.isStarted.value("c1"), true);
}

void TestServicesEmbedded::catalogueChangesReachTheProvider()
{
    QVERIFY(waitFor(m_providers->authServiceProvider()->signUp("izleyici", "gizli123")));
    auto *catalogue = m_providers->coursesStreamProvider();
    // The starting state must arrive before the second writer acts; otherwise the new documents
    // could be part of the first value and prove nothing about updates.
    QTRY_VERIFY(catalogue->value().has_value() && catalogue->value()->size() == 1);
    auto *lessons = m_providers->courseVideosProvider("c1");
    QTRY_VERIFY(lessons->value().has_value() && lessons->value()->size() == 2);
    QCOMPARE(lessons->value()->at(0).id, QStringLiteral("l1"));

    // Another writer (velnora-admin, say) adds a course and a first lesson.
    DocumentDatabase db;
    // Writes past m_store, so the store has to notice the change by itself. c2 has no totalVideos
    // and l0 no videoUrl, yet both must appear; l0 comes first because its order is 0.
    QVERIFY(db.open(m_dir->path()));
    QVERIFY(db.writeBatch({WriteOp::set("courses/c2", {{"title", "Satranç"}}),
                           WriteOp::set("courses/c1/lessons/l0", {{"title", "Sıfır"}, {"order", 0}})}));
    QTRY_COMPARE_WITH_TIMEOUT(catalogue->value()->size(), 2, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(lessons->value()->at(0).id, QStringLiteral("l0"), 2000);
}

void TestServicesEmbedded::signInAndProfileStreamsOfTheService()
{
    AuthService *auth = m_providers->authServiceProvider();
    StreamRecorder<OptionalAccount> states;
    states.listen(auth->authStateChanges());
    QTRY_COMPARE(states.values.size(), 1);
    // The stream opens with the present state, nobody signed in, without waiting for a change.
    QVERIFY(!states.values.first());

    QVERIFY(waitFor(auth->signUp("Ayse", "gizli123")));
    QTRY_VERIFY(states.values.last().has_value());
    const OptionalAccount account = states.values.last();
    QCOMPARE(account->uid, m_store->currentAccount()->uid);

    StreamRecorder<std::optional<UserModel>> profiles;
    profiles.listen(auth->profileChanges(account));
    QTRY_VERIFY(!profiles.values.isEmpty());
    QVERIFY(profiles.values.last().has_value());
    QCOMPARE(profiles.values.last()->username, QStringLiteral("Ayse"));

    LogCapture log;
    QVERIFY(waitFor(m_providers->courseServiceProvider()->markLessonAsCompleted("c1", "l1", 4)));
    QCOMPARE(log.ownMessages(), QStringList());
    // One completion is to arrive as one further value, with lesson list and percentage already in
    // step: 1 of 4 lessons is 25.
    QTRY_COMPARE(profiles.values.size(), 2);
    QVERIFY(profiles.values.last().has_value());
    QCOMPARE(profiles.values.last()->courseProgress.value("c1"), 25.0);
    QCOMPARE(profiles.values.last()->completedLessons.value("c1"), QStringList{"l1"});
    QVERIFY(profiles.errors.empty());

    QVERIFY(waitFor(auth->signOut()));
    QTRY_VERIFY(!states.values.last().has_value());
    QVERIFY(states.errors.empty());
    StreamRecorder<std::optional<UserModel>> nobody;
    // With no account the stream still delivers an empty value instead of staying silent, so a
    // listener can tell signed out from still loading.
    nobody.listen(auth->profileChanges(std::nullopt));
    QTRY_COMPARE(nobody.values.size(), 1);
    QVERIFY(!nobody.values.first().has_value());
}

QTEST_GUILESS_MAIN(TestServicesEmbedded)
#include "tst_services_embedded.moc"
