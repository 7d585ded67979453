/*
 * Drives the sign-in and registration screens of a started app through simulated mouse clicks and
 * key presses, with an in-memory backend behind them. One app, window and backend serve the whole
 * run, so init() brings them back to a signed-out state with an empty notice queue and a new
 * router before a test begins. The tests then act through click(), type() and openRegistration(),
 * and read the outcome from the router, the page items, the notice queue and the backend's call
 * counters. Routing, transitions and notices settle in the event loop, so those results are mostly
 * polled with the QTRY macros, while plain checks mark what must already hold at that moment.
 */
#include "support/app_test_main.h"
#include "notices/notice_queue.h"
#include "providers/app_providers.h"
#include "support/memory_backend.h"
#include "support/quick_items.h"
#include "support/started_app.h"
#include "support/test_support.h"
#include "navigation/router_provider.h"
#include "core/app_palette.h"
#include "core/failure.h"

#include <QDir>
#include <QPromise>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

// Pulls the statically linked QML module into this executable; without a reference to the plugin
// class the linker may drop it, and the pages could not be loaded.
Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;

using namespace velnora::testing;

namespace {

// The notice text starts with a blank, so most comparisons put u' ' in front of this constant.
const QString wrongCredentials = QStringLiteral("Giriş başarısız: Kullanıcı adı veya şifre yanlış.");
const QString mailDomain = QStringLiteral("velnora.test");

}  // namespace

class TestAuthPages : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, init() before each test function and each
    // data row, and cleanupTestCase() once at the end. If init() fails, the test it prepares is
    // not run.
    void initTestCase();
    void init();
    void cleanupTestCase();

    void startsOnSignIn();
    void signInWithEmptyFieldsAsksTheService();
    void wrongPasswordFloatsTheServiceMessage();
    void busyFlagDisablesTheButton();
    void successLandsOnHomeWithoutNotice();
    void enterStartsNothingAndTabMovesOn();
    void registerIsPushedAndPoppedWithTextKept();
    void settledScreenLeavesItsBackgroundToTheWindow();
    void registrationRefusesEmptyFields_data();
    void registrationRefusesEmptyFields();
    void registrationFailureIsFixedWithPrefix();
    void registrationSuccessLandsOnHome();
    void failureAfterTheGuardMovedOnIsNotShown();
    void signInLinkLeavesOnlySignIn();
    void signOutFromHomeLandsOnSignIn();
    void screenshots();

private:
    // These helpers check with QVERIFY and QTRY macros, which return from the helper alone. A
    // failure is recorded, but the calling test carries on with its next line.
    void click(QQuickItem *item);
    void openRegistration();
    void type(const QString &field, const QString &text);
    QString noticeText() const;

    StartedApp m_app;
    MemoryBackend *m_backend = nullptr;
    AppProviders *m_providers = nullptr;
    RouterProvider *m_routers = nullptr;
    QQuickWindow *m_window = nullptr;
};

void TestAuthPages::initTestCase()
{
    // The start-up sets the app's style, locale (en-US) and font.
    m_backend = new MemoryBackend;
    // The account that the sign-in tests rely on: user name "ali", password "secret1".
    m_backend->addAccount(QStringLiteral("ali@") + mailDomain, QStringLiteral("secret1"));
    QVERIFY(m_app.start(m_backend, mailDomain));
    // The providers, routers and window are fetched after start() has succeeded, and these
    // pointers are then used by all tests until cleanupTestCase() stops the app.
    m_providers = m_app.providers();
    m_routers = m_app.routers();
    m_window = m_app.window();
}

void TestAuthPages::init()
{
    if (m_backend->currentAccount()) {
        // Waiting for the sign-out itself is not enough: the router's sign-in state follows
        // separately. The location check below does not wait, so both must be done before the new
        // router is made.
        QVERIFY(velnora::testing::waitFor(m_providers->authServiceProvider()->signOut()));
        QTRY_VERIFY_WITH_TIMEOUT(!m_routers->router()->signInState().isSignedIn(), kSlow);
    }
    // The queue is shared by the whole process. A notice left by the previous test would at once
    // satisfy a wait on current().
    NoticeQueue::instance()->clear();
    // Comes after the sign-out, so that the call counts a test compares start from zero.
    m_backend->resetCounters();
    // A fresh router at the sign-in screen.
    m_routers->watch(m_providers);
    QCOMPARE(m_routers->router()->location(), QStringLiteral("/login"));
    // The router's location changes first, the page shown follows, and the transition ends last;
    // hence one immediate check and two waits.
    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), QStringLiteral("loginPage"), kSlow);
    QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_window), kSlow);
    // The fresh screen laid out before the first press.
    QVERIFY(velnora::testing::frameDrawn(m_window));
}

