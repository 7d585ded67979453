/*
 * Drives the real home page in a window of its own, on top of an in-memory backend. Tests change
 * the data by writing profile or course documents, then wait for the page to follow through its
 * providers, and they find items by object name. Presses on cards and badges end in a page opener
 * handler that notes the requested players in a list, except in the one test that lets them reach
 * a router. All tests share one app, window and backend, so init puts the profile, the sign-in and
 * the list back before each of them, and a test that resizes or scrolls the window undoes that
 * itself.
 */
#include "navigation/page_opener.h"
#include "pages/home/course_card_view.h"
#include "providers/app_providers.h"
#include "navigation/router_provider.h"
#include "support/memory_backend.h"
#include "support/quick_items.h"
#include "support/started_app.h"
#include "support/test_support.h"

#include <QColor>
#include <cmath>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QWheelEvent>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

// Links in the statically built QML module; without it the import of Velnora in the window's QML
// would not resolve.
Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;
using namespace velnora::testing;

namespace {
const QString kEmail = QStringLiteral("elif@velnora.test");
const QString kPassword = QStringLiteral("secret1");

// The test's root instead of MyApp: the home page with the four palette
// colours, and the providers the router gives every page, in a window of its
// own.
const char *const kWindowQml = R"(
import QtQuick
import QtQuick.Controls
import Velnora

ApplicationWindow {
    width: 1040
    height: 800
    visible: true
    HomePage {
        anchors.fill: parent
        providers: RouterProvider.router.providers
        brandRed: "#A90432"
        brandGold: "#FDB912"
        pageGrey: "#F2F2F2"
        inkBlack: "#1A1A1A"
    }
}
)";

struct SeedCourse {
    const char *id;
    const char *title;
    const char *description;
};

// The tests depend on the number and order of these entries: c5 has to be the fifth tile to open
// the second grid row, and c8 the last badge on a full shelf. The words in the titles matter too,
// since they pick the card pictures; c6 gets the chess one through Satranç.
const SeedCourse kCatalogue[] = {
    {"c1", "Arduino ile Robotik", "Sensörler, motorlar ve ilk robotunu yapmak için adım adım dersler."},
    {"c2", "Satranç Stratejileri", "Açılış ilkeleri, orta oyun planları ve oyun sonu teknikleri."},
    {"c3", "Python ile Kodlama", "Değişkenlerden fonksiyonlara, sıfırdan programlama temelleri."},
    {"c4", "Grafik Tasarımın Temelleri", "Renk, tipografi ve kompozisyonla etkileyici tasarımlar."},
    {"c5", "Web Programlama", "HTML, CSS ve JavaScript ile modern web sayfaları."},
    {"c6", "Satranç: Taktik Kombinezonlar", "Çatal, şiş ve açarak şah gibi taktik motifler."},
    {"c7", "Dijital İllüstrasyon", "Tablet ile çizim, katmanlar ve renklendirme."},
    {"c8", "Arduino Proje Atölyesi", "Akıllı ev, hava istasyonu ve oyun projeleri."},
};

// The defaulted comparison lets QCOMPARE check an entry, or a whole list of them, in one step.
struct Opened {
    QString courseId;
    QString courseTitle;
    friend bool operator==(const Opened &, const Opened &) = default;
};

// What a page opener records: the players asked for (another page would
// show as none).
PageOpener::Handler recordPlayers(QList<Opened> &opened)
{
    // The list is captured by reference, so it has to outlive the handler; cleanupTestCase
    // therefore removes the handler while the test object still exists.
    return [&opened](const QString &page, const QVariantMap &arguments) {
        if (page == QStringLiteral("coursePlayer"))
            opened << Opened{arguments.value("courseId").toString(), arguments.value("courseTitle").toString()};
    };
}
}  // namespace

namespace QTest {
// Lets a failed QCOMPARE print the course id and title instead of no values. Qt Test frees the
// returned text with delete[], which is why it has to come from qstrdup.
template <>
char *toString(const Opened &o)
{
    return qstrdup(qPrintable(o.courseId + u'/' + o.courseTitle));
}
}  // namespace QTest

