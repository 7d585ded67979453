/*
 * Checks which state, cards, greeting, error text and badges a home page shows for a given profile
 * and course catalogue. A test arranges accounts and documents in an in-memory backend, then
 * builds providers on that backend and a page state on those providers, so data flows from a
 * stored document through a provider's stream to the page. Events arrive through the event loop,
 * which is why results are mostly awaited with a timeout rather than compared at once. Retries
 * wait in a fake scheduler until a test fires them, so failure paths run without real delays. The
 * page is compared with fixed expectations and, after profile changes, with a second page built on
 * the same providers.
 */
#include "support/app_test_main.h"
#include "pages/home/home_page_state.h"
#include "providers/app_providers.h"
#include "support/fake_retry_scheduler.h"
#include "support/log_capture.h"
#include "support/memory_backend.h"
#include "support/test_support.h"

#include <QtTest>

using velnora::testing::LogCapture;

using namespace velnora;
using velnora::testing::FakeRetryScheduler;
using velnora::testing::MemoryBackend;
using velnora::testing::kSlow;
using Content = HomePageState::Content;

namespace {
const QString kEmail = QStringLiteral("ayse@velnora.com");
const QString kPassword = QStringLiteral("secret1");

// Builds the document through UserModel::toMap, so it has the form the model itself writes. Tests
// that need an undecodable profile start from this valid map and overwrite one field, which leaves
// that field as the sole cause of the failure.
ValueMap profileDoc(const QString &uid, const QString &name, const QMap<QString, double> &progress,
                    const QMap<QString, bool> &started)
{
    UserModel u;
    u.uid = uid;
    u.username = QStringLiteral("ayse");
    u.name = name;
    u.courseProgress = progress;
    u.isStarted = started;
    return u.toMap();
}

// One text member of every card, in order.
QStringList field(const QList<CourseCardView> &cards, QString CourseCardView::*member)
{
    // The member pointer lets one helper pull out courseId, title, buttonLabel or progressText, so
    // a whole list, including its order and length, is checked in a single comparison.
    QStringList out;
    for (const CourseCardView &card : cards)
        out << card.*member;
    return out;
}
}  // namespace

// Qt Test runs init and cleanup around each test function and around each data row, so rows of a
// table never share a backend, an account or a provider. The page and the providers are not built
// in init: a test calls start() itself once its documents are in place.
class TestHomePageState : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        backend = std::make_unique<MemoryBackend>();
        scheduler = std::make_unique<FakeRetryScheduler>();
        uid = backend->addAccount(kEmail, kPassword);
        // These three ids are the baseline for the whole class: the grid is expected to list them
        // as a, b, c, and the progress maps in the tests refer to them.
        backend->putDocument("courses/a", ValueMap{{"title", "Arduino"}, {"description", "Devreler"}});
        backend->putDocument("courses/b", ValueMap{{"title", "Satranç"}, {"description", "Açılışlar"}});
        backend->putDocument("courses/c", ValueMap{{"title", "Tasarım"}, {"description", "Renkler"}});
    }
    void cleanup()
    {
        // Teardown runs against the order of construction. The page was given a raw pointer to the
        // providers, and they were given raw pointers to the backend and the scheduler, so each
        // user goes before what it uses.
        state.reset();
        providers.reset();
        scheduler.reset();
        backend.reset();
    }

    void contentTable_data();
    void contentTable();
    void restartShowsTheSpinnerAndFailureWinsOverAnOldValue();
    void unreachableServiceKeepsTheCards();
    void sectionsFollowProgressWithoutRefresh();
    void profileChangesMatchAFreshPage_data();
    void profileChangesMatchAFreshPage();
    void signOutCallsTheServiceWithoutWaiting();

private:
    void signIn()
    {
        QVERIFY(velnora::testing::waitFor(backend->signInWithEmailAndPassword(kEmail, kPassword)));
    }
    void start()
    {
        // Can be called again within a test, provided state and providers were reset first in that
        // order. The backend and the scheduler stay, so stored documents, the signed-in account
        // and injected failures carry over to the new providers.
        providers = std::make_unique<AppProviders>(backend.get(), QStringLiteral("velnora.com"), scheduler.get());
        state = std::make_unique<HomePageState>(providers.get(), nullptr);
    }

    std::unique_ptr<MemoryBackend> backend;
    std::unique_ptr<FakeRetryScheduler> scheduler;
    std::unique_ptr<AppProviders> providers;
    std::unique_ptr<HomePageState> state;
    QString uid;
};

