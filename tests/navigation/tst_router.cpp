/*
 * Tests the router by itself first, as a stack of routes and plain pages behind a sign-in guard,
 * and then the provider that builds a router for each sign-in state. The table tests call the
 * guard directly, and through the start location, go, push and open, so one set of redirect rules
 * is seen from several entry points. The later tests feed a provider either from a real backend or
 * from a small fake that holds a state and a change signal. Because the provider replaces its
 * router when the state changes, these tests fetch the router again after a change instead of
 * keeping the old pointer.
 */
#include "navigation/router.h"
#include "navigation/router_provider.h"
#include "support/memory_backend.h"
#include "support/test_support.h"

#include <QColor>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

// A statically linked QML plugin has to be imported by name in the executable; without this the
// engine would not find the module's types when homeRouteGetsPalette creates a page.
Q_IMPORT_QML_PLUGIN(VelnoraPlugin)

using namespace velnora;

// Lets a SignInState travel through QVariant, which the data tables need for their state columns
// and QFETCH.
Q_DECLARE_METATYPE(velnora::SignInState)

namespace {

// A stand-in for the sign-in state provider: a current state and a change
// signal.
class FakeAuthState : public QObject {
    Q_OBJECT
public:
    // Starts as loading, so a provider that watches this object sees the time before the first
    // report.
    SignInState state = SignInState::loading();
    // Stores the state before emitting, because the watcher reads it back through a getter during
    // the signal. It also emits for an equal state, which is what providerIgnoresUnchangedState
    // depends on.
    void set(const SignInState &s)
    {
        state = s;
        emit changed();
    }
signals:
    void changed();
};

// Builds a failed state with or without an account. The id is "u1" only when the account flag is
// set, so the flag and the id agree.
SignInState failed(bool withAccount)
{
    return {SignInState::Phase::Failed, withAccount, withAccount ? QStringLiteral("u1") : QString()};
}

// Reduces a page URL to its last part, for example "qrc:/a/b/LoginPage.qml" to "LoginPage.qml", so
// the tables don't depend on the folder layout.
QString pageFile(const QVariant &page)
{
    return page.toUrl().fileName();
}

// Gives null when the key is absent or holds another type, so comparing the result with a real
// address also proves that the key is there.
AppProviders *providersOf(const QVariantMap &properties)
{
    return properties.value(QStringLiteral("providers")).value<AppProviders *>();
}

}  // namespace

// Qt Test calls the private slots in the order declared here, and runs a slot once per row when a
// slot of the same name with "_data" exists.
class TestRouter : public QObject {
    Q_OBJECT

private slots:
    void guard_data();
    void guard();
    void startLocation_data();
    void startLocation();
    void goAppliesGuard_data();
    void goAppliesGuard();
    void pushAndPopOverSignIn();
    void backPopsOrGoesToTheFallback_data();
    void backPopsOrGoesToTheFallback();
    void unknownLocationShowsErrorPage();
    void homeRouteGetsPalette();
    void plainPagesStackOnRoutesAndGoDropsThem();
    void openDeclaredPages_data();
    void openDeclaredPages();
    void pagesAreGivenTheProviders();
    void providerRebuildsOnEveryChangeOfState();
    void providerIgnoresUnchangedState();
};

