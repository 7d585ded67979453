// The sign-in and registration screens by keyboard and as screen readers see
// them: the Tab order, Space and Return on the button and the links, the
// focus marks, and the accessible names and roles of the controls and of the
// notice bar.

#include "support/app_test_main.h"
#include "notices/notice_queue.h"
#include "providers/app_providers.h"
#include "support/memory_backend.h"
#include "support/quick_items.h"
#include "support/started_app.h"
#include "support/test_support.h"
#include "navigation/router_provider.h"

#include <QAccessible>
#include <QImage>
#include <QtMath>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;

using namespace velnora::testing;

namespace {

// The app is started with this domain, and the tests type no address of their own.
const QString mailDomain = QStringLiteral("velnora.test");

}  // namespace

// All the tests share one running app. It is started once, init brings it back to a settled
// sign-in screen before each test and each data row, and tests that need the registration screen
// go there themselves.
class TestAuthKeys : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void tabOrder_data();
    void tabOrder();
    void keysActivate_data();
    void keysActivate();
    void focusIsMarked();
    void accessibleControls_data();
    void accessibleControls();
    void noticeIsAnAlert();
    void screensOpenInTheUserNameField_data();
    void screensOpenInTheUserNameField();
    void pressActionsDoWhatAClickDoes_data();
    void pressActionsDoWhatAClickDoes();
    void pagesAreNamed_data();
    void pagesAreNamed();

private:
    // The item that takes the focus for a control: a field's input, a
    // link line's words, or the control itself.
    QQuickItem *focusItem(const QString &control) const;
    void openRegistration();

    // Holds the running app; the providers, the routers and the window below are fetched from it
    // once it has started.
    StartedApp m_app;
    MemoryBackend *m_backend = nullptr;
    AppProviders *m_providers = nullptr;
    RouterProvider *m_routers = nullptr;
    QQuickWindow *m_window = nullptr;
};

void TestAuthKeys::initTestCase()
{
    activateAccessibility();
    m_backend = new MemoryBackend;
    // If the start fails, the check leaves this function and Qt Test runs none of the tests, so
    // they can count on the pointers set below.
    QVERIFY(m_app.start(m_backend, mailDomain));
    m_providers = m_app.providers();
    m_routers = m_app.routers();
    m_window = m_app.window();
}

// Undoes what the last test or row left behind. The notice queue is one shared instance, and the
// backend's call counts would otherwise add up from row to row.
void TestAuthKeys::init()
{
    NoticeQueue::instance()->clear();
    m_backend->resetCounters();
    // Watching again brings back a stack with only the sign-in screen, even if the last test ended
    // on the registration screen.
    m_routers->watch(m_providers);
    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), QStringLiteral("loginPage"), kSlow);
    // The page name may change before the transition has ended, and a click or a focus check
    // during it could meet a moving screen.
    QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_window), kSlow);
    QVERIFY(velnora::testing::frameDrawn(m_window));
}

void TestAuthKeys::cleanupTestCase()
{
    m_app.stop();
}

QQuickItem *TestAuthKeys::focusItem(const QString &control) const
{
    // Looks on the current page only. The sign-in and the registration screen use the same name
    // for some controls, such as "usernameField".
    QQuickItem *item = findOnPage(m_window, control);
    if (!item)
        return nullptr;
    // A text field offers its inner input and a link line its inner link. For "usernameField" the
    // first property already gives the item; a button has neither and falls through to itself.
    for (const char *inner : {"input", "linkItem"}) {
        if (auto *focus = item->property(inner).value<QQuickItem *>())
            return focus;
    }
    return item;
}

void TestAuthKeys::openRegistration()
{
    // Goes through the router and not the link, so tests of other controls don't depend on the
    // link working.
    m_routers->router()->push(QStringLiteral("/register"));
    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), QStringLiteral("registerPage"), kSlow);
    QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_window), kSlow);
}

