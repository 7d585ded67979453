#include "notices/notice_queue.h"
#include "app/app_startup.h"
#include "providers/app_providers.h"
#include "support/memory_backend.h"
#include "support/test_support.h"
#include "navigation/router_provider.h"
#include "core/failure.h"

#include <QDir>
#include <QFont>
#include <QPromise>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;

using velnora::testing::MemoryBackend;

namespace {

const QString wrongCredentials = QStringLiteral("Giriş başarısız: Kullanıcı adı veya şifre yanlış.");
const QString mailDomain = QStringLiteral("velnora.test");

}  // namespace

class TestAuthPages : public QObject {
    Q_OBJECT

private slots:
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
    void registrationRefusesEmptyFields_data();
    void registrationRefusesEmptyFields();
    void registrationFailureIsFixedWithPrefix();
    void registrationSuccessLandsOnHome();
    void failureAfterTheGuardMovedOnIsNotShown();
    void signInLinkLeavesOnlySignIn();
    void signOutFromHomeLandsOnSignIn();
    void screenshots();

private:
    QQuickItem *find(const QString &name, QQuickItem *root = nullptr) const;
    QQuickItem *currentPage() const;
    QString currentPageName() const;
    void click(QQuickItem *item);
    void openRegistration();
    void type(const QString &field, const QString &text);
    QString noticeText() const;

    MemoryBackend *m_backend = nullptr;
    AppProviders *m_providers = nullptr;
    RouterProvider *m_routers = nullptr;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

void TestAuthPages::initTestCase()
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QGuiApplication::setFont(QFont(QStringList{QStringLiteral("Roboto"), QStringLiteral("DejaVu Sans")}));

    m_backend = new MemoryBackend(this);
    QVERIFY(velnora::testing::waitFor(m_backend->initialize()));
    m_backend->addAccount(QStringLiteral("ali@") + mailDomain, QStringLiteral("secret1"));
    m_providers = new AppProviders(m_backend, mailDomain, this);
    m_routers = new RouterProvider(this);
    m_routers->watch(m_providers);
    RouterProvider::setInstance(m_routers);

    m_engine = std::make_unique<QQmlApplicationEngine>();
    AppStartup::prepareEngine(m_engine.get());
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Velnora/app/MyApp.qml")));
    QCOMPARE(m_engine->rootObjects().size(), 1);
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestAuthPages::init()
{
    if (m_backend->currentAccount()) {
        QVERIFY(velnora::testing::waitFor(m_providers->authServiceProvider()->signOut()));
        QTRY_VERIFY(!m_routers->router()->signInState().isSignedIn());
    }
    NoticeQueue::instance()->clear();
    m_backend->resetCounters();
    // A fresh router at the sign-in screen.
    m_routers->watch(m_providers);
    QCOMPARE(m_routers->router()->location(), QStringLiteral("/login"));
    QTRY_COMPARE(currentPageName(), QStringLiteral("loginPage"));
    auto *stack = m_window->findChild<QQuickItem *>(QStringLiteral("navigationStack"));
    QTRY_VERIFY(!stack->property("busy").toBool());
}

void TestAuthPages::cleanupTestCase()
{
    m_engine.reset();
}

QQuickItem *TestAuthPages::find(const QString &name, QQuickItem *root) const
{
    if (!root)
        root = currentPage();
    if (!root)
        return nullptr;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = find(name, child))
            return found;
    }
    return nullptr;
}

QQuickItem *TestAuthPages::currentPage() const
{
    auto *stack = m_window->findChild<QQuickItem *>(QStringLiteral("navigationStack"));
    return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
}

QString TestAuthPages::currentPageName() const
{
    QQuickItem *page = currentPage();
    return page ? page->objectName() : QString();
}

void TestAuthPages::click(QQuickItem *item)
{
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
}

// Taps the words "Kayıt Ol" and waits for the registration screen to settle.
void TestAuthPages::openRegistration()
{
    click(find(QStringLiteral("linkText"), find(QStringLiteral("registerLink"))));
    QTRY_COMPARE(currentPageName(), QStringLiteral("registerPage"));
    auto *stack = m_window->findChild<QQuickItem *>(QStringLiteral("navigationStack"));
    QTRY_VERIFY(!stack->property("busy").toBool());
}