// Covers the guard for each phase. While loading nothing redirects, with or without an account.
// After that only the account counts, so a failed state behaves as signed in or signed out
// according to its account flag.
void TestRouter::guard_data()
{
    QTest::addColumn<SignInState>("state");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("redirect");  // empty: none

    const SignInState out = SignInState::signedOut();
    const SignInState in = SignInState::signedIn(QStringLiteral("u1"));
    // Has an account although the phase is Loading: the phase wins, and "/login" is left alone.
    const SignInState loadingWithAccount{SignInState::Phase::Loading, true, QStringLiteral("u1")};

    QTest::newRow("loading, home") << SignInState::loading() << "/home" << "";
    QTest::newRow("loading, login") << SignInState::loading() << "/login" << "";
    QTest::newRow("loading, unknown") << SignInState::loading() << "/nowhere" << "";
    QTest::newRow("loading with account, login") << loadingWithAccount << "/login" << "";
    QTest::newRow("out, home") << out << "/home" << "/login";
    QTest::newRow("out, login") << out << "/login" << "";
    QTest::newRow("out, register") << out << "/register" << "";
    // The sign-in routes are matched as whole strings. "/login?x=1" is not "/login", so it
    // redirects when signed out, and by the same rule it stays put when signed in, as a later row
    // shows.
    QTest::newRow("out, login with query") << out << "/login?x=1" << "/login";
    QTest::newRow("out, register with query") << out << "/register?x" << "/login";
    QTest::newRow("out, login with slash") << out << "/login/" << "/login";
    QTest::newRow("out, unknown") << out << "/nowhere" << "/login";
    QTest::newRow("out, root") << out << "/" << "/login";
    // Someone with an account has no use for the sign-in screens, so exactly these two locations
    // lead home.
    QTest::newRow("in, login") << in << "/login" << "/home";
    QTest::newRow("in, register") << in << "/register" << "/home";
    QTest::newRow("in, home") << in << "/home" << "";
    QTest::newRow("in, login with query") << in << "/login?x=1" << "";
    QTest::newRow("in, unknown") << in << "/nowhere" << "";
    QTest::newRow("failed with account, login") << failed(true) << "/login" << "/home";
    QTest::newRow("failed with account, home") << failed(true) << "/home" << "";
    QTest::newRow("failed without account, home") << failed(false) << "/home" << "/login";
    QTest::newRow("failed without account, register") << failed(false) << "/register" << "";
}

void TestRouter::guard()
{
    QFETCH(SignInState, state);
    QFETCH(QString, location);
    QFETCH(QString, redirect);
    // No redirect becomes an empty string here, which is how the table writes it.
    QCOMPARE(signInRedirect(state, location).value_or(QString()), redirect);
    // The target of a redirect is never redirected again.
    if (!redirect.isEmpty())
        QVERIFY(!signInRedirect(state, redirect));
}

// An empty start means that none was asked for. The page column is checked besides the location,
// so a right location with the wrong screen also fails.
void TestRouter::startLocation_data()
{
    QTest::addColumn<SignInState>("state");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("page");

    QTest::newRow("loading") << SignInState::loading() << "" << "/login" << "LoginPage.qml";
    QTest::newRow("signed out") << SignInState::signedOut() << "" << "/login" << "LoginPage.qml";
    QTest::newRow("signed in") << SignInState::signedIn("u1") << "" << "/home" << "HomePage.qml";
    // "/" is handled as if no start had been given, and ends at "/login" like the empty start.
    QTest::newRow("root is the initial location") << SignInState::signedOut() << "/" << "/login"
                                                  << "LoginPage.qml";
    QTest::newRow("other start kept") << SignInState::signedOut() << "/register" << "/register"
                                      << "RegisterPage.qml";
    // A start that is kept still passes the guard: "/home" while signed out becomes "/login".
    QTest::newRow("other start guarded") << SignInState::signedOut() << "/home" << "/login"
                                         << "LoginPage.qml";
}

void TestRouter::startLocation()
{
    QFETCH(SignInState, state);
    QFETCH(QString, start);
    QFETCH(QString, location);
    QFETCH(QString, page);
    Router router(state, start);
    // Comparing the whole list also proves that a redirected start leaves just one entry and no
    // trace of the location first asked for.
    QCOMPARE(router.locations(), QStringList{location});
    QCOMPARE(pageFile(router.pageAt(0)), page);
}