void TestHomePageState::contentTable_data()
{
    QTest::addColumn<QString>("arrangement");
    // The expected state travels as an int, so the rows cast the enumerator on the way in and the
    // final comparison casts content() to match.
    QTest::addColumn<int>("content");
    QTest::addColumn<bool>("showsError");
    QTest::addColumn<QString>("greeting");

    QTest::newRow("profile restarting") << "restart profile" << int(HomePageState::Loading) << false << "";
    QTest::newRow("nobody signed in") << "signed out" << int(HomePageState::NoProfile) << false << "";
    QTest::newRow("signed in without profile") << "no profile" << int(HomePageState::NoProfile) << false << "";
    // The one row that expects an error text. A catalogue that does not decode has a state of its
    // own but leaves errorText() empty.
    QTest::newRow("profile does not decode")
        << "bad profile" << int(HomePageState::ProfileFailed) << true << "";
    // The greeting is expected to be empty here although the profile is loaded and named: the page
    // gives a name only once it shows the courses.
    QTest::newRow("catalogue restarting") << "restart catalogue" << int(HomePageState::CatalogueLoading) << false
                                             << "";
    QTest::newRow("catalogue does not decode") << "bad catalogue" << int(HomePageState::CatalogueFailed) << false
                                               << "";
    QTest::newRow("courses") << "ok" << int(HomePageState::Courses) << false << "Ayşe";
}

void TestHomePageState::contentTable()
{
    QFETCH(QString, arrangement);
    QFETCH(int, content);
    QFETCH(bool, showsError);
    QFETCH(QString, greeting);

    if (arrangement != "signed out")
        signIn();
    // The signed-out row stores a profile too, so its NoProfile result comes from the missing
    // account and not from a missing document.
    if (arrangement != "no profile" && arrangement != "bad profile")
        backend->putDocument("users/" + uid, profileDoc(uid, "Ayşe", {}, {}));
    if (arrangement == "bad profile") {
        ValueMap doc = profileDoc(uid, "Ayşe", {}, {});
        // isStarted is normally a map from course id to bool; a string in its place makes decoding
        // fail with a TypeError.
        doc.insert("isStarted", Value(QStringLiteral("evet")));
        backend->putDocument("users/" + uid, doc);
    }
    // A number as title spoils just this fourth document, yet the row expects CatalogueFailed and
    // no cards at all: one undecodable course fails the whole catalogue, even with a, b and c
    // intact.
    if (arrangement == "bad catalogue")
        backend->putDocument("courses/d", ValueMap{{"title", 5}});

    start();
    // Every event on its way has arrived once both providers have settled
    // (a value or a failure).
    QTRY_VERIFY_WITH_TIMEOUT(!providers->currentUserProvider()->isLoading() && !providers->coursesStreamProvider()->isLoading(), kSlow);
    // A restarted provider still carries its old value, but has none yet
    // for the screen.
    if (arrangement.startsWith("restart")) {
        // The page must have reached Courses first, otherwise the spinner checked below could be
        // left over from the first load.
        QCOMPARE(state->content(), HomePageState::Courses);
        // Events have to be held before rebuild(). With the order reversed, the new stream could
        // deliver its first value and end the loading state before it is checked.
        backend->setHoldWatchEvents(true);
        // The two providers have different types, so both branches are cast to the common base
        // that the conditional expression needs.
        ProviderState *restarted = arrangement == "restart profile"
            ? static_cast<ProviderState *>(providers->currentUserProvider())
            : static_cast<ProviderState *>(providers->coursesStreamProvider());
        restarted->rebuild();
        // Its new stream's events are held back: it stays loading.
        QVERIFY(restarted->isLoading());
        // Loading with a value still present is the case under test: a page that looked at
        // hasValue() alone would go on showing the old cards.
        QVERIFY(restarted->hasValue());
        // Letting the queued calls run and checking again shows that the loading state lasts, and
        // was not just seen before a pending event arrived.
        QVERIFY(velnora::testing::queuedCallsRan());
        QVERIFY(restarted->isLoading());
    }
    QCOMPARE(int(state->content()), content);
    if (!showsError) {
        QCOMPARE(state->errorText(), QString());
    } else {
        // The failure's own wording after "Hata: TypeError: " is the decoder's.
        QVERIFY2(state->errorText().startsWith(QStringLiteral("Hata: TypeError: ")), qPrintable(state->errorText()));
        // The prefix check above pins the kind of failure; this one ties the rest of the text to
        // the failure the provider holds, so the decoder's wording is not copied into the test.
        QCOMPARE(state->errorText(),
                 QStringLiteral("Hata: ") + providers->currentUserProvider()->failure()->toString());
    }
    QCOMPARE(state->greetingName(), greeting);
    if (content != HomePageState::Courses) {
        QVERIFY(state->catalogueCards().isEmpty());
        QVERIFY(state->badges().isEmpty());
    } else {
        QCOMPARE(field(state->catalogueCards(), &CourseCardView::courseId), (QStringList{"a", "b", "c"}));
    }
}

