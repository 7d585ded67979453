// The home screen by keyboard and as screen readers see it, in the whole app:
// Tab and Shift+Tab over the bar, the badges, the strips and the lazy
// catalogue grid (cards that did not exist are made, scrolled into view and
// focused), Return, Enter and Space opening the focused course or signing
// out, the focus ring, and the accessible names, roles and actions.

#include "navigation/router_provider.h"
#include "providers/app_providers.h"
#include "support/memory_backend.h"
#include "support/quick_items.h"
#include "support/started_app.h"
#include "support/test_support.h"

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;
using velnora::testing::kSlow;
using velnora::testing::MemoryBackend;
using velnora::testing::StartedApp;

namespace {
const QString kDomain = QStringLiteral("velnora.test");
const QString kEmail = QStringLiteral("elif@velnora.test");
const QString kPassword = QStringLiteral("secret1");

// Sixty courses: the grid makes only the cards near the view.
constexpr int kCourses = 60;
const char *const kTitles[] = {
    "Arduino ile Robotik",       "Satranç Stratejileri", "Python ile Kodlama",
    "Grafik Tasarımın Temelleri", "Web Programlama",      "Satranç: Taktik Kombinezonlar",
    "Dijital İllüstrasyon",      "Arduino Proje Atölyesi",
};

QString courseId(int n)
{
    return QStringLiteral("c%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString courseTitle(int n)
{
    return n <= int(std::size(kTitles)) ? QString::fromUtf8(kTitles[n - 1]) : QStringLiteral("Kurs %1").arg(n);
}

// Accessibility events go nowhere: the interfaces are read directly.
void dropAccessibilityEvent(QAccessibleEvent *) {}
}  // namespace

class TestHomeKeys : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void tabOrder_data();
    void tabOrder();
    void keysOpenTheCourse_data();
    void keysOpenTheCourse();
    void keysSignOut_data();
    void keysSignOut();
    void ringShowsOnlyWithTheFocus();
    void accessibleControls_data();
    void accessibleControls();
    void pressActionOpensTheCourse();
    void screenshot();

private:
    QQuickItem *stack() const { return m_window->findChild<QQuickItem *>(QStringLiteral("navigationStack")); }
    QQuickItem *currentPage() const { return stack()->property("currentItem").value<QQuickItem *>(); }
    QString currentPageName() const { return currentPage() ? currentPage()->objectName() : QString(); }
    bool settled() const { return !stack()->property("busy").toBool(); }
    // The control named `name` inside the page's item `container` (or
    // anywhere on the page); nullptr while it does not exist.
    QQuickItem *control(const QString &container, const QString &name) const;
    QString focusName() const;
    // Presses Tab for every 'T' and Shift+Tab for every 'S'.
    void pressTabs(const QString &keys);
    // Inside the page's viewport (and its strip's), whole.
    bool shownWhole(QQuickItem *item) const;
    void openHome();

    StartedApp m_app;
    MemoryBackend *m_backend = nullptr;
    AppProviders *m_providers = nullptr;
    RouterProvider *m_routers = nullptr;
    QQuickWindow *m_window = nullptr;
    QString m_uid;
};

void TestHomeKeys::initTestCase()
{
    QAccessible::installUpdateHandler(dropAccessibilityEvent);
    QAccessible::setActive(true);
    m_backend = new MemoryBackend;
    m_uid = m_backend->addAccount(kEmail, kPassword);
    for (int n = 1; n <= kCourses; ++n)
        m_backend->putDocument(QStringLiteral("courses/") + courseId(n),
                               ValueMap{{"title", courseTitle(n)}, {"description", "Adım adım dersler."}});
    // Finished: c01, c10. Under way: c02 (45.7), c03 (no entry), c04 to c08.
    // c11 has progress but was never started.
    UserModel u;
    u.uid = m_uid;
    u.username = QStringLiteral("elif");
    u.name = QStringLiteral("Elif");
    u.courseProgress = {{"c01", 100.0}, {"c10", 100.0}, {"c02", 45.7}, {"c11", 60.0}};
    u.isStarted = {{"c01", true}, {"c10", true}, {"c11", false}};
    for (int n = 2; n <= 8; ++n)
        u.isStarted.insert(courseId(n), true);
    for (int n = 4; n <= 8; ++n)
        u.courseProgress.insert(courseId(n), 10.0 * n);
    m_backend->putDocument(QStringLiteral("users/") + m_uid, u.toMap());
    QVERIFY(velnora::testing::waitFor(m_backend->signInWithEmailAndPassword(kEmail, kPassword)));

    QVERIFY(m_app.start(m_backend, kDomain));
    m_providers = m_app.providers();
    m_routers = m_app.routers();
    m_window = m_app.window();
    m_window->resize(1280, 800);
}

// Every test starts on the home screen as it first shows: scrolled to the
// top, nothing focused on it, the keys' order at its start. (Made afresh
// only when it is not shown; it takes a while to draw.)
void TestHomeKeys::init()
{
    if (!m_backend->currentAccount())
        QVERIFY(velnora::testing::waitFor(m_backend->signInWithEmailAndPassword(kEmail, kPassword)));
    if (currentPageName() != QLatin1String("homePage") || stack()->property("depth").toInt() != 1)
        openHome();
    QQuickItem *page = currentPage();
    QVERIFY(QMetaObject::invokeMethod(page->property("keys").value<QObject *>(), "setCurrent", Q_ARG(int, -1),
                                      Q_ARG(int, -1)));
    for (QQuickItem *item = m_window->activeFocusItem(); item && item != page; item = item->parentItem())
        item->setFocus(false);
    page->forceActiveFocus();
    QCOMPARE(m_window->activeFocusItem(), page);
    control(QString(), QStringLiteral("homeScroller"))->setProperty("contentY", 0.0);
    // The strips at their start, the first item 20 in.
    for (const char *name : {"badgeShelf", "inProgressStrip", "completedStrip"}) {
        QQuickItem *strip = control(QString(), QString::fromLatin1(name));
        strip->setProperty("contentX", -strip->property("leftMargin").toReal());
    }
    QVERIFY(velnora::testing::frameDrawn(m_window));
}

void TestHomeKeys::openHome()
{
    m_routers->watch(m_providers);
    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(), QStringLiteral("homePage"), kSlow);
    QTRY_VERIFY_WITH_TIMEOUT(settled(), kSlow);
    QTRY_VERIFY_WITH_TIMEOUT(control("catalogueGrid", "courseCard:c01"), kSlow);
    QTRY_VERIFY_WITH_TIMEOUT(control("completedStrip", "courseCard:c10"), kSlow);
    QVERIFY(velnora::testing::frameDrawn(m_window));
    QTRY_VERIFY_WITH_TIMEOUT(currentPage()->hasActiveFocus(), kSlow);
}

