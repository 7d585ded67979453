#pragma once

#include "navigation/router.h"
#include "backend/backend.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace velnora {

template <class T>
class StreamProvider;
class AppProviders;

// The sign-in state the sign-in state provider holds now, as the guard sees
// it.
SignInState signInStateOf(const StreamProvider<OptionalAccount> &auth);

// Yields the app's router and makes a new one whenever the sign-in state it
// watches changes: at the first report after start, at every sign-in and at
// every sign-out. Each new router starts afresh at the initial location with
// the guard applied; whatever the old one had on its stack is dropped.
class RouterProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(velnora::Router *router READ router NOTIFY routerChanged)

public:
    using Reader = std::function<SignInState()>;

    // No default argument: QML must get the instance from create(), not make
    // its own.
    explicit RouterProvider(QObject *parent);
    ~RouterProvider() override;

    // Watches a source of the sign-in state: `read` gives the current state,
    // and `signal` of `source` tells of a change. Makes the first router at
    // once.
    template <class Source>
    void watch(Source *source, void (Source::*signal)(), Reader read)
    {
        QObject::disconnect(m_connection);
        m_read = std::move(read);
        m_connection = connect(source, signal, this, &RouterProvider::refresh);
        rebuild();
    }

    // Watches the container's sign-in state provider, and hands the
    // container to every router made from now on, for its pages.
    void watch(AppProviders *providers);

    Router *router() const { return m_router; }

    // The one made at start-up (nullptr before); QML gets this one.
    static RouterProvider *instance();
    static void setInstance(RouterProvider *provider);
    static RouterProvider *create(QQmlEngine *, QJSEngine *);

signals:
    void routerChanged();

private:
    void refresh();
    void rebuild();

    Reader m_read;
    QMetaObject::Connection m_connection;
    SignInState m_state;
    QPointer<AppProviders> m_providers;
    Router *m_router = nullptr;
};

}  // namespace velnora