class TestHomePage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void greetingAndSections();
    void sectionsOfAStudentWithoutStartedCourses();
    void gridColumnsFollowTheWidth();
    void cardShowsProgressAndButton();
    void cardPictureFallsBackToAnIcon();
    void cardOpensThePlayerOnTheNextTurn();
    void cardThatLeftTheScreenOpensNothing();
    void badgeOpensThePlayerAtOnce();
    void playerGoesOnTheRoutersStack();
    void wheelOverAStripScrollsThePage();
    void stateMessagesReplaceTheCourses();
    void signOutCallsTheService();
    void screenshots();

private:
    void seedProfile(const QMap<QString, double> &progress, const QMap<QString, bool> &started,
                     const QString &name = QStringLiteral("Elif"));
    void seedNiceProfile();
    void click(QQuickItem *item);
    // A press and release delivered straight to the window, without running
    // the event loop in between or after.
    void tap(QQuickItem *item);
    bool sectionShown(const QString &title) const;
    void settle();
    void saveScreenshot(const QString &file);

    // Holds the QML file the window is loaded from and deletes it on destruction, so it is a
    // member and not a local of initTestCase.
    QTemporaryDir m_rootDir;
    StartedApp m_app;
    MemoryBackend *m_backend = nullptr;
    AppProviders *m_providers = nullptr;
    QString m_uid;
    QQuickWindow *m_window = nullptr;
    QList<Opened> m_opened;
};

// Runs once, before the first test. The account, the courses, the sign-in and the profile are all
// in place before the app starts, so it comes up with a signed-in student and a filled catalogue.
// The handler is set before the start as well, so no press can reach a router unrecorded.
void TestHomePage::initTestCase()
{
    m_backend = new MemoryBackend;
    m_uid = m_backend->addAccount(kEmail, kPassword);
    for (const SeedCourse &c : kCatalogue)
        m_backend->putDocument(QStringLiteral("courses/") + c.id,
                               ValueMap{{"title", c.title}, {"description", c.description}});
    QVERIFY(velnora::testing::waitFor(m_backend->signInWithEmailAndPassword(kEmail, kPassword)));
    seedNiceProfile();

    PageOpener::setHandler(recordPlayers(m_opened));

    QVERIFY(m_rootDir.isValid());
    QFile root(m_rootDir.filePath(QStringLiteral("HomeTestWindow.qml")));
    QVERIFY(root.open(QIODevice::WriteOnly));
    root.write(kWindowQml);
    // Closing writes out the buffered text; the app reads the file by its path right after this
    // and could otherwise find it empty.
    root.close();
    // The start-up sets the app's style (Material), locale and font.
    QVERIFY(m_app.start(m_backend, QStringLiteral("velnora.test"), QUrl::fromLocalFile(root.fileName())));
    m_providers = m_app.providers();
    m_window = m_app.window();
}

// Runs before each test and brings back the state they all assume. It signs in again when the
// sign-out test has ended the session, and stops holding watch events in case a failed test
// returned before doing so. The counters are reset after the sign-in, so a test counts only its
// own calls. The two badges it waits for are c2 and c3 of the standard profile.
void TestHomePage::init()
{
    if (!m_backend->currentAccount())
        QVERIFY(velnora::testing::waitFor(m_backend->signInWithEmailAndPassword(kEmail, kPassword)));
    seedNiceProfile();
    m_backend->setHoldWatchEvents(false);
    m_backend->flush();
    m_backend->resetCounters();
    QTRY_VERIFY_WITH_TIMEOUT(findItem(m_window, QStringLiteral("greetingName"))->isVisible(), kSlow);
    QTRY_COMPARE_WITH_TIMEOUT(findItems(m_window->contentItem(), QStringLiteral("badge:")).size(), 2, kSlow);
    // Laid out for that profile before the first press.
    QVERIFY(velnora::testing::frameDrawn(m_window));
    // Cleared last, so that an open left queued by the previous test and run during the waits
    // above is not taken for one of the next test's.
    m_opened.clear();
}

// The handler goes first because it refers to m_opened, which must not be written to once the test
// object is being torn down.
void TestHomePage::cleanupTestCase()
{
    PageOpener::setHandler({});
    m_app.stop();
}