// From the user-name field, Tab (or Shift+Tab, which arrives as Backtab)
// pressed again and again visits the controls in reading order, round and
// round.
void TestAuthKeys::tabOrder_data()
{
    QTest::addColumn<bool>("registration");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QStringList>("order");

    // The order starts with the control after the user-name field and ends with that field, so
    // each row is a full round and also proves the wrap from the last control to the first.
    QTest::newRow("sign-in, Tab") << false << false
                                  << QStringList{"passwordField", "loginButton", "registerLink", "usernameField"};
    QTest::newRow("sign-in, Shift+Tab") << false << true
                                        << QStringList{"registerLink", "loginButton", "passwordField", "usernameField"};
    QTest::newRow("registration, Tab")
        << true << false << QStringList{"passwordField", "registerButton", "loginLink", "backButton", "usernameField"};
    QTest::newRow("registration, Shift+Tab")
        << true << true << QStringList{"backButton", "loginLink", "registerButton", "passwordField", "usernameField"};
}

void TestAuthKeys::tabOrder()
{
    QFETCH(bool, registration);
    QFETCH(bool, backwards);
    QFETCH(QStringList, order);

    if (registration)
        openRegistration();
    QQuickItem *start = focusItem(QStringLiteral("usernameField"));
    QVERIFY(start);
    // A real click, so the round starts from a focus gained as a user would gain it.
    velnora::testing::clickItem(m_window, start);
    QTRY_VERIFY_WITH_TIMEOUT(start->hasActiveFocus(), kSlow);

    // The focus is checked after every single key, so a failure names the first control that was
    // missed and the item that has the focus instead.
    for (const QString &next : order) {
        if (backwards)
            QTest::keyClick(m_window, Qt::Key_Backtab, Qt::ShiftModifier);
        else
            QTest::keyClick(m_window, Qt::Key_Tab);
        // Looked up anew for each step and checked without waiting, since keyClick has delivered
        // the key by the time it returns.
        QQuickItem *expected = focusItem(next);
        QVERIFY2(expected && expected->hasActiveFocus(),
                 qPrintable(next + " lacks the focus; it is on "
                            + (m_window->activeFocusItem() ? m_window->activeFocusItem()->objectName()
                                                           : QStringLiteral("nothing"))));
    }
}

// A control reached by Tab, and a key pressed on it.
void TestAuthKeys::keysActivate_data()
{
    QTest::addColumn<bool>("registration");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("page");    // the screen afterwards
    QTest::addColumn<int>("signIns");     // sign-in calls made
    QTest::addColumn<QString>("notice");  // the notice shown, if any

    // The leading space belongs to the text, and the comparison is exact.
    const QString failed = QStringLiteral(" Giriş başarısız: Kullanıcı adı veya şifre yanlış.");
    const QString empty = QStringLiteral("Lütfen tüm alanları doldurun.");
    // Both fields are empty in these rows. The sign-in screen still makes the call and shows the
    // failure it gets back, while the registration rows show the notice about empty fields with no
    // sign-in call.
    QTest::newRow("sign-in button, Space") << false << "loginButton" << int(Qt::Key_Space) << "loginPage" << 1
                                           << failed;
    QTest::newRow("sign-in button, Return") << false << "loginButton" << int(Qt::Key_Return) << "loginPage" << 1
                                            << failed;
    QTest::newRow("sign-in button, Enter") << false << "loginButton" << int(Qt::Key_Enter) << "loginPage" << 1
                                           << failed;
    QTest::newRow("Kayıt Ol, Space") << false << "registerLink" << int(Qt::Key_Space) << "registerPage" << 0 << "";
    QTest::newRow("Kayıt Ol, Return") << false << "registerLink" << int(Qt::Key_Return) << "registerPage" << 0
                                      << "";
    // Return in a text field doesn't submit the form: the page stays, with no call and no notice.
    // The password field on the registration screen behaves the same.
    QTest::newRow("user-name field, Return") << false << "usernameField" << int(Qt::Key_Return) << "loginPage"
                                             << 0 << "";
    QTest::newRow("registration button, Return")
        << true << "registerButton" << int(Qt::Key_Return) << "registerPage" << 0 << empty;
    QTest::newRow("registration button, Space")
        << true << "registerButton" << int(Qt::Key_Space) << "registerPage" << 0 << empty;
    QTest::newRow("Giriş Yapın, Return") << true << "loginLink" << int(Qt::Key_Return) << "loginPage" << 0 << "";
    QTest::newRow("back, Space") << true << "backButton" << int(Qt::Key_Space) << "loginPage" << 0 << "";
    QTest::newRow("back, Return") << true << "backButton" << int(Qt::Key_Return) << "loginPage" << 0 << "";
    QTest::newRow("password field, Return") << true << "passwordField" << int(Qt::Key_Return) << "registerPage"
                                            << 0 << "";
}