void TestAuthPages::cleanupTestCase()
{
    m_app.stop();
}

// Clicks at the item's centre in window coordinates, so the press takes the normal delivery path
// and a disabled or covered item reacts as it would for a user. An item of 100 by 40 whose corner
// is at (20, 300) is pressed at (70, 320).
void TestAuthPages::click(QQuickItem *item)
{
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
}

// Taps the words "Kayıt Ol" and waits for the registration screen to settle.
void TestAuthPages::openRegistration()
{
    click(findItem(findOnPage(m_window, QStringLiteral("registerLink")), QStringLiteral("linkText")));
    // The new page is already the current one while it is still moving in, so its name alone does
    // not mean that its fields have reached their final place for a click.
    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), QStringLiteral("registerPage"), kSlow);
    QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_window), kSlow);
}

// Enters text as a user would: a click gives the field focus, its content is selected and deleted,
// and the characters follow one key press at a time.
void TestAuthPages::type(const QString &field, const QString &text)
{
    QQuickItem *item = findOnPage(m_window, field);
    QVERIFY(item);
    click(item);
    // Replace whatever is there.
    QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_window, Qt::Key_Delete);
    // toLatin1() yields 0 for a character outside Latin-1, so this helper suits only Latin-1 texts
    // such as the ASCII ones used here.
    for (const QChar c : text)
        QTest::keyClick(m_window, c.toLatin1());
    // Also proves that the field keeps leading and trailing blanks as typed, so trimming has to
    // happen later, when the form is sent.
    QCOMPARE(item->property("text").toString(), text);
}

// Gives an empty string when no notice is showing, so that it can be polled by QTRY_COMPARE
// without a null check.
QString TestAuthPages::noticeText() const
{
    Notice *notice = NoticeQueue::instance()->current();
    return notice ? notice->text() : QString();
}

void TestAuthPages::startsOnSignIn()
{
    QCOMPARE(m_routers->router()->location(), QStringLiteral("/login"));
    QQuickItem *hint = findItem(findOnPage(m_window, QStringLiteral("usernameField")), QStringLiteral("hint"));
    QVERIFY(hint && hint->isVisible());
}

void TestAuthPages::signInWithEmptyFieldsAsksTheService()
{
    click(findOnPage(m_window, QStringLiteral("loginButton")));
    // Waiting for the notice first means the service has answered by the time the calls are
    // counted.
    QTRY_COMPARE_WITH_TIMEOUT(noticeText(), u' ' + wrongCredentials, kSlow);
    // Nothing refused the empty texts before the account service.
    QCOMPARE(m_backend->calls(MemoryBackend::Op::SignIn), 1);
}

void TestAuthPages::wrongPasswordFloatsTheServiceMessage()
{
    type(QStringLiteral("usernameField"), QStringLiteral("ali"));
    type(QStringLiteral("passwordField"), QStringLiteral("wrong"));
    // The password is drawn as one dot per character.
    QQuickItem *passwordInput =
        findOnPage(m_window, QStringLiteral("passwordField"))->property("input").value<QQuickItem *>();
    // "wrong" has five letters, so five bullets (U+2022) are expected.
    QCOMPARE(passwordInput->property("displayText").toString(), QString(5, QChar(0x2022)));

    click(findOnPage(m_window, QStringLiteral("loginButton")));

    QTRY_VERIFY_WITH_TIMEOUT(NoticeQueue::instance()->current(), kSlow);
    Notice *notice = NoticeQueue::instance()->current();
    QCOMPARE(notice->text(), QStringLiteral(" Giriş başarısız: Kullanıcı adı veya şifre yanlış."));
    QVERIFY(notice->floating());
    QCOMPARE(notice->kind(), Notice::Error);
    QCOMPARE(notice->duration(), 4000);
    QVERIFY(notice->actionLabel().isEmpty());

    // Drawn by the app's host, in brand red.
    QQuickItem *bar = findItem(m_window, QStringLiteral("noticeBar"));
    QVERIFY(bar);
    // The bar fades in, so full opacity is awaited before its look is checked.
    QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible() && bar->opacity() == 1.0, kSlow);
    // rgba() packs the colour as alpha, red, green, blue: FF, A9, 04, 32 is an opaque red of 169,
    // 4, 50.
    QCOMPARE(bar->property("color").value<QColor>().rgba(), 0xFFA90432u);
    QCOMPARE(findItem(bar, QStringLiteral("noticeText"))->property("text").toString(), notice->text());
    QVERIFY(bar->x() > 0);  // floating: kept off the edges

    // The typed text stays and the button works again.
    QCOMPARE(findOnPage(m_window, QStringLiteral("usernameField"))->property("text").toString(), QStringLiteral("ali"));
    QVERIFY(findOnPage(m_window, QStringLiteral("loginButton"))->isEnabled());
    QCOMPARE(currentPageName(m_window), QStringLiteral("loginPage"));
}