// Writes the complete profile document, so progress and started entries that are not passed are
// gone afterwards. Tests use this to take courses away as well as to add them. The page is not
// told directly: it learns of the change through its watch on the document, so callers have to
// wait for the result.
void TestHomePage::seedProfile(const QMap<QString, double> &progress, const QMap<QString, bool> &started,
                               const QString &name)
{
    UserModel u;
    u.uid = m_uid;
    u.username = QStringLiteral("elif");
    u.name = name;
    u.surname = QStringLiteral("Yıldız");
    u.grade = 7;
    u.courseProgress = progress;
    u.isStarted = started;
    m_backend->putDocument(QStringLiteral("users/") + m_uid, u.toMap());
}

void TestHomePage::seedNiceProfile()
{
    // Under way: c1 (45.7), c4 (no entry), c5 (12). Finished: c2, c3. c6 has
    // progress but was never started.
    seedProfile({{"c1", 45.7}, {"c2", 100.0}, {"c3", 100.0}, {"c5", 12.0}, {"c6", 60.0}},
                {{"c1", true}, {"c2", true}, {"c3", true}, {"c4", true}, {"c5", true}, {"c6", false}});
}

// Unlike tap, this lets the event loop run after the release, so a queued reaction may already
// have happened on return. A failed QVERIFY in here leaves only this helper; the calling test goes
// on to its next line.
void TestHomePage::click(QQuickItem *item)
{
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
}

void TestHomePage::tap(QQuickItem *item)
{
    QVERIFY(item);
    // Kept across calls so that the time moves on from tap to tap. The first press is stamped
    // 1000001 and its release 1000002; after the extra 1000 the next press gets 1001003, about a
    // second later and far beyond the usual double-click interval.
    static int timestamp = 1000000;
    const QPointF scene = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // A press outside the window would hit nothing, and a test expecting that no player opens
    // would then pass for the wrong reason.
    QVERIFY2(QRectF(QPointF(0, 0), QSizeF(m_window->size())).contains(scene), "the item is not in view");
    const QPointF global = m_window->mapToGlobal(scene);
    // What QTest::mouseClick does, less its final run of the event loop.
    qt_handleMouseEvent(m_window, scene, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                        Qt::NoModifier, ++timestamp);
    // The first button argument is the set still held after the event, hence none on release; the
    // second is the button that changed.
    qt_handleMouseEvent(m_window, scene, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                        Qt::NoModifier, ++timestamp);
    timestamp += 1000;  // never a double click
}

// A heading that does not exist and one that exists but is hidden both count as not shown, so
// callers need not know which way the page drops a section. Visibility includes the parents: a
// heading inside a hidden page is not shown either.
bool TestHomePage::sectionShown(const QString &title) const
{
    QQuickItem *heading = findItem(m_window, QStringLiteral("sectionTitle:") + title);
    return heading && heading->isVisible();
}

void TestHomePage::settle()
{
    // A card's open runs on the next turn of the event loop (a queued call):
    // once the calls queued so far have run, it has either opened the player
    // or never will.
    QVERIFY(velnora::testing::queuedCallsRan());
}

void TestHomePage::greetingAndSections()
{
    QCOMPARE(findItem(m_window, "greetingName")->property("text").toString(), QStringLiteral("Elif"));
    for (const char *title : {"Rozetlerim", "Devam Edenler", "Tamamlanan Eğitimler", "Tüm Eğitimler"})
        QVERIFY2(sectionShown(QString::fromUtf8(title)), title);

    QQuickItem *shelf = findItem(m_window, "badgeShelf");
    QCOMPARE(shelf->height(), 165.0);
    QCOMPARE(shelf->property("count").toInt(), 2);
    QCOMPARE(findItem(m_window, "completedStrip")->property("count").toInt(), 2);
    // The three are c1 at 45.7, c4, which is started but has no progress entry, and c5 at 12. c6
    // is left out despite its 60, because it was not started.
    QCOMPARE(findItem(m_window, "inProgressStrip")->property("count").toInt(), 3);
    QCOMPARE(findItem(m_window, "inProgressStrip")->height(), 320.0);

    // The badge shelf and the finished strip hold the same courses in order.
    QStringList badgeIds;
    // The prefix "badge:" is six characters long, so mid(6) leaves the bare course id.
    for (QQuickItem *b : findItems(m_window->contentItem(), "badge:"))
        badgeIds << b->objectName().mid(6);
    QCOMPARE(badgeIds, (QStringList{"c2", "c3"}));
    QQuickItem *badge = findItems(m_window->contentItem(), "badge:").first();
    QCOMPARE(badge->width(), 110.0);
    QCOMPARE(badge->height(), 165.0);

    // The finished card in the strip carries the check; the catalogue's card
    // of the same course does not.
    QQuickItem *completedStrip = findItem(m_window, "completedStrip");
    // Searched for inside the strip, because the catalogue grid holds a card with the same object
    // name; a search from the window could return either one.
    QQuickItem *finishedCard = findItem(completedStrip, "courseCard:c2");
    QVERIFY(finishedCard);
    QCOMPARE(finishedCard->width(), 240.0);
    QCOMPARE(finishedCard->height(), 320.0);
    QVERIFY(findItem(finishedCard, "cardCheck")->isVisible());
    QQuickItem *finishedButton = findItem(finishedCard, "cardButton");
    QCOMPARE(finishedButton->property("contentItem").value<QQuickItem *>()->property("text").toString(),
             QStringLiteral("Tekrar İzle"));
    QCOMPARE(finishedButton->property("background").value<QQuickItem *>()->property("color").value<QColor>(),
             QColor::fromRgba(0xDD000000));
    QVERIFY(!findItem(finishedCard, "cardProgress")->isVisible());
    QVERIFY(!findItem(findItem(findItem(m_window, "catalogueGrid"), "courseCard:c2"), "cardCheck")->isVisible());
}

