/*
 * Keeps the stack of pages to show and decides which page a location leads to. Locations given to
 * the constructor, go and push pass through resolve, which applies the sign-in guard and then
 * matches the path against the declared routes; pushPage skips both steps. After construction, a
 * stack change is announced by reset, pushed or popped and then by changed, when the stack already
 * has its new content.
 */
#include "navigation/router.h"

#include "navigation/page_declarations.h"

#include <QLoggingCategory>
#include <QRegularExpression>

namespace velnora {

Q_LOGGING_CATEGORY(lcRouter, "velnora.router")

namespace {

// More redirects than this in a row means the guard loops; the error page is
// shown instead.
constexpr int redirectLimit = 5;

// The path part of a location: "/login?x=1#top" → "/login".
QString pathOf(const QString &location)
{
    const qsizetype end = location.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    return end < 0 ? location : location.left(end);
}

Router::Entry errorEntry(const QString &location, const QString &message)
{
    // Marked as a route, so location() reports the address that failed.
    return {location,
            QVariant(Router::errorPage),
            {{QStringLiteral("location"), location}, {QStringLiteral("message"), message}},
            true};
}

}  // namespace

// The trailing slash is needed: resolving a relative URL replaces what follows the last slash, so
// without it "Velnora" would drop out of the page URLs.
const QUrl Router::moduleBase(QStringLiteral("qrc:/qt/qml/Velnora/"));
const QUrl Router::errorPage(QStringLiteral("qrc:/qt/qml/Velnora/components/RouteErrorPage.qml"));

std::optional<QString> signInRedirect(const SignInState &state, const QString &location)
{
    // Until the sign-in state is known there is no redirect, and resolve keeps the location as
    // requested.
    if (state.isLoading())
        return std::nullopt;
    const bool onAuthScreen = location == Router::loginLocation || location == Router::registerLocation;
    if (!state.isSignedIn() && !onAuthScreen)
        return Router::loginLocation;
    if (state.isSignedIn() && onAuthScreen)
        return Router::homeLocation;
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
    // Asks the guard again after each redirect: when signed out, homeLocation becomes
    // loginLocation in the first pass and the second pass ends the loop.
    for (int redirects = 0;; ++redirects) {
        const std::optional<QString> target = signInRedirect(m_state, location);
        if (!target)
            break;
        // Five redirects are followed; needing a sixth gives the error page, which names the
        // location first requested.
        if (redirects == redirectLimit)
            return errorEntry(requested, QStringLiteral("too many redirects for location: %1").arg(requested));
        location = *target;
    }
    const QString path = pathOf(location);
    for (const PageDeclaration &page : pageDeclarations()) {
        if (page.isRoute() && page.name == path)
            return {location, QVariant(moduleBase.resolved(QUrl(page.file))), {}, true};
    }
    return errorEntry(location, QStringLiteral("no routes for location: %1").arg(location));
}

AppProviders *Router::providers() const
{
    return m_providers;
}

void Router::setProviders(AppProviders *providers)
{
    if (providers == m_providers)
        return;
    m_providers = providers;
    emit providersChanged();
}

QString Router::location() const
{
    // Searches from the top and skips pages without a location, so with the course player over the
    // home screen this still gives the home location.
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
    // Drops the whole stack, including pages laid over a route.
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

// False means that there was nothing to pop and no fallback, and that the stack is unchanged.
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
    // Only strings and URLs are resolved, so "pages/a.qml" gets moduleBase in front and an
    // absolute URL stays as it is. A variant of another type goes on the stack untouched.
    if (page.metaType() == QMetaType::fromType<QString>() || page.metaType() == QMetaType::fromType<QUrl>()) {
        const QUrl url = page.toUrl();
        resolved = QVariant(url.isRelative() ? moduleBase.resolved(url) : url);
    }
    m_stack.append({QString(), resolved, properties, false});
    emit pushed();
    emit changed();
}

bool Router::open(const QString &name, const QVariantMap &arguments)
{
    const PageDeclaration *page = pageDeclaration(name);
    if (!page) {
        qCWarning(lcRouter).noquote() << QStringLiteral("no page named %1").arg(name);
        return false;
    }
    // push applies the guard, so the page shown may differ from the one named; the result is true
    // even then.
    if (page->isRoute()) {
        push(page->name);
        return true;
    }
    // Checked before anything is pushed, so a refused page leaves the stack alone. Only presence
    // counts: an empty courseId passes, and extra arguments are handed on.
    for (const QString &argument : page->arguments) {
        if (!arguments.contains(argument)) {
            qCWarning(lcRouter).noquote() << QStringLiteral("page %1 opened without %2").arg(name, argument);
            return false;
        }
    }
    pushPage(page->file, arguments);
    return true;
}

QVariant Router::pageAt(int index) const
{
    return index >= 0 && index < m_stack.size() ? m_stack.at(index).page : QVariant();
}

QVariantMap Router::propertiesAt(int index) const
{
    if (index < 0 || index >= m_stack.size())
        return {};
    const Entry &entry = m_stack.at(index);
    // Works on a copy, adding the container as it is at this call rather than at the push.
    // Inserted last, it replaces an argument that is also called providers.
    QVariantMap properties = entry.properties;
    // The router's own error page reaches no service.
    if (entry.page != QVariant(errorPage))
        properties.insert(QStringLiteral("providers"), QVariant::fromValue(m_providers.data()));
    return properties;
}

}  // namespace velnora