void TestAuthPages::busyFlagDisablesTheButton()
{
    // Holds the sign-in unanswered until release(), which keeps the busy state in place for as
    // long as the checks below need it.
    m_backend->stall(MemoryBackend::Op::SignIn);
    type(QStringLiteral("usernameField"), QStringLiteral("ali"));
    QQuickItem *button = findOnPage(m_window, QStringLiteral("loginButton"));
    click(button);
    // Checked without waiting: the button must be disabled while the click is still being handled,
    // or a quick second press could start another sign-in.
    QVERIFY(!button->isEnabled());
    QVERIFY(findItem(button, QStringLiteral("busyRing"))->isVisible());

    // A second press does nothing; the fields stay editable.
    click(button);
    QCOMPARE(m_backend->calls(MemoryBackend::Op::SignIn), 1);
    // The pending request was sent with an empty password, so typing the right one now must not
    // rescue it.
    type(QStringLiteral("passwordField"), QStringLiteral("secret1"));

    m_backend->release(MemoryBackend::Op::SignIn);
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), kSlow);
    QVERIFY(!findItem(button, QStringLiteral("busyRing"))->isVisible());
    // No wait here either: once the button is enabled again, the notice has to be in the queue
    // already.
    QCOMPARE(noticeText(), u' ' + wrongCredentials);

    // What was typed while busy is what the next press sends.
    click(button);
    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), QStringLiteral("homePage"), kSlow);
}

void TestAuthPages::successLandsOnHomeWithoutNotice()
{
    // Blanks around either text are dropped; the account is "ali", "secret1".
    type(QStringLiteral("usernameField"), QStringLiteral("  ali "));
    type(QStringLiteral("passwordField"), QStringLiteral(" secret1  "));
    // A QPointer turns null when the page is destroyed, which lets the test wait for that moment;
    // a raw pointer would just dangle.
    QPointer<QQuickItem> login = currentPage(m_window);
    click(findOnPage(m_window, QStringLiteral("loginButton")));
    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), QStringLiteral("homePage"), kSlow);
    QCOMPARE(m_routers->router()->location(), QStringLiteral("/home"));
    // Once the sign-in screen is gone, nothing of it can show a notice.
    QTRY_VERIFY_WITH_TIMEOUT(!login, kSlow);
    QCOMPARE(NoticeQueue::instance()->current(), nullptr);
    QCOMPARE(currentPage(m_window)->property("brandRed").value<QColor>().rgba(), 0xFFA90432u);
    QCOMPARE(currentPage(m_window)->property("inkBlack").value<QColor>().rgba(), 0xFF1A1A1Au);
}

void TestAuthPages::enterStartsNothingAndTabMovesOn()
{
    type(QStringLiteral("usernameField"), QStringLiteral("ali"));
    // Key_Return is the main key and Key_Enter the one on the keypad; both are tried in the user
    // name field, and Return again in the password field.
    QTest::keyClick(m_window, Qt::Key_Return);
    QTest::keyClick(m_window, Qt::Key_Enter);
    QTest::keyClick(m_window, Qt::Key_Tab);
    QQuickItem *passwordInput =
        findOnPage(m_window, QStringLiteral("passwordField"))->property("input").value<QQuickItem *>();
    QVERIFY(passwordInput->hasActiveFocus());
    QTest::keyClick(m_window, Qt::Key_Return);
    // Nothing to wait for: a sign-in would start on a later turn of the
    // event loop at the earliest, and a slow machine only lets fewer turns
    // pass.
    QTest::qWait(50);
    QCOMPARE(m_backend->calls(MemoryBackend::Op::SignIn), 0);
}