// Starts with a course at 100 that was never started: it belongs to neither section and earns no
// badge, so only the full catalogue remains. Then c7 goes from 99.99 to 100, the exact step at
// which a course leaves the under-way strip for the finished ones.
void TestHomePage::sectionsOfAStudentWithoutStartedCourses()
{
    seedProfile({{"c1", 100.0}}, {});
    QTRY_VERIFY_WITH_TIMEOUT(!sectionShown("Rozetlerim"), kSlow);
    QVERIFY(!sectionShown("Devam Edenler"));
    QVERIFY(!sectionShown("Tamamlanan Eğitimler"));
    QVERIFY(sectionShown("Tüm Eğitimler"));
    QCOMPARE(findItems(findItem(m_window, "catalogueGrid"), "courseCard:").size(), 8);

    // A course reaching 100 moves between the sections without any refresh.
    seedProfile({{"c7", 99.99}}, {{"c7", true}});
    QTRY_VERIFY_WITH_TIMEOUT(sectionShown("Devam Edenler"), kSlow);
    QVERIFY(!sectionShown("Rozetlerim"));
    seedProfile({{"c7", 100.0}}, {{"c7", true}});
    QTRY_VERIFY_WITH_TIMEOUT(sectionShown("Rozetlerim"), kSlow);
    QVERIFY(sectionShown("Tamamlanan Eğitimler"));
    QVERIFY(!sectionShown("Devam Edenler"));
    QVERIFY(findItem(m_window, "badge:c7"));
}

void TestHomePage::gridColumnsFollowTheWidth()
{
    QQuickItem *grid = findItem(m_window, "catalogueGrid");
    QVERIFY(grid);
    // The window is 1040 wide and the page keeps 20 free on either side. Four columns with three
    // gaps of 16 then leave (1000 - 48) / 4 = 238 for a tile, and a height of 238 / 0.72 =
    // 330.5556.
    QCOMPARE(grid->width(), 1000.0);
    QCOMPARE(grid->property("columns").toInt(), 4);
    QQuickItem *first = findItem(grid, "courseCard:c1");
    QQuickItem *fifth = findItem(grid, "courseCard:c5");
    QCOMPARE(first->width(), 238.0);
    QVERIFY(qAbs(first->height() - 330.5556) < 0.01);
    // Places the tiles at once; otherwise their positions could still be those from before the
    // next frame.
    QMetaObject::invokeMethod(grid, "forceLayout");
    // The fifth tile starts the second row, 16 below the first.
    QCOMPARE(fifth->x(), first->x());
    QVERIFY(qAbs(fifth->y() - (first->y() + first->height() + 16)) < 0.01);
    QCOMPARE(findItem(grid, "courseCard:c2")->x(), 238.0 + 16);

    m_window->setWidth(600);  // W = 560: 3 columns
    QTRY_COMPARE_WITH_TIMEOUT(grid->property("columns").toInt(), 3, kSlow);
    // Two gaps of 16 are taken off first: (560 - 32) / 3 = 176 for each tile.
    QVERIFY(qAbs(first->width() - (560.0 - 32) / 3) < 0.01);
    m_window->setWidth(1040);
    QTRY_COMPARE_WITH_TIMEOUT(grid->property("columns").toInt(), 4, kSlow);
}