void TestAuthKeys::keysActivate()
{
    QFETCH(bool, registration);
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(QString, page);
    QFETCH(int, signIns);
    QFETCH(QString, notice);

    if (registration)
        openRegistration();
    QQuickItem *target = focusItem(control);
    QVERIFY(target);
    // Gives the focus for the same reason that Tab would, without walking through the controls
    // before it.
    target->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(target->hasActiveFocus());

    QTest::keyClick(m_window, Qt::Key(key));

    // Passes at once in rows where the screen should not change; those rows rest on the checks of
    // the notice and the calls below.
    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), page, kSlow);
    QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_window), kSlow);
    if (!notice.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(NoticeQueue::instance()->current(), kSlow);
        // Once the failure notice is up the sign-in call has been made, so the count that follows
        // needs no waiting.
        QCOMPARE(NoticeQueue::instance()->current()->text(), notice);
    }
    QCOMPARE(m_backend->calls(MemoryBackend::Op::SignIn), signIns);
    // Nothing to wait for: a sign-in or a notice would start on a later turn
    // of the event loop at the earliest; a slow machine only lets fewer
    // turns pass.
    if (notice.isEmpty()) {
        QTest::qWait(50);
        QVERIFY(!NoticeQueue::instance()->current());
    }
    // Counted a second time, so that a call made during the short wait above is noticed too.
    QCOMPARE(m_backend->calls(MemoryBackend::Op::SignIn), signIns);
}

// The focus marks show only while the keyboard has put the focus there.
void TestAuthKeys::focusIsMarked()
{
    QQuickItem *button = findOnPage(m_window, QStringLiteral("loginButton"));
    // The ring is looked up inside the button, so a ring belonging to another control can't be
    // taken for it.
    QQuickItem *ring = findItem(button, QStringLiteral("focusRing"));
    QQuickItem *link = focusItem(QStringLiteral("registerLink"));
    QQuickItem *linkLabel = findItem(link, QStringLiteral("linkLabel"));
    QVERIFY(ring && link && linkLabel);
    QVERIFY(!ring->isVisible());
    QVERIFY(!linkLabel->property("font").value<QFont>().underline());

    // The ring has to be there at once, with no waiting for a fade.
    button->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(ring->isVisible());
    // The link follows the button in the Tab order, so this one key should take the mark off the
    // one and put it on the other.
    QTest::keyClick(m_window, Qt::Key_Tab);
    QVERIFY(link->hasActiveFocus());
    QVERIFY(!ring->isVisible());
    QVERIFY(linkLabel->property("font").value<QFont>().underline());

    // A click focuses the button without the ring.
    QTest::keyClick(m_window, Qt::Key_Backtab, Qt::ShiftModifier);
    // Shown again first, so that the next check sees the ring go away and doesn't merely find it
    // hidden.
    QVERIFY(ring->isVisible());
    // The focus moves to the user-name field for a mouse reason. The button loses its ring with
    // the focus, and the link's words stay without an underline.
    focusItem(QStringLiteral("usernameField"))->forceActiveFocus(Qt::MouseFocusReason);
    QVERIFY(!ring->isVisible());
    QVERIFY(!linkLabel->property("font").value<QFont>().underline());
}

