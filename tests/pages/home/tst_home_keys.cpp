// The home screen by keyboard, in the whole app: Tab and Shift+Tab over the
// bar, the badges, the strips and the lazy catalogue grid (cards that did not
// exist are made, scrolled into view and focused), Return, Enter and Space
// opening the focused course or signing out, the keys going on from a card
// or badge that a click opened, and the focus ring.

#include "pages/home/home_keys_stage.h"

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;
using namespace velnora::testing;

class TestHomeKeys : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_stage.start()); }
    void init()
    {
        // Long jumps of the page (a far card, back up the grid) re-lay the
        // lazy grid out; that must settle without the engine breaking a loop.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Binding loop")));
        QVERIFY(m_stage.showHome());
    }
    void cleanupTestCase() { m_stage.stop(); }

    void tabOrder_data();
    void tabOrder();
    void keysOpenTheCourse_data();
    void keysOpenTheCourse();
    void clickedControlKeepsTheFocus_data();
    void clickedControlKeepsTheFocus();
    void keysSignOut_data();
    void keysSignOut();
    void ringShowsOnlyWithTheFocus();
    void screenshot();

private:
    // Inside the page's viewport (and its strip's), whole.
    bool shownWhole(QQuickItem *item) const;

    HomeKeysStage m_stage;
};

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

    QCOMPARE(m_stage.control(container, focused) == nullptr, madeLate);
    m_stage.pressTabs(keys);

    QTRY_VERIFY2_WITH_TIMEOUT(m_stage.control(container, focused) && m_stage.control(container, focused)->hasActiveFocus(),
                              qPrintable(focused + " lacks the focus; it is on " + m_stage.focusName()), kSlow);
    QQuickItem *item = m_stage.control(container, focused);
    if (!container.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(shownWhole(item), kSlow);
        QVERIFY(velnora::testing::findItem(item, QStringLiteral("focusRing"))->isVisible());
        // A strip keeps its margins of 20 at both ends.
        if (container.endsWith(QLatin1String("Strip")) || container == QLatin1String("badgeShelf")) {
            QQuickItem *strip = m_stage.control(QString(), container);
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

    QQuickItem *home = currentPage(m_stage.window());
    m_stage.pressTabs(QString(tabs, u'T'));
    QTRY_VERIFY_WITH_TIMEOUT(m_stage.control(container, focused) && m_stage.control(container, focused)->hasActiveFocus(), kSlow);
    QQuickItem *item = m_stage.control(container, focused);
    QTest::keyClick(m_stage.window(), Qt::Key(key));

    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_stage.window()), QStringLiteral("coursePlayerPage"), kSlow);
    QCOMPARE(currentPage(m_stage.window())->property("courseId").toString(), courseId);
    QCOMPARE(currentPage(m_stage.window())->property("courseTitle").toString(),
             HomeKeysStage::courseTitle(courseId.mid(1).toInt()));
    QCOMPARE(navigationStack(m_stage.window())->property("depth").toInt(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_stage.window()), kSlow);

    // Escape closes the player; the control that opened it has the focus
    // again.
    QTRY_VERIFY_WITH_TIMEOUT(currentPage(m_stage.window())->hasActiveFocus(), kSlow);
    QTest::keyClick(m_stage.window(), Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(currentPage(m_stage.window()), home, kSlow);
    QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_stage.window()), kSlow);
    QTRY_VERIFY_WITH_TIMEOUT(item->hasActiveFocus(), kSlow);
}

void TestHomeKeys::clickedControlKeepsTheFocus_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("clicked");
    // The control that Tab goes to next.
    QTest::addColumn<QString>("nextContainer");
    QTest::addColumn<QString>("next");

    QTest::newRow("badge") << "badgeShelf" << "badge:c10" << "inProgressStrip" << "courseCard:c02";
    QTest::newRow("course under way") << "inProgressStrip" << "courseCard:c03" << "inProgressStrip"
                                      << "courseCard:c04";
    QTest::newRow("finished course") << "completedStrip" << "courseCard:c10" << "catalogueGrid"
                                     << "courseCard:c01";
    QTest::newRow("catalogue card") << "catalogueGrid" << "courseCard:c02" << "catalogueGrid" << "courseCard:c03";
}