void TestAuthPages::type(const QString &field, const QString &text)
{
    QQuickItem *item = find(field);
    QVERIFY(item);
    click(item);
    // Replace whatever is there.
    QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_window, Qt::Key_Delete);
    for (const QChar c : text)
        QTest::keyClick(m_window, c.toLatin1());
    QCOMPARE(item->property("text").toString(), text);
}

QString TestAuthPages::noticeText() const
{
    Notice *notice = NoticeQueue::instance()->current();
    return notice ? notice->text() : QString();
}

void TestAuthPages::startsOnSignIn()
{
    QCOMPARE(m_routers->router()->location(), QStringLiteral("/login"));
    QQuickItem *hint = find(QStringLiteral("hint"), find(QStringLiteral("usernameField")));
    QVERIFY(hint && hint->isVisible());
}

void TestAuthPages::signInWithEmptyFieldsAsksTheService()
{
    click(find(QStringLiteral("loginButton")));
    QTRY_COMPARE(noticeText(), u' ' + wrongCredentials);
    // Nothing refused the empty texts before the account service.
    QCOMPARE(m_backend->calls(MemoryBackend::Op::SignIn), 1);
}

void TestAuthPages::wrongPasswordFloatsTheServiceMessage()
{
    type(QStringLiteral("usernameField"), QStringLiteral("ali"));
    type(QStringLiteral("passwordField"), QStringLiteral("wrong"));
    // The password is drawn as one dot per character.
    QQuickItem *passwordInput = find(QStringLiteral("passwordField"))->property("input").value<QQuickItem *>();
    QCOMPARE(passwordInput->property("displayText").toString(), QString(5, QChar(0x2022)));

    click(find(QStringLiteral("loginButton")));

    QTRY_VERIFY(NoticeQueue::instance()->current());
    Notice *notice = NoticeQueue::instance()->current();
    QCOMPARE(notice->text(), QStringLiteral(" Giriş başarısız: Kullanıcı adı veya şifre yanlış."));
    QVERIFY(notice->floating());
    QCOMPARE(notice->kind(), Notice::Error);
    QCOMPARE(notice->duration(), 4000);
    QVERIFY(notice->actionLabel().isEmpty());

    // Drawn by the app's host, in brand red.
    QQuickItem *bar = find(QStringLiteral("noticeBar"), m_window->contentItem());
    QVERIFY(bar);
    QTRY_VERIFY(bar->isVisible() && bar->opacity() == 1.0);
    QCOMPARE(bar->property("color").value<QColor>().rgba(), 0xFFA90432u);
    QCOMPARE(find(QStringLiteral("noticeText"), bar)->property("text").toString(), notice->text());
    QVERIFY(bar->x() > 0);  // floating: kept off the edges

    // The typed text stays and the button works again.
    QCOMPARE(find(QStringLiteral("usernameField"))->property("text").toString(), QStringLiteral("ali"));
    QVERIFY(find(QStringLiteral("loginButton"))->isEnabled());
    QCOMPARE(currentPageName(), QStringLiteral("loginPage"));
}

void TestAuthPages::busyFlagDisablesTheButton()
{
    m_backend->stall(MemoryBackend::Op::SignIn);
    type(QStringLiteral("usernameField"), QStringLiteral("ali"));
    QQuickItem *button = find(QStringLiteral("loginButton"));
    click(button);
    QVERIFY(!button->isEnabled());
    QVERIFY(find(QStringLiteral("busyRing"), button)->isVisible());

    // A second press does nothing; the fields stay editable.
    click(button);
    QCOMPARE(m_backend->calls(MemoryBackend::Op::SignIn), 1);
    type(QStringLiteral("passwordField"), QStringLiteral("secret1"));

    m_backend->release(MemoryBackend::Op::SignIn);
    QTRY_VERIFY(button->isEnabled());
    QVERIFY(!find(QStringLiteral("busyRing"), button)->isVisible());
    QCOMPARE(noticeText(), u' ' + wrongCredentials);

    // What was typed while busy is what the next press sends.
    click(button);
    QTRY_COMPARE(currentPageName(), QStringLiteral("homePage"));
}