void TestHomePageState::restartShowsTheSpinnerAndFailureWinsOverAnOldValue()
{
    signIn();
    backend->putDocument("users/" + uid, profileDoc(uid, "Ayşe", {}, {}));
    start();
    QTRY_COMPARE_WITH_TIMEOUT(state->content(), HomePageState::Courses, kSlow);

    QList<Content> seen;
    // Reads content() at the moment of each signal, so the list keeps short-lived states such as
    // Loading that a later poll would miss.
    connect(state.get(), &HomePageState::contentChanged, this, [&] { seen << state->content(); });

    // A new value replaces the old one at once, without the spinner.
    backend->putDocument("users/" + uid, profileDoc(uid, "Ayşe Nur", {}, {}));
    QTRY_COMPARE_WITH_TIMEOUT(state->greetingName(), QStringLiteral("Ayşe Nur"), kSlow);
    // One entry, and it is Courses again: contentChanged is also sent when the profile behind the
    // page changes while the state stays the same.
    QCOMPARE(seen, (QList<Content>{HomePageState::Courses}));

    // A failure is shown although a value was there, and a later value
    // replaces it.
    seen.clear();
    ValueMap bad = profileDoc(uid, "Ayşe Nur", {}, {});
    // Another wrong type for the same field, this time a number, sent while a good profile is on
    // screen.
    bad.insert("isStarted", Value(qint64(1)));
    backend->putDocument("users/" + uid, bad);
    QTRY_COMPARE_WITH_TIMEOUT(state->content(), HomePageState::ProfileFailed, kSlow);
    QVERIFY(state->errorText().startsWith(QStringLiteral("Hata: TypeError: ")));
    QCOMPARE(state->greetingName(), QString());
    backend->putDocument("users/" + uid, profileDoc(uid, "Ayşe", {}, {}));
    QTRY_COMPARE_WITH_TIMEOUT(state->content(), HomePageState::Courses, kSlow);
    QCOMPARE(state->errorText(), QString());

    // The profile restarts when the account changes: spinner, then none.
    seen.clear();
    // Signing out leaves the stored profile in place, which is why the later signIn() brings the
    // page back to Courses without writing the document again.
    QVERIFY(velnora::testing::waitFor(backend->signOut()));
    QTRY_COMPARE_WITH_TIMEOUT(state->content(), HomePageState::NoProfile, kSlow);
    QCOMPARE(seen, (QList<Content>{HomePageState::Loading, HomePageState::NoProfile}));

    // A catalogue that keeps failing shows "Veri hatası" after its retries;
    // a profile that arrives meanwhile does not hide it. (A service that
    // cannot be reached is another matter: see the test after this one.)
    signIn();
    QTRY_COMPARE_WITH_TIMEOUT(state->content(), HomePageState::Courses, kSlow);
    backend->failAlways(MemoryBackend::Op::WatchCollection,
                        Failure::backend(errc::Internal, QStringLiteral("down")));
    // Both injections are needed: this one breaks the watch that is already open, while failAlways
    // makes the watches opened by the retries fail as well.
    backend->failWatches("courses", Failure::backend(errc::Internal, QStringLiteral("down")));
    QTRY_VERIFY_WITH_TIMEOUT(scheduler->pendingCount() == 1, kSlow);
    // Retrying: a carried failure counts as failed for the screen.
    QCOMPARE(state->content(), HomePageState::CatalogueFailed);
    // Each retry fails asynchronously and either schedules another or gives up. Waiting for one of
    // the two matters, because fireNext() would otherwise find nothing pending and end the loop
    // before the provider reached Failed.
    while (scheduler->fireNext())
        QTRY_VERIFY_WITH_TIMEOUT(scheduler->pendingCount() == 1 || providers->coursesStreamProvider()->status() == ProviderState::Failed, kSlow);
    QCOMPARE(providers->coursesStreamProvider()->status(), ProviderState::Failed);
    QCOMPARE(state->content(), HomePageState::CatalogueFailed);
    QCOMPARE(state->errorText(), QString());
}