void TestAuthPages::registerIsPushedAndPoppedWithTextKept()
{
    type(QStringLiteral("usernameField"), QStringLiteral("ali"));
    openRegistration();
    // The locations run from the bottom of the stack to the top. The sign-in screen stays
    // underneath, which is why its text is still there after going back.
    QCOMPARE(m_routers->router()->locations(), (QStringList{"/login", "/register"}));

    click(findOnPage(m_window, QStringLiteral("backButton")));
    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), QStringLiteral("loginPage"), kSlow);
    QCOMPARE(m_routers->router()->locations(), QStringList{"/login"});
    QCOMPARE(findOnPage(m_window, QStringLiteral("usernameField"))->property("text").toString(), QStringLiteral("ali"));
}

void TestAuthPages::settledScreenLeavesItsBackgroundToTheWindow()
{
    // The window clears to the account screens' background as shown; a
    // settled screen does not draw it again.
    QCOMPARE(m_window->color(), AppPalette::accountBackdrop());
    QQuickItem *login = currentPage(m_window);
    QQuickItem *loginBackground = findItem(login, QStringLiteral("backdropBackground"));
    QVERIFY(loginBackground);
    QVERIFY(!loginBackground->isVisible());

    // While the registration screen moves in over it, both draw their own:
    // neither may show what is behind it.
    click(findItem(findOnPage(m_window, QStringLiteral("registerLink")), QStringLiteral("linkText")));
    QCOMPARE(currentPageName(m_window), QStringLiteral("registerPage"));
    QQuickItem *registerBackground = findItem(currentPage(m_window), QStringLiteral("backdropBackground"));
    QVERIFY(registerBackground);
    QVERIFY(!stackSettled(m_window));
    QVERIFY(registerBackground->isVisible());
    // The sign-in screen's background was hidden a moment ago and must come back as soon as the
    // transition starts.
    QVERIFY(loginBackground->isVisible());

    QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_window), kSlow);
    QTRY_VERIFY_WITH_TIMEOUT(!registerBackground->isVisible(), kSlow);
}

// Covers the three ways of leaving something empty. Each row gets its own init() and so a new,
// blank form.
void TestAuthPages::registrationRefusesEmptyFields_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::newRow("no user name") << "" << "pw";
    QTest::newRow("no password") << "ali" << "";
    QTest::newRow("both empty") << "" << "";
}

void TestAuthPages::registrationRefusesEmptyFields()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    openRegistration();
    if (!username.isEmpty())
        type(QStringLiteral("usernameField"), username);
    if (!password.isEmpty())
        type(QStringLiteral("passwordField"), password);

    QQuickItem *button = findOnPage(m_window, QStringLiteral("registerButton"));
    click(button);
    // The refusal happens within the click: the button never stays busy and the backend is not
    // called, unlike on the sign-in screen, where empty texts do reach the service.
    QVERIFY(button->isEnabled());
    QVERIFY(!findItem(button, QStringLiteral("busyRing"))->isVisible());
    QCOMPARE(m_backend->calls(MemoryBackend::Op::CreateUser), 0);
    QTRY_VERIFY_WITH_TIMEOUT(NoticeQueue::instance()->current(), kSlow);
    QCOMPARE(noticeText(), QStringLiteral("Lütfen tüm alanları doldurun."));
    QVERIFY(NoticeQueue::instance()->current()->floating());
    QCOMPARE(NoticeQueue::instance()->current()->kind(), Notice::Error);
    QQuickItem *bar = findItem(m_window, QStringLiteral("noticeBar"));
    QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible() && bar->opacity() == 1.0, kSlow);
    QCOMPARE(bar->property("color").value<QColor>().rgba(), 0xFFA90432u);
}