void TestRouter::goAppliesGuard_data()
{
    QTest::addColumn<SignInState>("state");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("page");

    QTest::newRow("out, home") << SignInState::signedOut() << "/home" << "/login" << "LoginPage.qml";
    QTest::newRow("out, register") << SignInState::signedOut() << "/register" << "/register"
                                   << "RegisterPage.qml";
    // The redirect gives the plain route, so the query is gone from the resulting location.
    QTest::newRow("out, login with query") << SignInState::signedOut() << "/login?x=1" << "/login"
                                           << "LoginPage.qml";
    QTest::newRow("in, login") << SignInState::signedIn("u1") << "/login" << "/home" << "HomePage.qml";
    QTest::newRow("in, register") << SignInState::signedIn("u1") << "/register" << "/home" << "HomePage.qml";
    // Not the sign-in route for the guard, but its path still shows the
    // sign-in screen.
    QTest::newRow("in, login with query") << SignInState::signedIn("u1") << "/login?x=1" << "/login?x=1"
                                          << "LoginPage.qml";
    // While loading, the guard lets "/home" through although nobody is known to be signed in yet.
    QTest::newRow("loading, home") << SignInState::loading() << "/home" << "/home" << "HomePage.qml";
}

void TestRouter::goAppliesGuard()
{
    QFETCH(SignInState, state);
    QFETCH(QString, target);
    QFETCH(QString, location);
    QFETCH(QString, page);

    Router router(state);
    // Puts a second entry on the stack so that go has something to replace. For a signed-in state
    // the guard turns this push into "/home", but the depth still grows.
    router.push(QStringLiteral("/register"));
    QSignalSpy reset(&router, &Router::reset);
    router.go(target);
    // One go must give one reset, however many entries it drops and whether or not the guard
    // redirects.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(router.locations(), QStringList{location});
    QCOMPARE(router.location(), location);
    QCOMPARE(pageFile(router.pageAt(0)), page);

    // push runs the same guard.
    Router pushing(state);
    // Uses a fresh router without the extra push, so only the target's own push decides the
    // location on top.
    pushing.push(target);
    QCOMPARE(pushing.location(), location);
}

void TestRouter::pushAndPopOverSignIn()
{
    Router router(SignInState::signedOut());
    QSignalSpy pushed(&router, &Router::pushed);
    QSignalSpy popped(&router, &Router::popped);

    router.push(QStringLiteral("/register"));
    QCOMPARE(router.locations(), (QStringList{"/login", "/register"}));
    QCOMPARE(pushed.count(), 1);
    // Two entries are on the stack, so one can go and still leave a page to show.
    QVERIFY(router.canPop());

    router.pop();
    QCOMPARE(router.locations(), QStringList{"/login"});
    QCOMPARE(popped.count(), 1);

    // The bottom entry stays.
    QVERIFY(!router.canPop());
    // Popping the only entry must change nothing and emit nothing, so the count below stays at 1.
    router.pop();
    QCOMPARE(router.locations(), QStringList{"/login"});
    QCOMPARE(popped.count(), 1);
}

// With something to pop, back pops and the fallback plays no part. With one entry it goes to the
// fallback, and without a fallback it reports false and leaves the stack alone.
void TestRouter::backPopsOrGoesToTheFallback_data()
{
    QTest::addColumn<QStringList>("pushed");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("pops the top") << QStringList{"/register"} << "/login" << true << QStringList{"/login"};
    QTest::newRow("pops without fallback") << QStringList{"/register"} << "" << true << QStringList{"/login"};
    // The fallback replaces the bottom entry instead of lying over it: "/login" becomes
    // "/register" with one entry left.
    QTest::newRow("alone: goes to the fallback") << QStringList{} << "/register" << true << QStringList{"/register"};
    QTest::newRow("alone without fallback") << QStringList{} << "" << false << QStringList{"/login"};
}

