#pragma once

#include "providers/app_providers.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velnora {

// The sign-in state a router was made with; the guard decides on it alone.
struct SignInState {
    enum class Phase { Loading, Ready, Failed };
    Phase phase = Phase::Loading;
    // The state carries an account (also a failed or loading state that still
    // carries the last one).
    bool hasAccount = false;
    // Which account, so that a change of account is a change of state.
    QString uid;

    bool isLoading() const { return phase == Phase::Loading; }
    bool isSignedIn() const { return hasAccount; }

    static SignInState loading() { return {}; }
    static SignInState signedOut() { return {Phase::Ready, false, {}}; }
    static SignInState signedIn(const QString &uid) { return {Phase::Ready, true, uid}; }

    friend bool operator==(const SignInState &, const SignInState &) = default;
};

// The sign-in guard: the location to show instead of `location`, or nothing
// when the location may be shown. Locations are compared as whole texts,
// query included, so "/login?x=1" is not the sign-in route here.
std::optional<QString> signInRedirect(const SignInState &state, const QString &location);

// The app's path router: the routes of the page declarations
// (page_declarations.h), a stack of entries, and the sign-in guard before
// every navigation. A router is made for one sign-in state and replaced as a
// whole when that state changes (see RouterProvider).
//
// The stack holds route entries (pushed with go/push) and plain pages that
// are no routes (the course player), put on with open or pushPage. The view
// mirrors the stack: `reset` means "show only the entry at index 0", `pushed`
// means "put the top entry on", `popped` means "take the top page off".
//
// The router is the one place that makes pages: the view makes each with
// propertiesAt, which adds the provider container the router was given to
// the entry's own properties.
class Router : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Routers are made by RouterProvider")
    Q_PROPERTY(QString location READ location NOTIFY changed)
    Q_PROPERTY(int depth READ depth NOTIFY changed)
    // What every page is given to reach its services.
    Q_PROPERTY(velnora::AppProviders *providers READ providers NOTIFY providersChanged)

public:
    // The three locations the sign-in guard knows.
    static inline const QString loginLocation = QStringLiteral("/login");
    static inline const QString registerLocation = QStringLiteral("/register");
    static inline const QString homeLocation = QStringLiteral("/home");
    static inline const QString initialLocation = loginLocation;

    struct Entry {
        QString location;       // empty for a plain page
        QVariant page;          // URL of the QML page, or a Component
        QVariantMap properties; // initial properties of the page, besides the providers
        bool isRoute = true;
    };

    // startLocation: where the platform asks the app to start; "/" or empty
    // means the initial location.
    explicit Router(const SignInState &state, const QString &startLocation = {},
                    QObject *parent = nullptr);

    const SignInState &signInState() const { return m_state; }

    // The provider container every page is given (not owned).
    AppProviders *providers() const;
    void setProviders(AppProviders *providers);

    // The location of the topmost route entry.
    QString location() const;
    int depth() const { return int(m_stack.size()); }
    const QList<Entry> &entries() const { return m_stack; }
    // The locations of the route entries, bottom first.
    QStringList locations() const;

    // Replaces the whole stack with the location.
    Q_INVOKABLE void go(const QString &location);
    // Puts the location on top of the stack.
    Q_INVOKABLE void push(const QString &location);
    // Takes the top entry off; the bottom entry always stays.
    Q_INVOKABLE void pop();
    Q_INVOKABLE bool canPop() const { return m_stack.size() > 1; }
    // A page's back control: takes the top entry off, or, when it is the
    // only one, goes to `fallback` (does nothing when that is empty).
    // Returns whether the stack changed.
    Q_INVOKABLE bool back(const QString &fallback = {});
    // Puts a page that is no route on top of the stack. `page` is a
    // Component or the URL of a QML file; a relative URL is taken relative to
    // the app's QML module ("pages/course_player/CoursePlayerPage.qml").
    Q_INVOKABLE void pushPage(const QVariant &page, const QVariantMap &properties = {});
    // Opens a declared page by its name: a route as push does, a page that
    // is no route on top of the stack with `arguments` as its properties.
    // False, with a warning, for an unknown name or a missing argument.
    Q_INVOKABLE bool open(const QString &name, const QVariantMap &arguments = {});

    // For the view: the page of an entry, and the properties to make it with
    // (the entry's own and, except on the error page, the providers).
    Q_INVOKABLE QVariant pageAt(int index) const;
    Q_INVOKABLE QVariantMap propertiesAt(int index) const;

    // The page (and its properties) a location shows after the guard, or the
    // error page when no route matches.
    Entry resolve(const QString &location) const;

    static const QUrl moduleBase;
    static const QUrl errorPage;

signals:
    void changed();
    void reset();
    void pushed();
    void popped();
    void providersChanged();

private:
    SignInState m_state;
    QPointer<AppProviders> m_providers;
    QList<Entry> m_stack;
};

}  // namespace velnora