void TestHomePage::cardShowsProgressAndButton()
{
    QQuickItem *card = findItem(findItem(m_window, "inProgressStrip"), "courseCard:c1");
    QVERIFY(card);
    QQuickItem *progress = findItem(card, "cardProgress");
    QVERIFY(progress->isVisible());
    QCOMPARE(findItem(card, "cardPercent")->property("text").toString(), QStringLiteral("%45"));
    QQuickItem *fill = findItem(card, "cardProgressFill");
    // The text drops the fraction but the bar does not: 45.7 reads %45 while the fill covers 0.457
    // of its track.
    QVERIFY(qAbs(fill->width() - fill->parentItem()->width() * 0.457) < 0.01);
    QQuickItem *button = findItem(card, "cardButton");
    QCOMPARE(button->height(), 38.0);
    QCOMPARE(button->width(), 240.0 - 28);
    QCOMPARE(button->property("contentItem").value<QQuickItem *>()->property("text").toString(),
             QStringLiteral("Devam Et"));
    QCOMPARE(button->property("background").value<QQuickItem *>()->property("color").value<QColor>(),
             QColor::fromRgba(0xFFA90432));

    // Not started, with a progress entry: no bar, "Başla".
    QQuickItem *fresh = findItem(findItem(m_window, "catalogueGrid"), "courseCard:c6");
    QVERIFY(!findItem(fresh, "cardProgress")->isVisible());
    QCOMPARE(findItem(fresh, "cardButton")->property("contentItem").value<QQuickItem *>()->property("text").toString(),
             QStringLiteral("Başla"));
    // The picture is the one the title picks.
    QCOMPARE(findItem(fresh, "cardPicture")->property("source").toUrl(),
             QUrl(QStringLiteral("qrc:/qt/qml/Velnora/assets/chessOne.png")));
    QTRY_COMPARE_WITH_TIMEOUT(findItem(fresh, "cardPicture")->property("status").toInt(), 1, kSlow);  // Image.Ready
    QVERIFY(!findItem(fresh, "cardPictureFallback")->isVisible());
}

// Gives one card a picture that does not exist and expects the icon in its place. The warning has
// to be announced beforehand, and the test also fails if it does not come, which proves that the
// load was really tried.
void TestHomePage::cardPictureFallsBackToAnIcon()
{
    QQuickItem *card = findItem(findItem(m_window, "catalogueGrid"), "courseCard:c7");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot open: .*missing\\.png")));
    CourseCardView view = card->property("view").value<CourseCardView>();
    QCOMPARE(view.courseId, QStringLiteral("c7"));
    view.imageSource = QUrl(QStringLiteral("qrc:/qt/qml/Velnora/assets/missing.png"));
    // The value read above is a copy, so the changed picture reaches the card only when the whole
    // view is written back.
    card->setProperty("view", QVariant::fromValue(view));
    QTRY_VERIFY_WITH_TIMEOUT(findItem(card, "cardPictureFallback")->isVisible(), kSlow);
    // The rest of the card is drawn as usual.
    QCOMPARE(findItem(card, "cardTitle")->property("text").toString(), QStringLiteral("Dijital İllüstrasyon"));
    QVERIFY(findItem(card, "cardButton")->isVisible());
}

// Relies on tap not running the event loop: the list must still be empty right after the press and
// hold one entry after the next turn. The final settle gives a second, unwanted open the chance to
// show up before the count is checked again.
void TestHomePage::cardOpensThePlayerOnTheNextTurn()
{
    QQuickItem *card = findItem(findItem(m_window, "inProgressStrip"), "courseCard:c5");
    tap(findItem(card, "cardButton"));
    // Not while the press is handled.
    QVERIFY(m_opened.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, kSlow);
    QCOMPARE(m_opened.first(), (Opened{"c5", "Web Programlama"}));
    settle();
    QCOMPARE(m_opened.size(), 1);
}