void TestHomeKeys::cleanupTestCase()
{
    m_app.stop();
}

QQuickItem *TestHomeKeys::control(const QString &container, const QString &name) const
{
    QQuickItem *root = currentPage();
    if (root && !container.isEmpty())
        root = velnora::testing::findItem(root, container);
    return velnora::testing::findItem(root, name);
}

QString TestHomeKeys::focusName() const
{
    QQuickItem *item = m_window->activeFocusItem();
    return item ? item->objectName() + QStringLiteral(" (") + item->metaObject()->className() + u')'
                : QStringLiteral("nothing");
}

void TestHomeKeys::pressTabs(const QString &keys)
{
    for (QChar key : keys) {
        if (key == u'S')
            QTest::keyClick(m_window, Qt::Key_Backtab, Qt::ShiftModifier);
        else
            QTest::keyClick(m_window, Qt::Key_Tab);
    }
}

bool TestHomeKeys::shownWhole(QQuickItem *item) const
{
    const auto inside = [item](QQuickItem *view) {
        const QRectF r = item->mapRectToItem(view, QRectF(0, 0, item->width(), item->height()));
        return r.top() >= -0.5 && r.left() >= -0.5 && r.bottom() <= view->height() + 0.5
               && r.right() <= view->width() + 0.5;
    };
    for (QQuickItem *view = item->parentItem(); view; view = view->parentItem()) {
        const QByteArray type = view->metaObject()->className();
        if (type.startsWith("QQuickListView") && !inside(view))
            return false;
        if (view->objectName() == QLatin1String("homeScroller"))
            return item->isVisible() && inside(view);
    }
    return false;
}

