// The home screen as screen readers see it, in the whole app: the accessible
// roles, names and press actions of the course cards in each state, a badge,
// sign-out and the section titles, read through Qt's accessibility
// interfaces.

#include "pages/home/home_keys_stage.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QtQml/QQmlExtensionPlugin>

// Drives the running app through one shared stage and checks what Qt's accessibility interfaces
// report for the items on screen. A check finds an item, asks Qt for its QAccessibleInterface, and
// then reads the role, name and actions from it or fires the press action and waits for the page
// to change. Two of the tests leave the home page, by opening a course and by signing out, so the
// home page is brought up again before every test function and every data row.
Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;
using namespace velnora::testing;

class TestHomeAccessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Comes before the stage starts, so that it is in force by the time the app comes up.
        activateAccessibility();
        QVERIFY(m_stage.start());
    }
    void init() { QVERIFY(m_stage.showHome()); }
    void cleanupTestCase() { m_stage.stop(); }

    void accessibleControls_data();
    void accessibleControls();
    void pressActionOpensTheCourse();
    void pageIsNamed();
    void signOutPressSignsOut();

private:
    HomeKeysStage m_stage;
};

void TestHomeAccessibility::accessibleControls_data()
{
    // The list to look in, or empty for a control outside the lists. The name alone is not enough:
    // courseCard:c01 is both in completedStrip and in catalogueGrid.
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
    // The same course as in the row above, with another name: the strip's card says it is
    // finished, the catalogue's card gives the percentage.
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

void TestHomeAccessibility::accessibleControls()
{
    QFETCH(QString, container);
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(QString, accessibleName);

    QQuickItem *item = m_stage.control(container, name);
    QVERIFY(item);
    // Qt keeps ownership of the interface, so it is not deleted here.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), accessibleName);
    QAccessibleActionInterface *actions = iface->actionInterface();
    // A heading may have no action interface at all; that counts as having no press action. The
    // next two checks work both ways: buttons must be pressable and focusable, headings must be
    // neither.
    const bool press = actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
    QCOMPARE(press, role == QAccessible::Button);
    QCOMPARE(bool(iface->state().focusable), role == QAccessible::Button);
    // A card's button speaks through the card, not as a second button.
    if (name.startsWith(QLatin1String("courseCard:"))) {
        bool innerButtonListed = false;
        for (int i = 0; i < iface->childCount(); ++i) {
            // Walks everything below this child, not just the child itself, with a list of items
            // still to visit. A button nested several levels down is therefore found too. Null
            // children are skipped.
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
void TestHomeAccessibility::pressActionOpensTheCourse()
{
    // The 62nd Tab lands on c50: one stop for sign-out, two badges, seven courses under way and
    // two finished ones make 12, and the catalogue's c01 is the 13th. The grid makes its far cards
    // only when they are reached, hence the wait for the card before it is queried.
    m_stage.pressTabs(QString(62, u'T'));
    QTRY_VERIFY_WITH_TIMEOUT(m_stage.control("catalogueGrid", "courseCard:c50"), kSlow);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(m_stage.control("catalogueGrid", "courseCard:c50"));
    QVERIFY(iface && iface->actionInterface());
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_stage.window()), QStringLiteral("coursePlayerPage"), kSlow);
    QCOMPARE(currentPage(m_stage.window())->property("courseId").toString(), QStringLiteral("c50"));
    // Lets the page change finish before the next test asks for the home page.
    QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_stage.window()), kSlow);
}

// A screen reader names the screen that comes up.
void TestHomeAccessibility::pageIsNamed()
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(currentPage(m_stage.window()));
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::PageTab);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Ana Sayfa"));
}

// A screen reader's press on sign-out does what a click does.
void TestHomeAccessibility::signOutPressSignsOut()
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(m_stage.control(QString(), "signOutButton"));
    QVERIFY(iface && iface->actionInterface());
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_stage.window()), QStringLiteral("loginPage"), kSlow);
    QVERIFY(!m_stage.backend()->currentAccount());
}

int main(int argc, char *argv[])
{
    // As the app: Qt Quick draws through OpenGL.
    AppStartup::prepareToolkit();
    QGuiApplication app(argc, argv);
    // Made after the application object and destroyed before it, along with the stage it holds.
    TestHomeAccessibility test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_home_accessibility.moc"
