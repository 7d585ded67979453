// The router's page for a location that no route has, in the whole app: it
// names the location, and its button takes a signed-in student to the home
// screen, by a click or by a screen reader's press.

#include "navigation/router_provider.h"
#include "support/memory_backend.h"
#include "support/quick_items.h"
#include "support/started_app.h"
#include "support/test_support.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;
using namespace velnora::testing;

// One running app serves both rows. Each row starts on the home page and has to end there, or the
// next would start from the error page.
class TestRouteErrorPage : public QObject {
    Q_OBJECT

    StartedApp m_app;

private slots:
    void initTestCase()
    {
        activateAccessibility();
        auto *backend = new MemoryBackend;
        backend->addAccount(QStringLiteral("ali@velnora.test"), QStringLiteral("secret1"));
        // Signed in before the app starts, so that its first page is the home page, as the wait
        // below expects.
        QVERIFY(waitFor(backend->signInWithEmailAndPassword(QStringLiteral("ali@velnora.test"),
                                                            QStringLiteral("secret1"))));
        QVERIFY(m_app.start(backend, QStringLiteral("velnora.test")));
        QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_app.window()), QStringLiteral("homePage"), kSlow);
    }
    // Stops the app while the QGuiApplication in main() still exists.
    void cleanupTestCase() { m_app.stop(); }

    void buttonGoesHome_data()
    {
        QTest::addColumn<bool>("pressAction");
        QTest::newRow("click") << false;
        QTest::newRow("screen reader's press") << true;
    }
    void buttonGoesHome()
    {
        QFETCH(bool, pressAction);
        QQuickWindow *window = m_app.window();
        m_app.routers()->router()->go(QStringLiteral("/nowhere"));
        QTRY_COMPARE_WITH_TIMEOUT(currentPageName(window), QStringLiteral("routeErrorPage"), kSlow);
        // The page's name can change before the transition ends; waiting for the stack to settle
        // keeps the button from moving under the click.
        QTRY_VERIFY_WITH_TIMEOUT(stackSettled(window), kSlow);
        QVERIFY(findOnPage(window, QStringLiteral("routeErrorMessage"))
                    ->property("text").toString().contains(QStringLiteral("/nowhere")));

        QQuickItem *button = findOnPage(window, QStringLiteral("routeErrorHomeButton"));
        QVERIFY(button);
        if (pressAction) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
            QVERIFY(iface && iface->actionInterface());
            QCOMPARE(iface->role(), QAccessible::Button);
            iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else {
            // A click goes by position, so a frame has to be drawn with the button in place. The
            // accessible press above needs no coordinates.
            QVERIFY(frameDrawn(window));
            clickItem(window, button);
        }
        QTRY_COMPARE_WITH_TIMEOUT(currentPageName(window), QStringLiteral("homePage"), kSlow);
        // The page alone does not prove the location changed: the router must have left /nowhere
        // as well.
        QCOMPARE(m_app.routers()->router()->location(), QStringLiteral("/home"));
    }
};

int main(int argc, char *argv[])
{
    // As the app: Qt Quick draws through OpenGL.
    AppStartup::prepareToolkit();
    // Created before the test object and so destroyed after it, since the StartedApp inside the
    // test needs a live application. The toolkit is prepared earlier still, because graphics
    // settings must precede the application object.
    QGuiApplication app(argc, argv);
    TestRouteErrorPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ui_route_error_page.moc"