void TestRouter::backPopsOrGoesToTheFallback()
{
    QFETCH(QStringList, pushed);
    QFETCH(QString, fallback);
    QFETCH(bool, moved);
    QFETCH(QStringList, after);
    Router router(SignInState::signedOut());
    for (const QString &location : pushed)
        router.push(location);
    // Created after the pushes, so it counts only what back itself changes.
    QSignalSpy changed(&router, &Router::changed);
    QCOMPARE(router.back(fallback), moved);
    QCOMPARE(router.locations(), after);
    QCOMPARE(changed.count(), moved ? 1 : 0);
}

void TestRouter::unknownLocationShowsErrorPage()
{
    Router router(SignInState::signedIn("u1"));
    router.go(QStringLiteral("/nowhere"));
    // The unknown location is kept as asked, so that the error page can name it.
    QCOMPARE(router.location(), QStringLiteral("/nowhere"));
    QCOMPARE(router.pageAt(0).toUrl(), Router::errorPage);
    QCOMPARE(router.propertiesAt(0).value("location").toString(), QStringLiteral("/nowhere"));
    QVERIFY(router.propertiesAt(0).value("message").toString().contains("/nowhere"));

    // While the sign-in state is loading nothing redirects, so an unknown
    // location shows the error page too.
    Router loading(SignInState::loading());
    loading.push(QStringLiteral("/home/extra"));
    // Index 0 is the start page; the pushed location lies above it at index 1.
    QCOMPARE(loading.pageAt(1).toUrl(), Router::errorPage);
}

void TestRouter::homeRouteGetsPalette()
{
    // The route names no colour: the page it makes draws in the palette's.
    Router router(SignInState::signedIn("u1"));
    // The engine is declared before the component and the page, so it is destroyed after both of
    // them.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, router.pageAt(0).toUrl());
    // The properties go in while the object is being created, so bindings and required properties
    // have their values from the start.
    std::unique_ptr<QObject> page(component.createWithInitialProperties(router.propertiesAt(0)));
    // On a failed load the page is null and the component's error text tells why.
    QVERIFY2(page, qPrintable(component.errorString()));
    // The numbers are read as 0xAARRGGBB; FF in front means fully opaque.
    QCOMPARE(page->property("brandRed").value<QColor>().rgba(), 0xFFA90432u);
    QCOMPARE(page->property("brandGold").value<QColor>().rgba(), 0xFFFDB912u);
    QCOMPARE(page->property("pageGrey").value<QColor>().rgba(), 0xFFF2F2F2u);
    QCOMPARE(page->property("inkBlack").value<QColor>().rgba(), 0xFF1A1A1Au);
}

void TestRouter::plainPagesStackOnRoutesAndGoDropsThem()
{
    Router router(SignInState::signedIn("u1"));
    router.pushPage(QStringLiteral("pages/course_player/CoursePlayerPage.qml"), {{"courseId", "c1"}, {"courseTitle", "T"}});
    QCOMPARE(router.depth(), 2);
    // A relative page path is resolved against the module's folder in the resources.
    QCOMPARE(router.pageAt(1).toUrl(), QUrl("qrc:/qt/qml/Velnora/pages/course_player/CoursePlayerPage.qml"));
    QCOMPARE(router.propertiesAt(1).value("courseId").toString(), QStringLiteral("c1"));
    // A plain page is no route: the location stays the home route's.
    QCOMPARE(router.location(), QStringLiteral("/home"));
    QCOMPARE(router.locations(), QStringList{"/home"});

    router.pop();
    QCOMPARE(router.depth(), 1);

    // A full URL is taken as it stands, without the module's folder in front.
    router.pushPage(QUrl("qrc:/elsewhere/Page.qml"));
    QCOMPARE(router.pageAt(1).toUrl(), QUrl("qrc:/elsewhere/Page.qml"));
    // Going to the location already shown still resets the stack, so the depth falls from 2 to 1.
    router.go(QStringLiteral("/home"));
    QCOMPARE(router.depth(), 1);
}