void TestHomePage::cardThatLeftTheScreenOpensNothing()
{
    QQuickItem *card = findItem(findItem(m_window, "inProgressStrip"), "courseCard:c1");
    // While watch events are held, the restarted profile gets no value, so the page stays on its
    // spinner for as long as the queued open needs to run.
    m_backend->setHoldWatchEvents(true);
    tap(findItem(card, "cardButton"));
    // Before the next turn the profile restarts: the spinner replaces the
    // course page with the card on it.
    m_providers->currentUserProvider()->rebuild();
    QVERIFY(findItem(m_window, "homeSpinner")->isVisible());
    // Without this turn of the event loop the empty list would prove nothing, because the open
    // would still be waiting.
    settle();
    QVERIFY(m_opened.isEmpty());

    // Hidden along with its page counts as gone too.
    m_backend->setHoldWatchEvents(false);
    m_backend->flush();
    QTRY_VERIFY_WITH_TIMEOUT(findItem(m_window, "greetingName")->isVisible(), kSlow);
    QQuickItem *otherCard = findItem(findItem(m_window, "inProgressStrip"), "courseCard:c5");
    tap(findItem(otherCard, "cardButton"));
    findItem(m_window, "homeScroller")->setVisible(false);
    settle();
    QVERIFY(m_opened.isEmpty());
    // Shown again for the tests that follow, which use the same window.
    findItem(m_window, "homeScroller")->setVisible(true);
}

// There is no wait between the tap and the comparison, so the badge has to open the player while
// the press is still being handled. A card does so one turn later.
void TestHomePage::badgeOpensThePlayerAtOnce()
{
    tap(findItem(m_window, "badge:c3"));
    QCOMPARE(m_opened, (QList<Opened>{{"c3", "Python ile Kodlama"}}));

    // A badge scrolled into view from far along the shelf.
    QMap<QString, double> progress;
    QMap<QString, bool> started;
    for (const SeedCourse &c : kCatalogue) {
        progress.insert(c.id, 100.0);
        started.insert(c.id, true);
    }
    seedProfile(progress, started);
    // Eight badges of 110 need at least 880, so in a window of 600 the last one lies outside the
    // view and the shelf has to scroll.
    m_window->setWidth(600);
    QTRY_COMPARE_WITH_TIMEOUT(findItem(m_window, "badgeShelf")->property("count").toInt(), 8, kSlow);
    QQuickItem *shelf = findItem(m_window, "badgeShelf");
    QMetaObject::invokeMethod(shelf, "positionViewAtEnd");
    // A list view creates its delegates only near the visible part, so the last badge may not
    // exist until the shelf has moved.
    QTRY_VERIFY_WITH_TIMEOUT(findItem(m_window, "badge:c8") && findItem(m_window, "badge:c8")->isVisible(), kSlow);
    m_opened.clear();
    tap(findItem(m_window, "badge:c8"));
    QCOMPARE(m_opened, (QList<Opened>{{"c8", "Arduino Proje Atölyesi"}}));
    // The shelf scrolled, the page did not.
    QVERIFY(shelf->property("contentX").toReal() > 0);
    QCOMPARE(findItem(m_window, "homeScroller")->property("contentY").toReal(), 0.0);
    m_window->setWidth(1040);
}