// Order: sign-out; badges c01, c10; under way c02 to c08; finished c01, c10;
// the catalogue c01 to c60 (12 presses before the catalogue's first card).
void TestHomeKeys::tabOrder_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("focused");
    // The control did not exist before the keys were pressed.
    QTest::addColumn<bool>("madeLate");

    const QString tab(1, u'T');
    QTest::newRow("Tab from the start: sign-out") << tab << "" << "signOutButton" << false;
    QTest::newRow("first badge") << tab.repeated(2) << "badgeShelf" << "badge:c01" << false;
    QTest::newRow("second badge") << tab.repeated(3) << "badgeShelf" << "badge:c10" << false;
    QTest::newRow("first course under way") << tab.repeated(4) << "inProgressStrip" << "courseCard:c02" << false;
    QTest::newRow("last course under way, along its strip")
        << tab.repeated(10) << "inProgressStrip" << "courseCard:c08" << false;
    QTest::newRow("first finished course") << tab.repeated(11) << "completedStrip" << "courseCard:c01" << false;
    QTest::newRow("first catalogue card") << tab.repeated(13) << "catalogueGrid" << "courseCard:c01" << false;
    QTest::newRow("along a grid row") << tab.repeated(15) << "catalogueGrid" << "courseCard:c03" << false;
    QTest::newRow("far down the grid") << tab.repeated(62) << "catalogueGrid" << "courseCard:c50" << true;
    QTest::newRow("Shift+Tab from the start: the last card")
        << "S" << "catalogueGrid" << "courseCard:c60" << true;
    QTest::newRow("Shift+Tab along the grid") << "SSS" << "catalogueGrid" << "courseCard:c58" << true;
    QTest::newRow("Shift+Tab from the grid to the finished strip")
        << tab.repeated(13) + "S" << "completedStrip" << "courseCard:c10" << false;
    QTest::newRow("Shift+Tab from sign-out round to the last card")
        << "TS" << "catalogueGrid" << "courseCard:c60" << true;
    QTest::newRow("Tab from the last card round to sign-out") << "ST" << "" << "signOutButton" << false;
    QTest::newRow("Shift+Tab back up the grid and the strips")
        << tab.repeated(62) + QString(52, u'S') << "inProgressStrip" << "courseCard:c08" << false;
}