void TestAuthPages::registrationFailureIsFixedWithPrefix()
{
    openRegistration();
    // Blanks pass the emptiness check and are trimmed away afterwards: the
    // address is then "@velnora.test", which the account service refuses.
    type(QStringLiteral("usernameField"), QStringLiteral("   "));
    type(QStringLiteral("passwordField"), QStringLiteral(" p w 1234 "));
    click(findOnPage(m_window, QStringLiteral("registerButton")));
    QCOMPARE(m_backend->calls(MemoryBackend::Op::CreateUser), 1);

    QTRY_VERIFY_WITH_TIMEOUT(NoticeQueue::instance()->current(), kSlow);
    Notice *notice = NoticeQueue::instance()->current();
    // Two blanks follow "Hata:": one belongs to the prefix, the other is left where "Exception:"
    // was cut out of the service's message.
    QCOMPARE(notice->text(), QStringLiteral("Hata:  Kayıt oluşturulamadı: INVALID_EMAIL"));
    QVERIFY(!notice->floating());
    QCOMPARE(notice->kind(), Notice::Error);

    QQuickItem *bar = findItem(m_window, QStringLiteral("noticeBar"));
    QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible() && bar->opacity() == 1.0, kSlow);
    QCOMPARE(bar->property("color").value<QColor>().rgba(), 0xFFA90432u);
    // A notice that does not float fills the window's width and ends at its bottom edge; the
    // floating one is inset from the left.
    QCOMPARE(bar->x(), 0.0);
    QCOMPARE(bar->width(), qreal(m_window->width()));
    QTRY_COMPARE_WITH_TIMEOUT(bar->y() + bar->height(), qreal(m_window->height()), kSlow);
    QVERIFY(findOnPage(m_window, QStringLiteral("registerButton"))->isEnabled());
    QCOMPARE(findOnPage(m_window, QStringLiteral("passwordField"))->property("text").toString(),
             QStringLiteral(" p w 1234 "));

    // Every "Exception:" goes: a service failure inside the service's own
    // message leaves two blanks in two places.
    m_backend->failNext(MemoryBackend::Op::CreateUser, Failure::service(QStringLiteral("boom")));
    // Removes the first failure's notice, so the wait below can only be met by the new one. The
    // user name is valid this time, which leaves the injected "boom" as the cause.
    NoticeQueue::instance()->clear();
    type(QStringLiteral("usernameField"), QStringLiteral("veli"));
    click(findOnPage(m_window, QStringLiteral("registerButton")));
    QTRY_COMPARE_WITH_TIMEOUT(noticeText(), QStringLiteral("Hata:  Kayıt oluşturulamadı:  boom"), kSlow);
}

void TestAuthPages::registrationSuccessLandsOnHome()
{
    openRegistration();
    type(QStringLiteral("usernameField"), QStringLiteral(" ayse "));
    type(QStringLiteral("passwordField"), QStringLiteral("secret1"));
    QPointer<QQuickItem> registration = currentPage(m_window);
    click(findOnPage(m_window, QStringLiteral("registerButton")));
    QTRY_VERIFY_WITH_TIMEOUT(m_backend->hasAccount(QStringLiteral("ayse@") + mailDomain), kSlow);
    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), QStringLiteral("homePage"), kSlow);
    // Just one location remains: success replaces the sign-in and registration entries, so there
    // is no way back to the forms.
    QCOMPARE(m_routers->router()->locations(), QStringList{"/home"});
    // Once the registration screen is gone, nothing of it can show a notice.
    QTRY_VERIFY_WITH_TIMEOUT(!registration, kSlow);
    QCOMPARE(NoticeQueue::instance()->current(), nullptr);
}

void TestAuthPages::failureAfterTheGuardMovedOnIsNotShown()
{
    // The account is made (and signed in) but writing its profile fails: the
    // guard has already shown home, so the failure is not shown.
    m_backend->failNext(MemoryBackend::Op::SetDocument,
                        Failure::backend(errc::Unavailable, QStringLiteral("down")));
    openRegistration();
    type(QStringLiteral("usernameField"), QStringLiteral("fatma"));
    type(QStringLiteral("passwordField"), QStringLiteral("secret1"));
    QPointer<QQuickItem> registration = currentPage(m_window);
    click(findOnPage(m_window, QStringLiteral("registerButton")));
    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), QStringLiteral("homePage"), kSlow);
    // Home can appear before the profile write is attempted, so that call is awaited on its own;
    // otherwise the test could end without the failure having happened.
    QTRY_COMPARE_WITH_TIMEOUT(m_backend->calls(MemoryBackend::Op::SetDocument), 1, kSlow);
    // Once the registration screen is gone, the failure can reach nothing
    // that would show it.
    QTRY_VERIFY_WITH_TIMEOUT(!registration, kSlow);
    QCOMPARE(NoticeQueue::instance()->current(), nullptr);
    // Confirms that the injected failure did hit the profile: the account is signed in but has no
    // document under its uid.
    QVERIFY(!m_backend->document(QStringLiteral("users/") + m_backend->currentAccount()->uid));
}