// Only buttons and links are expected to offer a press action; text fields take the focus and
// typing instead.
void TestAuthKeys::accessibleControls_data()
{
    QTest::addColumn<bool>("registration");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("password");
    QTest::addColumn<bool>("press");  // has a press action

    // Kept as plain integers because the role column is of type int; the role read from the
    // interface is converted the same way.
    const int edit = QAccessible::EditableText;
    const int button = QAccessible::Button;
    const int link = QAccessible::Link;
    QTest::newRow("sign-in user name") << false << "usernameField" << edit << "Kullanıcı Adı" << false << false;
    QTest::newRow("sign-in password") << false << "passwordField" << edit << "Şifre" << true << false;
    QTest::newRow("Giriş Yap") << false << "loginButton" << button << "Giriş Yap" << false << true;
    QTest::newRow("Kayıt Ol") << false << "registerLink" << link << "Kayıt Ol" << false << true;
    QTest::newRow("registration user name") << true << "usernameField" << edit << "Kullanıcı Adı" << false << false;
    QTest::newRow("registration password") << true << "passwordField" << edit << "Şifre" << true << false;
    QTest::newRow("Hesap Oluştur") << true << "registerButton" << button << "Hesap Oluştur" << false << true;
    QTest::newRow("Giriş Yapın") << true << "loginLink" << link << "Giriş Yapın" << false << true;
    QTest::newRow("back") << true << "backButton" << button << "Geri" << false << true;
}

void TestAuthKeys::accessibleControls()
{
    QFETCH(bool, registration);
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(bool, password);
    QFETCH(bool, press);

    if (registration)
        openRegistration();
    // Asks for the item that takes the focus, so the role and the name are checked on the element
    // a screen reader stops at.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(focusItem(control));
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    // Qt Quick gives a password field no name once screen readers are on
    // (here it may still have one); its description says the hint.
    if (!password)
        QCOMPARE(iface->text(QAccessible::Name), name);
    // For a text field the description must say the same words as the table's name. In the
    // password rows this is the only check of the wording.
    if (role == QAccessible::EditableText)
        QCOMPARE(iface->text(QAccessible::Description), name);
    QCOMPARE(bool(iface->state().passwordEdit), password);
    QVERIFY(iface->state().focusable);
    QAccessibleActionInterface *actions = iface->actionInterface();
    // An item without actions may give no action interface. That counts as having no press action,
    // so the field rows pass with a null pointer.
    QCOMPARE(actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()), press);

    // The press action does what a tap does.
    if (control == QLatin1String("registerLink")) {
        // Only the row for this link gets here, and it expects a press action, so the comparison
        // above has already proved that the pointer is set.
        actions->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), QStringLiteral("registerPage"), kSlow);
        QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_window), kSlow);
    }
}

// A notice bar is an alert whose name is its text.
void TestAuthKeys::noticeIsAnAlert()
{
    QQuickItem *button = findOnPage(m_window, QStringLiteral("loginButton"));
    button->forceActiveFocus(Qt::TabFocusReason);
    // Signing in with both fields empty is a quick way to a notice: the backend refuses, and the
    // screen reports it.
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(NoticeQueue::instance()->current(), kSlow);

    // The current notice above is only data; the accessible interface belongs to the item that
    // draws it, so that item is looked up in the window.
    auto *bar = m_window->findChild<QQuickItem *>(QStringLiteral("noticeBar"));
    QVERIFY(bar);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(bar);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::AlertMessage);
    // The name may be set a little after the notice becomes current, so this one is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(iface->text(QAccessible::Name),
                              QStringLiteral(" Giriş başarısız: Kullanıcı adı veya şifre yanlış."), kSlow);
}

// However a form screen comes up, the user-name field has the keyboard: its
// caret shows, and nothing else on the screen looks any different from the
// screen with the focus nowhere.
void TestAuthKeys::screensOpenInTheUserNameField_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("page");
    // With no way given the test does nothing first and looks at the screen as init left it.
    QTest::newRow("sign-in, at start") << "" << "loginPage";
    QTest::newRow("registration, Return on its link") << "link key" << "registerPage";
    QTest::newRow("registration, its link clicked") << "link click" << "registerPage";
    QTest::newRow("sign-in, back from registration") << "back" << "loginPage";
}