// A name is either a declared page with its arguments or a route beginning with a slash. On
// failure the start page must still be on top, and that is what the page column then names.
void TestRouter::openDeclaredPages_data()
{
    QTest::addColumn<SignInState>("state");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantMap>("arguments");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("page");  // the top entry's file afterwards
    QTest::addColumn<bool>("isRoute");

    const SignInState in = SignInState::signedIn("u1");
    const QVariantMap course{{"courseId", "c1"}, {"courseTitle", "T"}};
    QTest::newRow("player over home") << in << "coursePlayer" << course << true << "CoursePlayerPage.qml" << false;
    // A missing argument refuses the page: open gives false and home stays on top.
    QTest::newRow("player without its title") << in << "coursePlayer" << QVariantMap{{"courseId", "c1"}} << false
                                              << "HomePage.qml" << true;
    QTest::newRow("no such page") << in << "settings" << QVariantMap{} << false << "HomePage.qml" << true;
    // A route opens as push does, through the guard.
    QTest::newRow("register over login") << SignInState::signedOut() << "/register" << QVariantMap{} << true
                                         << "RegisterPage.qml" << true;
    // The guard turns "/register" into "/home", so open succeeds and a second home entry lies over
    // the first.
    QTest::newRow("register, signed in") << in << "/register" << QVariantMap{} << true << "HomePage.qml" << true;
}

void TestRouter::openDeclaredPages()
{
    QFETCH(SignInState, state);
    QFETCH(QString, name);
    QFETCH(QVariantMap, arguments);
    QFETCH(bool, opened);
    QFETCH(QString, page);
    QFETCH(bool, isRoute);

    Router router(state);
    QSignalSpy pushed(&router, &Router::pushed);
    if (!opened)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(name));
    // The expected warning has to be announced before this call. Qt Test also fails the row if the
    // warning never comes, so a refusal must name the page it refused.
    QCOMPARE(router.open(name, arguments), opened);
    QCOMPARE(router.depth(), opened ? 2 : 1);
    QCOMPARE(pushed.count(), opened ? 1 : 0);
    const Router::Entry &top = router.entries().constLast();
    QCOMPARE(pageFile(top.page), page);
    QCOMPARE(top.isRoute, isRoute);
    // Compares the properties stored in the entry, which are just the arguments, with no providers
    // added.
    if (opened && !isRoute)
        QCOMPARE(top.properties, arguments);
}

// The providers are added when the properties of an entry are asked for, not stored in it. That is
// why propertiesAt and entries are checked against each other.
void TestRouter::pagesAreGivenTheProviders()
{
    testing::MemoryBackend backend;
    AppProviders providers(&backend, QStringLiteral("velnora.com"));
    // Declared after the backend and the providers it watches, so it is destroyed before them.
    RouterProvider routers(nullptr);
    routers.watch(&providers);
    Router *router = routers.router();
    QCOMPARE(router->providers(), &providers);

    // Route entries and plain pages alike; not the error page.
    router->open(QStringLiteral("/register"));
    QVERIFY(router->open(QStringLiteral("coursePlayer"), {{"courseId", "c1"}, {"courseTitle", "T"}}));
    router->push(QStringLiteral("/nowhere"));
    // The four entries are the start page, the registration route, the course player and the error
    // page.
    QCOMPARE(router->depth(), 4);
    QCOMPARE(providersOf(router->propertiesAt(0)), &providers);
    QCOMPARE(providersOf(router->propertiesAt(1)), &providers);
    QCOMPARE(providersOf(router->propertiesAt(2)), &providers);
    QCOMPARE(router->propertiesAt(2).value("courseId").toString(), QStringLiteral("c1"));
    QCOMPARE(router->pageAt(3).toUrl(), Router::errorPage);
    QVERIFY(!router->propertiesAt(3).contains(QStringLiteral("providers")));
    // The entries themselves hold what their opener gave.
    QVERIFY(!router->entries().at(2).properties.contains(QStringLiteral("providers")));

    // Every new router gets them too.
    backend.addAccount(QStringLiteral("ali@velnora.com"), QStringLiteral("secret1"));
    QVERIFY(testing::waitFor(backend.signInWithEmailAndPassword(QStringLiteral("ali@velnora.com"),
                                                                 QStringLiteral("secret1"))));
    // The new state arrives through the event loop and brings a new router, so router() is called
    // again here and the pointer from above is no longer used.
    QTRY_COMPARE(routers.router()->location(), QStringLiteral("/home"));
    QCOMPARE(providersOf(routers.router()->propertiesAt(0)), &providers);
}

