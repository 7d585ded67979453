#include "navigation/router.h"

#include "core/app_palette.h"

#include <QRegularExpression>

namespace velnora {

namespace {

const QString loginPath = QStringLiteral("/login");
const QString registerPath = QStringLiteral("/register");
const QString homePath = QStringLiteral("/home");

// More redirects than this in a row means the guard loops; the error page is
// shown instead.
constexpr int redirectLimit = 5;

struct Route {
    QString path;
    QString file;  // relative to the QML module
    QVariantMap properties;
};

const QList<Route> &routes()
{
    static const QList<Route> table{
        {loginPath, QStringLiteral("pages/auth/LoginPage.qml"), {}},
        {registerPath, QStringLiteral("pages/auth/RegisterPage.qml"), {}},
        {homePath,
         QStringLiteral("pages/home/HomePage.qml"),
         {
             {QStringLiteral("brandRed"), AppPalette::brandRed()},
             {QStringLiteral("brandGold"), AppPalette::brandGold()},
             {QStringLiteral("pageGrey"), AppPalette::pageGrey()},
             {QStringLiteral("inkBlack"), AppPalette::inkBlack()},
         }},
    };
    return table;
}

// The path part of a location: "/login?x=1#top" → "/login".
QString pathOf(const QString &location)
{
    const qsizetype end = location.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    return end < 0 ? location : location.left(end);
}

Router::Entry errorEntry(const QString &location, const QString &message)
{
    return {location,
            QVariant(Router::errorPage),
            {{QStringLiteral("location"), location}, {QStringLiteral("message"), message}},
            true};
}

}  // namespace

const QUrl Router::moduleBase(QStringLiteral("qrc:/qt/qml/Velnora/"));
const QUrl Router::errorPage(QStringLiteral("qrc:/qt/qml/Velnora/components/RouteErrorPage.qml"));

std::optional<QString> signInRedirect(const SignInState &state, const QString &location)
{
    if (state.isLoading())
        return std::nullopt;
    const bool onAuthScreen = location == loginPath || location == registerPath;
    if (!state.isSignedIn() && !onAuthScreen)
        return loginPath;
    if (state.isSignedIn() && onAuthScreen)
        return homePath;
    return std::nullopt;
}

Router::Router(const SignInState &state, const QString &startLocation, QObject *parent)
    : QObject(parent), m_state(state)
{
    const QString start =
        startLocation.isEmpty() || startLocation == QStringLiteral("/") ? initialLocation : startLocation;
    m_stack.append(resolve(start));
}

Router::Entry Router::resolve(const QString &requested) const
{
    QString location = requested;
    for (int redirects = 0;; ++redirects) {
        const std::optional<QString> target = signInRedirect(m_state, location);
        if (!target)
            break;
        if (redirects == redirectLimit)
            return errorEntry(requested, QStringLiteral("too many redirects for location: %1").arg(requested));
        location = *target;
    }
    const QString path = pathOf(location);
    for (const Route &route : routes()) {
        if (route.path == path)
            return {location, QVariant(moduleBase.resolved(QUrl(route.file))), route.properties, true};
    }
    return errorEntry(location, QStringLiteral("no routes for location: %1").arg(location));
}

QString Router::location() const
{
    for (auto it = m_stack.crbegin(); it != m_stack.crend(); ++it) {
        if (it->isRoute)
            return it->location;
    }
    return {};
}

QStringList Router::locations() const
{
    QStringList out;
    for (const Entry &e : m_stack) {
        if (e.isRoute)
            out.append(e.location);
    }
    return out;
}

void Router::go(const QString &location)
{
    m_stack = {resolve(location)};
    emit reset();
    emit changed();
}

void Router::push(const QString &location)
{
    m_stack.append(resolve(location));
    emit pushed();
    emit changed();
}

void Router::pop()
{
    if (!canPop())
        return;
    m_stack.removeLast();
    emit popped();
    emit changed();
}

bool Router::back(const QString &fallback)
{
    if (canPop()) {
        pop();
        return true;
    }
    if (fallback.isEmpty())
        return false;
    go(fallback);
    return true;
}

void Router::pushPage(const QVariant &page, const QVariantMap &properties)
{
    QVariant resolved = page;
    if (page.metaType() == QMetaType::fromType<QString>() || page.metaType() == QMetaType::fromType<QUrl>()) {
        const QUrl url = page.toUrl();
        resolved = QVariant(url.isRelative() ? moduleBase.resolved(url) : url);
    }
    m_stack.append({QString(), resolved, properties, false});
    emit pushed();
    emit changed();
}

QVariant Router::pageAt(int index) const
{
    return index >= 0 && index < m_stack.size() ? m_stack.at(index).page : QVariant();
}

QVariantMap Router::propertiesAt(int index) const
{
    return index >= 0 && index < m_stack.size() ? m_stack.at(index).properties : QVariantMap();
}

}  // namespace velnora