// While the service cannot be reached, whatever was shown stays: no
// transport error replaces the cards. Only with nothing to show does the
// failure reach the screen, as a Turkish sentence; the transport's own text
// goes to the log.
void TestHomePageState::unreachableServiceKeepsTheCards()
{
    // The text carries two markers that are checked at the end: UNAVAILABLE must not appear on the
    // screen, and the phrase about addresses must appear in the log.
    const Failure down = Failure::backend(errc::Unavailable,
                                          QStringLiteral("failed to connect to all addresses; last error: UNAVAILABLE"));
    signIn();
    backend->putDocument("users/" + uid, profileDoc(uid, "Ayşe", {}, {}));
    start();
    QTRY_COMPARE_WITH_TIMEOUT(state->content(), HomePageState::Courses, kSlow);

    backend->failAlways(MemoryBackend::Op::WatchCollection, down);
    backend->failAlways(MemoryBackend::Op::WatchDocument, down);
    backend->failWatches("courses", down);
    backend->failWatches("users/" + uid, down);
    // Two pending retries, one for the catalogue and one for the profile.
    QTRY_VERIFY_WITH_TIMEOUT(scheduler->pendingCount() == 2, kSlow);
    QVERIFY(providers->coursesStreamProvider()->hasError());
    // The error code makes the difference: in the test above an Internal failure at this same
    // stage turned the page to CatalogueFailed, while Unavailable leaves the cards up.
    QCOMPARE(state->content(), HomePageState::Courses);
    // Both providers retry here, so the pending count does not tell which one has settled. The
    // queue is run after each retry instead, and both are checked once nothing is left to fire.
    while (scheduler->fireNext())
        QVERIFY(velnora::testing::queuedCallsRan());
    QCOMPARE(providers->coursesStreamProvider()->status(), ProviderState::Failed);
    QCOMPARE(providers->currentUserProvider()->status(), ProviderState::Failed);
    QCOMPARE(state->content(), HomePageState::Courses);
    QCOMPARE(state->errorText(), QString());
    QCOMPARE(field(state->catalogueCards(), &CourseCardView::courseId), (QStringList{"a", "b", "c"}));
    QCOMPARE(state->greetingName(), QStringLiteral("Ayşe"));

    // A fresh start with nothing to show: the failure, in Turkish.
    state.reset();
    providers.reset();
    LogCapture log;
    start();
    // The catalogue cannot be reached either, but the profile's failure is the one shown.
    QTRY_COMPARE_WITH_TIMEOUT(state->content(), HomePageState::ProfileFailed, kSlow);
    QCOMPARE(state->errorText(), QStringLiteral("Hata: Sunucuya bağlanılamadı. İnternet bağlantınızı kontrol edin."));
    QVERIFY(!state->errorText().contains(QStringLiteral("UNAVAILABLE")));
    QVERIFY2(log.ownMessages().join(u'\n').contains(QStringLiteral("failed to connect to all addresses")),
             qPrintable(log.ownMessages().join(u'\n')));
}