void TestHomeKeys::tabOrder()
{
    QFETCH(QString, keys);
    QFETCH(QString, container);
    QFETCH(QString, focused);
    QFETCH(bool, madeLate);

    QCOMPARE(control(container, focused) == nullptr, madeLate);
    pressTabs(keys);

    QTRY_VERIFY2_WITH_TIMEOUT(control(container, focused) && control(container, focused)->hasActiveFocus(),
                              qPrintable(focused + " lacks the focus; it is on " + focusName()), kSlow);
    QQuickItem *item = control(container, focused);
    if (!container.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(shownWhole(item), kSlow);
        QVERIFY(velnora::testing::findItem(item, QStringLiteral("focusRing"))->isVisible());
        // A strip keeps its margins of 20 at both ends.
        if (container.endsWith(QLatin1String("Strip")) || container == QLatin1String("badgeShelf")) {
            QQuickItem *strip = control(QString(), container);
            const QRectF r = item->mapRectToItem(strip, QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(r.left() >= 19.5 && r.right() <= strip->width() - 19.5,
                     qPrintable(QStringLiteral("%1 to %2 of %3").arg(r.left()).arg(r.right()).arg(strip->width())));
        }
    } else {
        // The keyboard's focus on the bar's button shows too.
        QVERIFY(item->property("visualFocus").toBool());
    }
}

void TestHomeKeys::keysOpenTheCourse_data()
{
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("courseId");

    QTest::newRow("course under way, Return") << 4 << int(Qt::Key_Return) << "inProgressStrip" << "courseCard:c02"
                                              << "c02";
    QTest::newRow("course under way, Space") << 5 << int(Qt::Key_Space) << "inProgressStrip" << "courseCard:c03"
                                             << "c03";
    QTest::newRow("course under way, Enter") << 4 << int(Qt::Key_Enter) << "inProgressStrip" << "courseCard:c02"
                                             << "c02";
    QTest::newRow("finished course, Return") << 12 << int(Qt::Key_Return) << "completedStrip" << "courseCard:c10"
                                             << "c10";
    QTest::newRow("far catalogue card, Return") << 62 << int(Qt::Key_Return) << "catalogueGrid"
                                                << "courseCard:c50" << "c50";
    QTest::newRow("far catalogue card, Space") << 62 << int(Qt::Key_Space) << "catalogueGrid"
                                               << "courseCard:c50" << "c50";
    QTest::newRow("badge, Return") << 3 << int(Qt::Key_Return) << "badgeShelf" << "badge:c10" << "c10";
    QTest::newRow("badge, Space") << 2 << int(Qt::Key_Space) << "badgeShelf" << "badge:c01" << "c01";
}

void TestHomeKeys::keysOpenTheCourse()
{
    QFETCH(int, tabs);
    QFETCH(int, key);
    QFETCH(QString, container);
    QFETCH(QString, focused);
    QFETCH(QString, courseId);

    QQuickItem *home = currentPage();
    pressTabs(QString(tabs, u'T'));
    QTRY_VERIFY_WITH_TIMEOUT(control(container, focused) && control(container, focused)->hasActiveFocus(), kSlow);
    QQuickItem *item = control(container, focused);
    QTest::keyClick(m_window, Qt::Key(key));

    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(), QStringLiteral("coursePlayerPage"), kSlow);
    QCOMPARE(currentPage()->property("courseId").toString(), courseId);
    QCOMPARE(currentPage()->property("courseTitle").toString(), courseTitle(courseId.mid(1).toInt()));
    QCOMPARE(stack()->property("depth").toInt(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(settled(), kSlow);

    // Escape closes the player; the control that opened it has the focus
    // again.
    QTRY_VERIFY_WITH_TIMEOUT(currentPage()->hasActiveFocus(), kSlow);
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(currentPage(), home, kSlow);
    QTRY_VERIFY_WITH_TIMEOUT(settled(), kSlow);
    QTRY_VERIFY_WITH_TIMEOUT(item->hasActiveFocus(), kSlow);
}

void TestHomeKeys::keysSignOut_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestHomeKeys::keysSignOut()
{
    QFETCH(int, key);
    pressTabs(QStringLiteral("T"));
    QQuickItem *button = control(QString(), QStringLiteral("signOutButton"));
    QVERIFY(button->hasActiveFocus());
    m_backend->resetCounters();

    QTest::keyClick(m_window, Qt::Key(key));

    // The sign-in guard takes the signed-out student to the sign-in screen.
    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(), QStringLiteral("loginPage"), kSlow);
    QCOMPARE(m_backend->calls(MemoryBackend::Op::SignOut), 1);
    QVERIFY(!m_backend->currentAccount());
}

// The ring shows on the focused card alone, and on none before the keys
// are used or once the focus has moved on to the bar.
void TestHomeKeys::ringShowsOnlyWithTheFocus()
{
    const auto ringsShown = [this] {
        QStringList shown;
        QList<QQuickItem *> pending{currentPage()};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeLast();
            if (item->objectName() == QLatin1String("focusRing") && item->isVisible())
                shown << item->parentItem()->objectName();
            pending << item->childItems();
        }
        return shown;
    };
    QCOMPARE(ringsShown(), QStringList());
    pressTabs(QStringLiteral("TTTT"));
    QTRY_COMPARE_WITH_TIMEOUT(ringsShown(), QStringList{"courseCard:c02"}, kSlow);
    // Along the ring's rounded edge, in the accent colour.
    QQuickItem *ring = velnora::testing::findItem(control("inProgressStrip", "courseCard:c02"), "focusRing");
    QCOMPARE(ring->property("radius").toReal(), 16.0);
    QCOMPARE(ring->property("border").value<QObject *>()->property("color").value<QColor>(),
             QColor::fromRgba(0xFFA90432));
    QCOMPARE(ring->width(), 240.0);
    pressTabs(QStringLiteral("T"));
    QTRY_COMPARE_WITH_TIMEOUT(ringsShown(), QStringList{"courseCard:c03"}, kSlow);
    pressTabs(QStringLiteral("SSSS"));
    QTRY_VERIFY_WITH_TIMEOUT(control(QString(), "signOutButton")->hasActiveFocus(), kSlow);
    QCOMPARE(ringsShown(), QStringList());
}

void TestHomeKeys::accessibleControls_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("accessibleName");

    const int button = QAccessible::Button;
    const int heading = QAccessible::Heading;
    QTest::newRow("new card") << "catalogueGrid" << "courseCard:c12" << button << "Kurs 12, başlanmadı";
    QTest::newRow("card never started, with progress")
        << "catalogueGrid" << "courseCard:c11" << button << "Kurs 11, başlanmadı";
    QTest::newRow("card under way") << "inProgressStrip" << "courseCard:c02" << button
                                    << "Satranç Stratejileri, devam ediyor, yüzde 45";
    QTest::newRow("card under way, no progress yet")
        << "inProgressStrip" << "courseCard:c03" << button << "Python ile Kodlama, devam ediyor, yüzde 0";
    QTest::newRow("card under way in the catalogue")
        << "catalogueGrid" << "courseCard:c04" << button << "Grafik Tasarımın Temelleri, devam ediyor, yüzde 40";
    QTest::newRow("finished card") << "completedStrip" << "courseCard:c01" << button
                                   << "Arduino ile Robotik, tamamlandı";
    QTest::newRow("finished course in the catalogue")
        << "catalogueGrid" << "courseCard:c01" << button << "Arduino ile Robotik, devam ediyor, yüzde 100";
    QTest::newRow("badge") << "badgeShelf" << "badge:c10" << button << "Kurs 10, tamamlandı";
    QTest::newRow("sign-out") << "" << "signOutButton" << button << "Çıkış Yap";
    QTest::newRow("badges' title") << "" << "sectionTitle:Rozetlerim" << heading << "Rozetlerim";
    QTest::newRow("under way title") << "" << "sectionTitle:Devam Edenler" << heading << "Devam Edenler";
    QTest::newRow("finished title") << "" << "sectionTitle:Tamamlanan Eğitimler" << heading
                                    << "Tamamlanan Eğitimler";
    QTest::newRow("catalogue title") << "" << "sectionTitle:Tüm Eğitimler" << heading << "Tüm Eğitimler";
}