// Walks one provider through a chain of states. Each differs from the one before it, so each must
// bring a fresh router with a fresh stack.
void TestRouter::providerRebuildsOnEveryChangeOfState()
{
    FakeAuthState auth;
    RouterProvider provider(nullptr);
    // Set up before watch, so the router that watch makes is counted too.
    QSignalSpy changed(&provider, &RouterProvider::routerChanged);
    provider.watch(&auth, &FakeAuthState::changed, [&auth] { return auth.state; });

    // Before the first report: the sign-in screen, not redirected.
    QPointer<Router> first = provider.router();
    QCOMPARE(first->locations(), QStringList{"/login"});

    // The first report says someone is signed in: home, from any screen.
    first->push(QStringLiteral("/register"));
    auth.set(SignInState::signedIn("u1"));
    QPointer<Router> second = provider.router();
    QVERIFY(second != first);
    QCOMPARE(second->locations(), QStringList{"/home"});
    QTRY_VERIFY(first.isNull());  // the old router goes away

    // Something pushed over home is dropped at sign-out.
    second->pushPage(QStringLiteral("pages/course_player/CoursePlayerPage.qml"));
    auth.set(SignInState::signedOut());
    QCOMPARE(provider.router()->locations(), QStringList{"/login"});
    QCOMPARE(provider.router()->depth(), 1);

    // Signed out, register may be pushed over login and popped again.
    provider.router()->push(QStringLiteral("/register"));
    QCOMPARE(provider.router()->location(), QStringLiteral("/register"));
    provider.router()->pop();
    QCOMPARE(provider.router()->location(), QStringLiteral("/login"));

    // Another account is another state.
    auth.set(SignInState::signedIn("u1"));
    Router *third = provider.router();
    auth.set(SignInState::signedIn("u2"));
    // Only the account id differs between the two states, "u1" and "u2", and still the router is
    // replaced, so one account's pages are not carried over to another.
    QVERIFY(provider.router() != third);

    // A failed state carrying the account counts as signed in.
    auth.set(failed(true));
    QCOMPARE(provider.router()->location(), QStringLiteral("/home"));
    auth.set(failed(false));
    QCOMPARE(provider.router()->location(), QStringLiteral("/login"));

    // One router comes from watch and six from the calls to set: u1, signed out, u1, u2, failed
    // with the account and failed without it.
    QCOMPARE(changed.count(), 7);
}

void TestRouter::providerIgnoresUnchangedState()
{
    FakeAuthState auth;
    auth.state = SignInState::signedOut();
    RouterProvider provider(nullptr);
    provider.watch(&auth, &FakeAuthState::changed, [&auth] { return auth.state; });
    Router *router = provider.router();
    // Leaves a mark on the stack: a rebuilt router would start at "/login" again, so finding
    // "/register" at the end shows that this one was kept.
    router->push(QStringLiteral("/register"));

    // Created after watch, so the first router is not counted and the expected number is zero.
    QSignalSpy changed(&provider, &RouterProvider::routerChanged);
    auth.set(SignInState::signedOut());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(provider.router(), router);
    QCOMPARE(router->location(), QStringLiteral("/register"));
}

// The test classes live in this source file, so their generated moc code has to be included after
// them.
QTEST_MAIN(TestRouter)
#include "tst_router.moc"