void TestHomePageState::sectionsFollowProgressWithoutRefresh()
{
    signIn();
    // Course c has full progress but was never started, which separates the two conditions for the
    // lists below.
    backend->putDocument("users/" + uid,
                         profileDoc(uid, "Ayşe", {{"a", 50.0}, {"b", 100.0}, {"c", 100.0}}, {{"a", true}, {"b", true}}));
    start();
    QTRY_COMPARE_WITH_TIMEOUT(state->content(), HomePageState::Courses, kSlow);
    // Started with 50 puts a in progress, and started with 100 puts b among the finished with a
    // badge. Course c, at 100 but not started, appears in neither section.
    QCOMPARE(field(state->inProgressCards(), &CourseCardView::courseId), QStringList{"a"});
    QCOMPARE(field(state->completedCards(), &CourseCardView::courseId), QStringList{"b"});
    QCOMPARE(field(state->badges(), &CourseCardView::courseId), QStringList{"b"});
    QCOMPARE(field(state->badges(), &CourseCardView::title), QStringList{"Satranç"});
    QCOMPARE(field(state->completedCards(), &CourseCardView::buttonLabel), QStringList{"Tekrar İzle"});
    // The grid holds every course, none of them marked finished.
    QCOMPARE(field(state->catalogueCards(), &CourseCardView::buttonLabel), (QStringList{"Devam Et", "Devam Et", "Başla"}));
    // The progress text follows the number alone, so c shows %100 even though its button still
    // says Başla.
    QCOMPARE(field(state->catalogueCards(), &CourseCardView::progressText), (QStringList{"%50", "%100", "%100"}));

    QSignalSpy badgesChanged(state.get(), &HomePageState::badgesChanged);
    // The player records the last lesson of a: it moves to the finished ones.
    const ValueMap update{{"courseProgress", ValueMap{{"a", 100.0}, {"b", 100.0}, {"c", 100.0}}}};
    // The update names courseProgress only. The started flags of a and b must survive it, or
    // neither course would count as finished afterwards.
    QVERIFY(velnora::testing::waitFor(backend->updateDocument("users/" + uid, update)));
    QTRY_COMPARE_WITH_TIMEOUT(field(state->completedCards(), &CourseCardView::courseId), (QStringList{"a", "b"}), kSlow);
    QCOMPARE(field(state->badges(), &CourseCardView::courseId), (QStringList{"a", "b"}));
    QVERIFY(state->inProgressCards().isEmpty());
    QCOMPARE(badgesChanged.count(), 1);

    // A change that leaves a list as it was does not announce that list.
    QSignalSpy catalogueChanged(state.get(), &HomePageState::catalogueCardsChanged);
    badgesChanged.clear();
    // Only the description of c changes. The grid shows it and announces once, while c has no
    // badge, so the badge list stays equal and silent.
    backend->putDocument("courses/c", ValueMap{{"title", "Tasarım"}, {"description", "Renkler ve biçim"}});
    QTRY_COMPARE_WITH_TIMEOUT(catalogueChanged.count(), 1, kSlow);
    QCOMPARE(badgesChanged.count(), 0);
}

using Progress = QMap<QString, double>;
using Started = QMap<QString, bool>;
// The aliases are needed because the macro takes a single argument: the comma inside QMap<QString,
// double> would split it in two.
Q_DECLARE_METATYPE(QList<Progress>)
Q_DECLARE_METATYPE(QList<Started>)

void TestHomePageState::profileChangesMatchAFreshPage_data()
{
    // Profiles that follow each other; the first is there when the page opens.
    QTest::addColumn<QList<Progress>>("progress");
    QTest::addColumn<QList<Started>>("started");
    QTest::addColumn<QStringList>("rowsChanged");  // catalogue rows announced per change

    QTest::newRow("a course starts") << QList<Progress>{{}, {{"c", 10.0}}}
                                     << QList<Started>{{}, {{"c", true}}} << QStringList{"c"};
    // Three profiles make two changes, 10 to 60 and 60 to 100, so row a is announced twice.
    QTest::newRow("progress, then finished") << QList<Progress>{{{"a", 10.0}}, {{"a", 60.0}}, {{"a", 100.0}}}
                                             << QList<Started>{{{"a", true}}, {{"a", true}}, {{"a", true}}}
                                             << QStringList{"a", "a"};
    // Progress stays at 40 and only the started flag goes away, which is enough to change the card
    // of b.
    QTest::newRow("started taken back") << QList<Progress>{{{"b", 40.0}}, {{"b", 40.0}}}
                                        << QList<Started>{{{"b", true}}, {}} << QStringList{"b"};
    // Dropping the key of a changes its row, while b keeps 100 and its flag and must not be
    // announced.
    QTest::newRow("progress key dropped") << QList<Progress>{{{"a", 30.0}, {"b", 100.0}}, {{"b", 100.0}}}
                                          << QList<Started>{{{"a", true}, {"b", true}}, {{"a", true}, {"b", true}}}
                                          << QStringList{"a"};
    // No catalogue course has the id zz, so no row may be announced although the profile did
    // change.
    QTest::newRow("unknown course only") << QList<Progress>{{}, {{"zz", 50.0}}}
                                         << QList<Started>{{}, {{"zz", true}}} << QStringList{};
}