void TestHomeKeys::accessibleControls()
{
    QFETCH(QString, container);
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(QString, accessibleName);

    QQuickItem *item = control(container, name);
    QVERIFY(item);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), accessibleName);
    QAccessibleActionInterface *actions = iface->actionInterface();
    const bool press = actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
    QCOMPARE(press, role == QAccessible::Button);
    QCOMPARE(bool(iface->state().focusable), role == QAccessible::Button);
    // A card's button speaks through the card, not as a second button.
    if (name.startsWith(QLatin1String("courseCard:"))) {
        bool innerButtonListed = false;
        for (int i = 0; i < iface->childCount(); ++i) {
            QList<QAccessibleInterface *> pending{iface->child(i)};
            while (!pending.isEmpty()) {
                QAccessibleInterface *child = pending.takeLast();
                if (!child)
                    continue;
                innerButtonListed = innerButtonListed || child->role() == QAccessible::Button;
                for (int j = 0; j < child->childCount(); ++j)
                    pending << child->child(j);
            }
        }
        QVERIFY(!innerButtonListed);
    }
}

// A screen reader's press on a card far down the grid does what a click
// does: the player opens with that course.
void TestHomeKeys::pressActionOpensTheCourse()
{
    pressTabs(QString(62, u'T'));
    QTRY_VERIFY_WITH_TIMEOUT(control("catalogueGrid", "courseCard:c50"), kSlow);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control("catalogueGrid", "courseCard:c50"));
    QVERIFY(iface && iface->actionInterface());
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(), QStringLiteral("coursePlayerPage"), kSlow);
    QCOMPARE(currentPage()->property("courseId").toString(), QStringLiteral("c50"));
    QTRY_VERIFY_WITH_TIMEOUT(settled(), kSlow);
}

void TestHomeKeys::screenshot()
{
    if (qEnvironmentVariableIsEmpty("VELNORA_SCREENSHOT_DIR"))
        QSKIP("set VELNORA_SCREENSHOT_DIR to write the screenshots");
    // The second course under way, focused from the keyboard (from the last
    // badge on, so that nothing else was focused just before).
    QVERIFY(QMetaObject::invokeMethod(currentPage()->property("keys").value<QObject *>(), "setCurrent",
                                      Q_ARG(int, 1), Q_ARG(int, 1)));
    pressTabs(QStringLiteral("TT"));
    QQuickItem *card = control("inProgressStrip", "courseCard:c03");
    QTRY_VERIFY_WITH_TIMEOUT(card && card->hasActiveFocus(), kSlow);
    // The pointer rests on the bar, away from the cards.
    QTest::mouseMove(m_window, QPoint(640, 28));
    QList<QQuickItem *> pending{currentPage()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeLast();
        if (item->objectName() == QLatin1String("cardPicture") && item->isVisible())
            QTRY_COMPARE_WITH_TIMEOUT(item->property("status").toInt(), 1, kSlow);  // Image.Ready
        pending << item->childItems();
    }
    QVERIFY(velnora::testing::frameDrawn(m_window));
    const QString dir = qEnvironmentVariable("VELNORA_SCREENSHOT_DIR");
    QDir().mkpath(dir);
    const QImage image = m_window->grabWindow();
    QVERIFY(!image.isNull());
    QVERIFY(image.save(dir + QStringLiteral("/home-focused-card.png")));
}

int main(int argc, char *argv[])
{
    // As the app: Qt Quick draws through OpenGL.
    AppStartup::prepareToolkit();
    QGuiApplication app(argc, argv);
    TestHomeKeys test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_home_keys.moc"