void TestAuthPages::successLandsOnHomeWithoutNotice()
{
    // Blanks around either text are dropped; the account is "ali", "secret1".
    type(QStringLiteral("usernameField"), QStringLiteral("  ali "));
    type(QStringLiteral("passwordField"), QStringLiteral(" secret1  "));
    click(find(QStringLiteral("loginButton")));
    QTRY_COMPARE(currentPageName(), QStringLiteral("homePage"));
    QCOMPARE(m_routers->router()->location(), QStringLiteral("/home"));
    QTest::qWait(100);
    QCOMPARE(NoticeQueue::instance()->current(), nullptr);
    QCOMPARE(currentPage()->property("brandRed").value<QColor>().rgba(), 0xFFA90432u);
    QCOMPARE(currentPage()->property("inkBlack").value<QColor>().rgba(), 0xFF1A1A1Au);
}

void TestAuthPages::enterStartsNothingAndTabMovesOn()
{
    type(QStringLiteral("usernameField"), QStringLiteral("ali"));
    QTest::keyClick(m_window, Qt::Key_Return);
    QTest::keyClick(m_window, Qt::Key_Enter);
    QTest::keyClick(m_window, Qt::Key_Tab);
    QQuickItem *passwordInput = find(QStringLiteral("passwordField"))->property("input").value<QQuickItem *>();
    QVERIFY(passwordInput->hasActiveFocus());
    QTest::keyClick(m_window, Qt::Key_Return);
    QTest::qWait(50);
    QCOMPARE(m_backend->calls(MemoryBackend::Op::SignIn), 0);
}

void TestAuthPages::registerIsPushedAndPoppedWithTextKept()
{
    type(QStringLiteral("usernameField"), QStringLiteral("ali"));
    openRegistration();
    QCOMPARE(m_routers->router()->locations(), (QStringList{"/login", "/register"}));

    click(find(QStringLiteral("backButton")));
    QTRY_COMPARE(currentPageName(), QStringLiteral("loginPage"));
    QCOMPARE(m_routers->router()->locations(), QStringList{"/login"});
    QCOMPARE(find(QStringLiteral("usernameField"))->property("text").toString(), QStringLiteral("ali"));
}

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

    QQuickItem *button = find(QStringLiteral("registerButton"));
    click(button);
    QVERIFY(button->isEnabled());
    QVERIFY(!find(QStringLiteral("busyRing"), button)->isVisible());
    QCOMPARE(m_backend->calls(MemoryBackend::Op::CreateUser), 0);
    QTRY_VERIFY(NoticeQueue::instance()->current());
    QCOMPARE(noticeText(), QStringLiteral("Lütfen tüm alanları doldurun."));
    QVERIFY(NoticeQueue::instance()->current()->floating());
    QCOMPARE(NoticeQueue::instance()->current()->kind(), Notice::Error);
    QQuickItem *bar = find(QStringLiteral("noticeBar"), m_window->contentItem());
    QTRY_VERIFY(bar->isVisible() && bar->opacity() == 1.0);
    QCOMPARE(bar->property("color").value<QColor>().rgba(), 0xFFA90432u);
}

void TestAuthPages::registrationFailureIsFixedWithPrefix()
{
    openRegistration();
    // Blanks pass the emptiness check and are trimmed away afterwards: the
    // address is then "@velnora.test", which the account service refuses.
    type(QStringLiteral("usernameField"), QStringLiteral("   "));
    type(QStringLiteral("passwordField"), QStringLiteral(" p w 1234 "));
    click(find(QStringLiteral("registerButton")));
    QCOMPARE(m_backend->calls(MemoryBackend::Op::CreateUser), 1);

    QTRY_VERIFY(NoticeQueue::instance()->current());
    Notice *notice = NoticeQueue::instance()->current();
    QCOMPARE(notice->text(), QStringLiteral("Hata:  Kayıt oluşturulamadı: INVALID_EMAIL"));
    QVERIFY(!notice->floating());
    QCOMPARE(notice->kind(), Notice::Error);

    QQuickItem *bar = find(QStringLiteral("noticeBar"), m_window->contentItem());
    QTRY_VERIFY(bar->isVisible() && bar->opacity() == 1.0);
    QCOMPARE(bar->property("color").value<QColor>().rgba(), 0xFFA90432u);
    QCOMPARE(bar->x(), 0.0);
    QCOMPARE(bar->width(), qreal(m_window->width()));
    QTRY_COMPARE(bar->y() + bar->height(), qreal(m_window->height()));
    QVERIFY(find(QStringLiteral("registerButton"))->isEnabled());
    QCOMPARE(find(QStringLiteral("passwordField"))->property("text").toString(), QStringLiteral(" p w 1234 "));

    // Every "Exception:" goes: a service failure inside the service's own
    // message leaves two blanks in two places.
    m_backend->failNext(MemoryBackend::Op::CreateUser, Failure::service(QStringLiteral("boom")));
    NoticeQueue::instance()->clear();
    type(QStringLiteral("usernameField"), QStringLiteral("veli"));
    click(find(QStringLiteral("registerButton")));
    QTRY_COMPARE(noticeText(), QStringLiteral("Hata:  Kayıt oluşturulamadı:  boom"));
}