// Brings up a screen in the given way, types into the field to prove it has the keyboard, and then
// compares a picture taken with the focus against one without it.
void TestAuthKeys::screensOpenInTheUserNameField()
{
    QFETCH(QString, way);
    QFETCH(QString, page);

    if (way == QLatin1String("link key")) {
        // Opens the screen by keyboard, so that a focus mark carried over to the new screen would
        // show up in the comparison of the pictures.
        focusItem(QStringLiteral("registerLink"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Return);
    } else if (way == QLatin1String("link click")) {
        velnora::testing::clickItem(m_window, focusItem(QStringLiteral("registerLink")));
    } else if (way == QLatin1String("back")) {
        // The way out is set up through the router; only the way back, by a click on the button,
        // is what the row tests.
        openRegistration();
        velnora::testing::clickItem(m_window, findOnPage(m_window, QStringLiteral("backButton")));
    }
    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), page, kSlow);
    QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_window), kSlow);

    QQuickItem *field = focusItem(QStringLiteral("usernameField"));
    QVERIFY(field);
    // The field may get the focus only once the transition is over, so this is waited for, and the
    // caret is checked afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), kSlow);
    QVERIFY(field->property("cursorVisible").toBool());
    // Typing goes into the field.
    for (char c : {'a', 'l', 'i'})
        QTest::keyClick(m_window, c);
    // All three letters must arrive in order, so a focus that comes late or wanders off while
    // typing is noticed.
    QCOMPARE(field->property("text").toString(), QStringLiteral("ali"));
    // One Backspace for each letter, so the field is empty again when the pictures are taken.
    QTest::keyClick(m_window, Qt::Key_Backspace);
    QTest::keyClick(m_window, Qt::Key_Backspace);
    QTest::keyClick(m_window, Qt::Key_Backspace);
    QCOMPARE(field->property("text").toString(), QString());

    // The caret lies inside the input; everything else must look the same
    // with the focus nowhere. A screen just come up may still be finishing
    // a ripple or a fade, so each side is taken once two frames in a row
    // agree.
    const QRect input = field->mapRectToScene(QRectF(0, 0, field->width(), field->height())).toAlignedRect();
    auto differingOutsideInput = [&](const QImage &a, const QImage &b) {
        // A different size gives -1, which can't be mistaken for the 0 that means equal pictures.
        if (a.size() != b.size())
            return -1;
        // The picture is in device pixels and the rectangle in logical ones. At a ratio of 2,
        // picture column 101 is logical column 50, since 50.5 is rounded down.
        const qreal ratio = a.devicePixelRatio();
        int differing = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                if (!input.contains(QPoint(qFloor(x / ratio), qFloor(y / ratio))) && a.pixel(x, y) != b.pixel(x, y))
                    ++differing;
            }
        }
        return differing;
    };
    // Grabs the window again and again until a picture matches the one before it outside the
    // input. At least two grabs are needed, because the first has nothing to be compared with. It
    // gives false when the time runs out, and the last picture stays in the argument.
    auto settledGrab = [&](QImage *image) {
        QImage previous;
        return QTest::qWaitFor(
            [&] {
                // Waits for a drawn frame first; otherwise two grabs of the same frame would agree
                // without showing that the screen is at rest.
                if (!velnora::testing::frameDrawn(m_window))
                    return false;
                *image = m_window->grabWindow();
                const bool same = !previous.isNull() && differingOutsideInput(previous, *image) == 0;
                // Kept even when the two differ, so each grab is compared with its direct
                // neighbour and not with the first one.
                previous = *image;
                return same;
            },
            kSlow);
    };
    QImage focused;
    QVERIFY(settledGrab(&focused));
    QQuickItem *shown = currentPage(m_window);
    // Clears the focus from the active item up to the page. A focus scope remembers its focused
    // child, so without this the call below could hand the focus straight back to the field.
    for (QQuickItem *item = m_window->activeFocusItem(); item && item != shown; item = item->parentItem())
        item->setFocus(false);
    // The page itself takes the focus, and so no control on it has any.
    shown->forceActiveFocus();
    QVERIFY(!field->hasActiveFocus());
    QImage unfocused;
    QVERIFY(settledGrab(&unfocused));
    QCOMPARE(focused.size(), unfocused.size());
    const int differing = differingOutsideInput(focused, unfocused);
    // The caret is left out by the rectangle, so even one differing pixel means that some other
    // part of the screen shows the focus.
    QCOMPARE(differing, 0);
}