void TestAuthPages::signInLinkLeavesOnlySignIn()
{
    openRegistration();
    click(findItem(findOnPage(m_window, QStringLiteral("loginLink")), QStringLiteral("linkText")));
    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), QStringLiteral("loginPage"), kSlow);
    // The router drops the old entry at once, while the visible stack may hold the leaving page
    // until its transition ends, so only the second depth is polled.
    QCOMPARE(m_routers->router()->depth(), 1);
    QQuickItem *stack = navigationStack(m_window);
    QTRY_COMPARE_WITH_TIMEOUT(stack->property("depth").toInt(), 1, kSlow);
}

void TestAuthPages::signOutFromHomeLandsOnSignIn()
{
    // Signs in through the service instead of the form, so the move to home comes from the router
    // reacting to the sign-in state.
    QVERIFY(velnora::testing::waitFor(
        m_providers->authServiceProvider()->signIn(QStringLiteral("ali"), QStringLiteral("secret1"))));
    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), QStringLiteral("homePage"), kSlow);
    // A second page on top makes the depth 2, so signing out has to clear the whole stack and not
    // just swap the top page.
    m_routers->router()->pushPage(QStringLiteral("pages/home/HomePage.qml"));
    QQuickItem *stack = navigationStack(m_window);
    QTRY_COMPARE_WITH_TIMEOUT(stack->property("depth").toInt(), 2, kSlow);
    QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_window), kSlow);
    click(findOnPage(m_window, QStringLiteral("signOutButton")));
    QTRY_COMPARE_WITH_TIMEOUT(currentPageName(m_window), QStringLiteral("loginPage"), kSlow);
    QCOMPARE(stack->property("depth").toInt(), 1);
}

// Skipped unless the environment variable names a folder, which is created if needed. The stalled
// sign-in holds the busy state still long enough to be captured.
void TestAuthPages::screenshots()
{
    const QString dir = qEnvironmentVariable("VELNORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("set VELNORA_SCREENSHOT_DIR to write the screenshots");
    QDir().mkpath(dir);
    // The bar of an earlier test has faded out.
    QQuickItem *bar = findItem(m_window, QStringLiteral("noticeBar"));
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isVisible(), kSlow);
    QVERIFY(m_window->grabWindow().save(dir + QStringLiteral("/login.png")));

    // Busy, then the failure notice.
    m_backend->stall(MemoryBackend::Op::SignIn);
    type(QStringLiteral("usernameField"), QStringLiteral("ali"));
    type(QStringLiteral("passwordField"), QStringLiteral("wrong"));
    QQuickItem *button = findOnPage(m_window, QStringLiteral("loginButton"));
    click(button);
    QTRY_VERIFY_WITH_TIMEOUT(!button->isEnabled() && findItem(button, QStringLiteral("busyRing"))->isVisible(), kSlow);
    QVERIFY(m_window->grabWindow().save(dir + QStringLiteral("/login-busy.png")));
    m_backend->release(MemoryBackend::Op::SignIn);
    QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible() && bar->opacity() == 1.0, kSlow);
    QVERIFY(m_window->grabWindow().save(dir + QStringLiteral("/login-notice.png")));
    NoticeQueue::instance()->clear();

    openRegistration();
    // openRegistration() has already waited for the stack; the added condition is the bar, which
    // needs time to fade after clear() and would otherwise be in the picture.
    QTRY_VERIFY_WITH_TIMEOUT(stackSettled(m_window) && !bar->isVisible(), kSlow);
    QVERIFY(m_window->grabWindow().save(dir + QStringLiteral("/register.png")));
}

// The Q_OBJECT class is declared in a .cpp file, so its generated moc code has to be included
// below, after the class definition; without it the program does not link.
VELNORA_APP_TEST_MAIN(TestAuthPages)
#include "tst_auth_pages.moc"