// A profile change under the same catalogue updates the cards of the courses
// it touched, row by row, and leaves every list as a page opened afresh on
// the new profile would show it.
void TestHomePageState::profileChangesMatchAFreshPage()
{
    QFETCH(QList<Progress>, progress);
    QFETCH(QList<Started>, started);
    QFETCH(QStringList, rowsChanged);
    signIn();
    backend->putDocument("users/" + uid, profileDoc(uid, "Ayşe", progress.first(), started.first()));
    start();
    QTRY_COMPARE_WITH_TIMEOUT(state->content(), HomePageState::Courses, kSlow);

    CourseCardListModel *grid = state->catalogueModel();
    // The spies are attached after the first load, so they count only what the later profile
    // changes cause.
    QSignalSpy rowsMoved(grid, &QAbstractItemModel::rowsMoved);
    QSignalSpy rowsInserted(grid, &QAbstractItemModel::rowsInserted);
    QSignalSpy rowsRemoved(grid, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(grid, &QAbstractItemModel::modelReset);
    QStringList announced;
    // One dataChanged signal can cover a range of rows, so it is spread into one entry per course
    // id. Neighbouring rows announced together and rows announced singly then give the same list.
    connect(grid, &QAbstractItemModel::dataChanged, state.get(), [&](const QModelIndex &from, const QModelIndex &to) {
        for (int row = from.row(); row <= to.row(); ++row)
            announced << grid->cards().at(row).courseId;
    });
    for (int i = 1; i < progress.size(); ++i) {
        backend->putDocument("users/" + uid, profileDoc(uid, "Ayşe", progress.at(i), started.at(i)));
        const auto profile = [&] {
            // Two layers are unwrapped: the provider may have no value yet, and a value it has may
            // hold no profile. Either case yields an empty UserModel, so the waits below keep
            // polling instead of dereferencing nothing.
            const auto &value = providers->currentUserProvider()->value();
            return value && *value ? **value : UserModel{};
        };
        QTRY_COMPARE_WITH_TIMEOUT(profile().courseProgress, progress.at(i), kSlow);
        // Both fields are awaited because one may be the same in two successive profiles. In the
        // row where started is taken back, progress is 40 before and after, so the first wait
        // passes at once and only this one sees the new profile arrive.
        QTRY_COMPARE_WITH_TIMEOUT(profile().isStarted, started.at(i), kSlow);

        // Built on the same providers, which already hold their values, so it reaches Courses
        // without waiting and derives its lists from scratch for the comparison.
        HomePageState fresh(providers.get(), nullptr);
        QCOMPARE(fresh.content(), HomePageState::Courses);
        QCOMPARE(state->catalogueCards(), fresh.catalogueCards());
        QCOMPARE(state->inProgressCards(), fresh.inProgressCards());
        QCOMPARE(state->completedCards(), fresh.completedCards());
        QCOMPARE(state->badges(), fresh.badges());
    }
    QCOMPARE(announced, rowsChanged);
    // Equal lists alone would not show how the grid got there. A zero sum proves that it changed
    // rows in place, with no reset, move, insertion or removal.
    QCOMPARE(rowsMoved.count() + rowsInserted.count() + rowsRemoved.count() + reset.count(), 0);
}

void TestHomePageState::signOutCallsTheServiceWithoutWaiting()
{
    signIn();
    start();
    // Stalling keeps the service call open, so the checks after signOut() run while it is
    // unfinished: the call has been made once, the account is still there, and control has already
    // returned. Releasing it lets the sign-out complete.
    backend->stall(MemoryBackend::Op::SignOut);
    state->signOut();
    QCOMPARE(backend->calls(MemoryBackend::Op::SignOut), 1);
    QVERIFY(backend->currentAccount());
    backend->release(MemoryBackend::Op::SignOut);
    QTRY_VERIFY_WITH_TIMEOUT(!backend->currentAccount(), kSlow);
}

// The moc include that follows is required because the Q_OBJECT class is defined in a .cpp file,
// so its generated code has to be compiled in the same unit.
VELNORA_APP_TEST_MAIN(TestHomePageState)
#include "tst_home_page_state.moc"