void TestHomePage::playerGoesOnTheRoutersStack()
{
    // A router of its own, so that this one starts at depth 1.
    RouterProvider *appRouters = RouterProvider::instance();
    RouterProvider routers(nullptr);
    routers.watch(m_providers);
    RouterProvider::setInstance(&routers);
    // With no handler set, a request to open a page goes to the current router, which is the local
    // one from here on.
    PageOpener::setHandler({});
    // Puts the recorder and the app's router back even when a failed check returns early. It is
    // declared after the local router and so runs before that one is destroyed, which keeps the
    // global instance from pointing at a dead object.
    const auto restore = qScopeGuard([this, appRouters] {
        PageOpener::setHandler(recordPlayers(m_opened));
        RouterProvider::setInstance(appRouters);
    });
    QTRY_COMPARE_WITH_TIMEOUT(routers.router()->location(), QStringLiteral("/home"), kSlow);
    QCOMPARE(routers.router()->depth(), 1);

    tap(findItem(m_window, "badge:c2"));
    QCOMPARE(routers.router()->depth(), 2);
    const Router::Entry top = routers.router()->entries().last();
    QVERIFY(!top.isRoute);
    QCOMPARE(top.page.toUrl(), QUrl(QStringLiteral("qrc:/qt/qml/Velnora/pages/course_player/CoursePlayerPage.qml")));
    QCOMPARE(top.properties, (QVariantMap{{"courseId", "c2"}, {"courseTitle", "Satranç Stratejileri"}}));

    tap(findItem(findItem(findItem(m_window, "inProgressStrip"), "courseCard:c4"), "cardButton"));
    // The card's open is still queued here, so the depth stays at 2 until the next turn; the badge
    // above raised it at once.
    QCOMPARE(routers.router()->depth(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(routers.router()->depth(), 3, kSlow);
    QCOMPARE(routers.router()->entries().last().properties.value("courseId").toString(), QStringLiteral("c4"));
}

void TestHomePage::wheelOverAStripScrollsThePage()
{
    QQuickItem *scroller = findItem(m_window, "homeScroller");
    QQuickItem *strip = findItem(m_window, "inProgressStrip");
    const QPointF at = strip->mapToScene(QPointF(strip->width() / 2, strip->height() / 2));
    // An angle delta of 120 is one notch of a common mouse wheel, so -240 turns it two notches
    // down. The event is aimed at the middle of the strip, which must let the vertical movement
    // pass on to the page.
    QWheelEvent wheel(at, m_window->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    wheel.setTimestamp(quint64(QDateTime::currentMSecsSinceEpoch()));
    QCoreApplication::sendEvent(m_window, &wheel);
    QTRY_VERIFY_WITH_TIMEOUT(scroller->property("contentY").toReal() > 0, kSlow);
    QCOMPARE(strip->property("contentX").toReal(), -20.0);  // its leading margin
    // Scrolled back to the top, since tap accepts only items inside the window and later tests
    // share this page.
    scroller->setProperty("contentY", 0);
}

void TestHomePage::stateMessagesReplaceTheCourses()
{
    QQuickItem *message = findItem(m_window, "homeMessage");

    // A profile that does not decode.
    ValueMap bad = m_backend->document(QStringLiteral("users/") + m_uid).value();
    // A text where a map of flags is expected makes the profile fail to decode, while the rest of
    // the document stays valid.
    bad.insert("isStarted", Value(QStringLiteral("evet")));
    m_backend->putDocument(QStringLiteral("users/") + m_uid, bad);
    QTRY_VERIFY_WITH_TIMEOUT(message->isVisible(), kSlow);
    QVERIFY2(message->property("text").toString().startsWith("Hata: TypeError: "),
             qPrintable(message->property("text").toString()));
    QVERIFY(!findItem(m_window, "greetingName")->isVisible());

    // No profile document.
    m_backend->removeDocument(QStringLiteral("users/") + m_uid);
    QTRY_COMPARE_WITH_TIMEOUT(message->property("text").toString(), QStringLiteral("Oturum açılmadı"), kSlow);
    QVERIFY(!findItem(m_window, "homeSpinner")->isVisible());

    // A catalogue that does not decode.
    seedNiceProfile();
    // The profile is good again by now, so this message has to come from the catalogue, where a
    // number stands in place of a title. Removing the document brings the courses back without a
    // restart.
    m_backend->putDocument("courses/zz", ValueMap{{"title", 42}});
    QTRY_COMPARE_WITH_TIMEOUT(message->property("text").toString(), QStringLiteral("Veri hatası"), kSlow);
    QVERIFY(!findItem(m_window, "greetingName")->isVisible());
    m_backend->removeDocument("courses/zz");
    QTRY_VERIFY_WITH_TIMEOUT(findItem(m_window, "greetingName")->isVisible(), kSlow);
    QVERIFY(!message->isVisible());
    QVERIFY(!findItem(m_window, "homeSpinner")->isVisible());
    // The bar stays in every state.
    QVERIFY(findItem(m_window, "signOutButton")->isVisible());
}

// The call is stalled so that the press can be seen reaching the service exactly once before the
// sign-out completes. The count starts from zero because init resets the counters, and init also
// signs in again for the next test.
void TestHomePage::signOutCallsTheService()
{
    m_backend->stall(MemoryBackend::Op::SignOut);
    click(findItem(m_window, "signOutButton"));
    QCOMPARE(m_backend->calls(MemoryBackend::Op::SignOut), 1);
    m_backend->release(MemoryBackend::Op::SignOut);
    QTRY_VERIFY_WITH_TIMEOUT(!m_backend->currentAccount(), kSlow);
    // The page itself does not move; without a profile it says so.
    QTRY_COMPARE_WITH_TIMEOUT(findItem(m_window, "homeMessage")->property("text").toString(),
                              QStringLiteral("Oturum açılmadı"), kSlow);
}

void TestHomePage::saveScreenshot(const QString &file)
{
    const QString dir = qEnvironmentVariable("VELNORA_SCREENSHOT_DIR");
    QDir().mkpath(dir);
    const QImage image = m_window->grabWindow();
    QVERIFY(!image.isNull());
    QVERIFY(image.save(dir + u'/' + file));
}

void TestHomePage::screenshots()
{
    if (qEnvironmentVariableIsEmpty("VELNORA_SCREENSHOT_DIR"))
        QSKIP("set VELNORA_SCREENSHOT_DIR to write the screenshots");
    // Tall enough for the whole course page, bar included.
    const auto showWholePage = [this] {
        QQuickItem *scroller = findItem(m_window, "homeScroller");
        QVERIFY(scroller);
        // The columns are laid out before each frame: size the window until
        // the content height it shows no longer changes.
        qreal shown = -1;
        // Resizing can change the layout and with it the content height, so one pass may not be
        // enough. The limit of ten keeps a height that never settles from looping forever; the
        // check after the loop then decides whether the page fits.
        for (int i = 0; i < 10; ++i) {
            QVERIFY(velnora::testing::frameDrawn(m_window));
            const qreal contentHeight = scroller->property("contentHeight").toReal();
            if (contentHeight == shown)
                break;
            shown = contentHeight;
            // The height is rounded up so that no fraction of the last row is cut off, and 56 is
            // added for the bar. The pointer position below, 640 by 28, is the middle of that bar
            // in a window 1280 wide.
            m_window->resize(1280, int(std::ceil(contentHeight)) + 56);
        }
        QTRY_VERIFY_WITH_TIMEOUT(scroller->height() >= shown, kSlow);
        // The pointer rests on the bar, away from the page's scroll bar.
        QTest::mouseMove(m_window, QPoint(640, 28));
        // The scroll bar faded out after the page last moved.
        QQuickItem *bar = nullptr;
        // The scroll bar is found by its class name, and only by the start of it, because QML
        // appends a generated suffix to the names of its types.
        for (QQuickItem *child : scroller->childItems())
            if (QByteArray(child->metaObject()->className()).startsWith("ScrollBar"))
                bar = child;
        QVERIFY(bar);
        QTRY_COMPARE_WITH_TIMEOUT(bar->property("contentItem").value<QQuickItem *>()->opacity(), 0.0, kSlow);
        // Every picture loaded, and drawn with the pointer at rest.
        for (QQuickItem *picture : findItems(m_window->contentItem(), "cardPicture")) {
            // The search matches the beginning of a name, so it also returns the
            // cardPictureFallback items; those are skipped here, as only the pictures themselves
            // are waited for.
            if (picture->objectName() == QLatin1String("cardPicture"))
                QTRY_COMPARE_WITH_TIMEOUT(picture->property("status").toInt(), 1, kSlow);  // Image.Ready
        }
        QVERIFY(velnora::testing::frameDrawn(m_window));
    };

    m_window->resize(1280, 800);
    QTRY_VERIFY_WITH_TIMEOUT(findItem(m_window, "badge:c2"), kSlow);
    showWholePage();
    saveScreenshot(QStringLiteral("home.png"));

    // The new name doubles as the signal that this profile has arrived; the empty page is measured
    // only after the greeting shows it.
    seedProfile({}, {}, QStringLiteral("Deniz"));
    QTRY_COMPARE_WITH_TIMEOUT(findItem(m_window, "greetingName")->property("text").toString(), QStringLiteral("Deniz"),
                              kSlow);
    showWholePage();
    saveScreenshot(QStringLiteral("home-empty.png"));
}

// Written out instead of using QTEST_MAIN, because the toolkit has to be prepared before the
// application object exists and the macro leaves no room for that. The test object is created
// after the application and is therefore destroyed before it.
int main(int argc, char *argv[])
{
    // As the app: Qt Quick draws through OpenGL.
    AppStartup::prepareToolkit();
    QGuiApplication app(argc, argv);
    TestHomePage test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_home_page.moc"