// A click on a card's button or on a badge opens the player as the keys do,
// and leaves the clicked control with the focus: closing the player gives it
// back there, with its ring, and Tab goes on from it.
void TestHomeKeys::clickedControlKeepsTheFocus()
{
    QFETCH(QString, container);
    QFETCH(QString, clicked);
    QFETCH(QString, nextContainer);
    QFETCH(QString, next);

    QQuickItem *home = currentPage(m_stage.window());
    QQuickItem *item = m_stage.control(container, clicked);
    QVERIFY(item);
    const bool badge = clicked.startsWith(QLatin1String("badge:"));
    QQuickItem *target = badge ? item : velnora::testing::findItem(item, QStringLiteral("cardButton"));
    QVERIFY(target);
    // Scrolled so that what is clicked shows.
    QQuickItem *scroller = m_stage.control(QString(), QStringLiteral("homeScroller"));
    const qreal below = target->mapToScene(QPointF(0, target->height())).y() - (m_stage.window()->height() - 40);
    if (below > 0)
        scroller->setProperty("contentY", scroller->property("contentY").toReal() + below);
    QVERIFY(frameDrawn(m_stage.window()));
    QCOMPARE(m_stage.control(container, clicked), item);
    QVERIFY(!item->hasActiveFocus());
    clickItem(m_stage.window(), target);

    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_stage.window()), QStringLiteral("coursePlayerPage"), kSlow);
    QCOMPARE(currentPage(m_stage.window())->property("courseId").toString(), clicked.section(u':', 1));
    QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_stage.window()), kSlow);
    QTRY_VERIFY_WITH_TIMEOUT(currentPage(m_stage.window())->hasActiveFocus(), kSlow);
    QTest::keyClick(m_stage.window(), Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(currentPage(m_stage.window()), home, kSlow);
    QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_stage.window()), kSlow);

    QTRY_VERIFY2_WITH_TIMEOUT(m_stage.focused(container, clicked),
                              qPrintable(clicked + " lacks the focus; it is on " + m_stage.focusName()), kSlow);
    QVERIFY(velnora::testing::findItem(m_stage.control(container, clicked), QStringLiteral("focusRing"))->isVisible());
    m_stage.pressTabs(QStringLiteral("T"));
    QTRY_VERIFY2_WITH_TIMEOUT(m_stage.focused(nextContainer, next),
                              qPrintable(next + " lacks the focus; it is on " + m_stage.focusName()), kSlow);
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
    m_stage.pressTabs(QStringLiteral("T"));
    QQuickItem *button = m_stage.control(QString(), QStringLiteral("signOutButton"));
    QVERIFY(button->hasActiveFocus());
    m_stage.backend()->resetCounters();

    QTest::keyClick(m_stage.window(), Qt::Key(key));

    // The sign-in guard takes the signed-out student to the sign-in screen.
    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_stage.window()), QStringLiteral("loginPage"), kSlow);
    QCOMPARE(m_stage.backend()->calls(MemoryBackend::Op::SignOut), 1);
    QVERIFY(!m_stage.backend()->currentAccount());
}

// The ring shows on the focused card alone, and on none before the keys
// are used or once the focus has moved on to the bar.
void TestHomeKeys::ringShowsOnlyWithTheFocus()
{
    const auto ringsShown = [this] {
        QStringList shown;
        QList<QQuickItem *> pending{currentPage(m_stage.window())};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeLast();
            if (item->objectName() == QLatin1String("focusRing") && item->isVisible())
                shown << item->parentItem()->objectName();
            pending << item->childItems();
        }
        return shown;
    };
    QCOMPARE(ringsShown(), QStringList());
    m_stage.pressTabs(QStringLiteral("TTTT"));
    QTRY_COMPARE_WITH_TIMEOUT(ringsShown(), QStringList{"courseCard:c02"}, kSlow);
    // Along the ring's rounded edge, in the accent colour.
    QQuickItem *ring = velnora::testing::findItem(m_stage.control("inProgressStrip", "courseCard:c02"), "focusRing");
    QCOMPARE(ring->property("radius").toReal(), 16.0);
    QCOMPARE(ring->property("border").value<QObject *>()->property("color").value<QColor>(),
             QColor::fromRgba(0xFFA90432));
    QCOMPARE(ring->width(), 240.0);
    m_stage.pressTabs(QStringLiteral("T"));
    QTRY_COMPARE_WITH_TIMEOUT(ringsShown(), QStringList{"courseCard:c03"}, kSlow);
    m_stage.pressTabs(QStringLiteral("SSSS"));
    QTRY_VERIFY_WITH_TIMEOUT(m_stage.control(QString(), "signOutButton")->hasActiveFocus(), kSlow);
    QCOMPARE(ringsShown(), QStringList());
}

void TestHomeKeys::screenshot()
{
    if (qEnvironmentVariableIsEmpty("VELNORA_SCREENSHOT_DIR"))
        QSKIP("set VELNORA_SCREENSHOT_DIR to write the screenshots");
    // The second course under way, focused from the keyboard (from the last
    // badge on, so that nothing else was focused just before).
    QVERIFY(QMetaObject::invokeMethod(currentPage(m_stage.window())->property("keys").value<QObject *>(),
                                      "setCurrent", Q_ARG(int, 1), Q_ARG(int, 1)));
    m_stage.pressTabs(QStringLiteral("TT"));
    QQuickItem *card = m_stage.control("inProgressStrip", "courseCard:c03");
    QTRY_VERIFY_WITH_TIMEOUT(card && card->hasActiveFocus(), kSlow);
    // The pointer rests on the bar, away from the cards.
    QTest::mouseMove(m_stage.window(), QPoint(640, 28));
    QList<QQuickItem *> pending{currentPage(m_stage.window())};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeLast();
        if (item->objectName() == QLatin1String("cardPicture") && item->isVisible())
            QTRY_COMPARE_WITH_TIMEOUT(item->property("status").toInt(), 1, kSlow);  // Image.Ready
        pending << item->childItems();
    }
    QVERIFY(velnora::testing::frameDrawn(m_stage.window()));
    const QString dir = qEnvironmentVariable("VELNORA_SCREENSHOT_DIR");
    QDir().mkpath(dir);
    const QImage image = m_stage.window()->grabWindow();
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