void TestAuthPages::registrationSuccessLandsOnHome()
{
    openRegistration();
    type(QStringLiteral("usernameField"), QStringLiteral(" ayse "));
    type(QStringLiteral("passwordField"), QStringLiteral("secret1"));
    click(find(QStringLiteral("registerButton")));
    QTRY_VERIFY(m_backend->hasAccount(QStringLiteral("ayse@") + mailDomain));
    QTRY_COMPARE(currentPageName(), QStringLiteral("homePage"));
    QCOMPARE(m_routers->router()->locations(), QStringList{"/home"});
    QTest::qWait(100);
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
    click(find(QStringLiteral("registerButton")));
    QTRY_COMPARE(currentPageName(), QStringLiteral("homePage"));
    QTRY_COMPARE(m_backend->calls(MemoryBackend::Op::SetDocument), 1);
    QTest::qWait(200);
    QCOMPARE(NoticeQueue::instance()->current(), nullptr);
    QVERIFY(!m_backend->document(QStringLiteral("users/") + m_backend->currentAccount()->uid));
}

void TestAuthPages::signInLinkLeavesOnlySignIn()
{
    openRegistration();
    click(find(QStringLiteral("linkText"), find(QStringLiteral("loginLink"))));
    QTRY_COMPARE(currentPageName(), QStringLiteral("loginPage"));
    QCOMPARE(m_routers->router()->depth(), 1);
    auto *stack = m_window->findChild<QQuickItem *>(QStringLiteral("navigationStack"));
    QTRY_COMPARE(stack->property("depth").toInt(), 1);
}

void TestAuthPages::signOutFromHomeLandsOnSignIn()
{
    QVERIFY(velnora::testing::waitFor(
        m_providers->authServiceProvider()->signIn(QStringLiteral("ali"), QStringLiteral("secret1"))));
    QTRY_COMPARE(currentPageName(), QStringLiteral("homePage"));
    m_routers->router()->pushPage(QStringLiteral("pages/home/HomePage.qml"));
    auto *stack = m_window->findChild<QQuickItem *>(QStringLiteral("navigationStack"));
    QTRY_COMPARE(stack->property("depth").toInt(), 2);
    QTRY_VERIFY(!stack->property("busy").toBool());
    click(find(QStringLiteral("signOutButton")));
    QTRY_COMPARE(currentPageName(), QStringLiteral("loginPage"));
    QCOMPARE(stack->property("depth").toInt(), 1);
}

void TestAuthPages::screenshots()
{
    const QString dir = qEnvironmentVariable("VELNORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("set VELNORA_SCREENSHOT_DIR to write the screenshots");
    QDir().mkpath(dir);
    QTest::qWait(300);
    QVERIFY(m_window->grabWindow().save(dir + QStringLiteral("/login.png")));

    // Busy, then the failure notice.
    m_backend->stall(MemoryBackend::Op::SignIn);
    type(QStringLiteral("usernameField"), QStringLiteral("ali"));
    type(QStringLiteral("passwordField"), QStringLiteral("wrong"));
    click(find(QStringLiteral("loginButton")));
    QTest::qWait(300);
    QVERIFY(m_window->grabWindow().save(dir + QStringLiteral("/login-busy.png")));
    m_backend->release(MemoryBackend::Op::SignIn);
    QQuickItem *bar = find(QStringLiteral("noticeBar"), m_window->contentItem());
    QTRY_VERIFY(bar->isVisible() && bar->opacity() == 1.0);
    QVERIFY(m_window->grabWindow().save(dir + QStringLiteral("/login-notice.png")));
    NoticeQueue::instance()->clear();

    openRegistration();
    auto *stack = m_window->findChild<QQuickItem *>(QStringLiteral("navigationStack"));
    QTRY_VERIFY(!stack->property("busy").toBool());
    QTest::qWait(300);
    QVERIFY(m_window->grabWindow().save(dir + QStringLiteral("/register.png")));
}

QTEST_MAIN(TestAuthPages)
#include "tst_auth_pages.moc"