// A screen reader's press on a button or link of the form screens does what
// a click does.
void TestAuthKeys::pressActionsDoWhatAClickDoes_data()
{
    QTest::addColumn<bool>("registration");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("page");    // the screen afterwards
    QTest::addColumn<int>("signIns");     // sign-in calls made
    QTest::addColumn<QString>("notice");  // the notice shown, if any

    // The expected results match those of the key rows in keysActivate, so a press by a screen
    // reader and a key must lead to the same end.
    QTest::newRow("Giriş Yap") << false << "loginButton" << "loginPage" << 1
                               << " Giriş başarısız: Kullanıcı adı veya şifre yanlış.";
    QTest::newRow("Kayıt Ol") << false << "registerLink" << "registerPage" << 0 << "";
    QTest::newRow("Hesap Oluştur") << true << "registerButton" << "registerPage" << 0
                                   << "Lütfen tüm alanları doldurun.";
    QTest::newRow("Giriş Yapın") << true << "loginLink" << "loginPage" << 0 << "";
    QTest::newRow("Geri") << true << "backButton" << "loginPage" << 0 << "";
}

void TestAuthKeys::pressActionsDoWhatAClickDoes()
{
    QFETCH(bool, registration);
    QFETCH(QString, control);
    QFETCH(QString, page);
    QFETCH(int, signIns);
    QFETCH(QString, notice);

    if (registration)
        openRegistration();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(focusItem(control));
    // Both are checked before use: an item without accessibility gives no interface, and one
    // without actions may give no action interface.
    QVERIFY(iface && iface->actionInterface());
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

    if (!notice.isEmpty()) {
        // The notice is read before the slower waits for the page, because it is shown only for
        // its duration.
        QTRY_VERIFY_WITH_TIMEOUT(NoticeQueue::instance()->current(), kSlow);
        QCOMPARE(NoticeQueue::instance()->current()->text(), notice);
    }
    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), page, kSlow);
    QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_window), kSlow);
    // Waited for, since the call may be made after the press has returned; the rows that expect 0
    // are met at once.
    QTRY_COMPARE_WITH_TIMEOUT(m_backend->calls(MemoryBackend::Op::SignIn), signIns, kSlow);
}

// A screen reader names the screen that comes up.
void TestAuthKeys::pagesAreNamed_data()
{
    QTest::addColumn<bool>("registration");
    QTest::addColumn<QString>("name");
    QTest::newRow("sign-in") << false << "Giriş";
    QTest::newRow("registration") << true << "Kayıt";
}

void TestAuthKeys::pagesAreNamed()
{
    QFETCH(bool, registration);
    QFETCH(QString, name);

    if (registration)
        openRegistration();
    // Asks the page item itself and not a control on it, because the name of the whole screen is
    // wanted.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(currentPage(m_window));
    QVERIFY(iface);
    // The screen presents itself as a page tab, so its role is checked along with the name read
    // out for it.
    QCOMPARE(iface->role(), QAccessible::PageTab);
    QCOMPARE(iface->text(QAccessible::Name), name);
}

// Takes the place of the usual Qt Test main for this class. The moc file below it is needed
// because the class is declared in this source file.
VELNORA_APP_TEST_MAIN(TestAuthKeys)

#include "tst_auth_keys.moc"
