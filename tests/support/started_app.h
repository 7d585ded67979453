#pragma once

#include "app/app_startup.h"

#include <QQuickWindow>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace velnora {
class AppProviders;
class RouterProvider;
}  // namespace velnora

namespace velnora::testing {

class MemoryBackend;

// The app as the program starts it, through AppStartup (the media check, the
// backend's initialisation, the provider container, the router and the
// root), on a MemoryBackend the test has seeded and with the given mail
// domain instead of a settings file:
//
//     StartedApp app;
//     QVERIFY(app.start(backend, QStringLiteral("velnora.test")));
//     app.routers()->router() ...; app.window() ...
//     app.stop();  // the window first, then providers, router and backend
//
// A test that draws its own root passes its URL (a window of its own).
class StartedApp {
public:
    StartedApp() = default;
    ~StartedApp();

    // Hands `backend` to the start-up, which owns it from then on, starts the
    // app and waits until the root is loaded, its window exposed, the sign-in
    // state known (the router past its provisional sign-in screen) and the
    // screen for it drawn. False (with a warning naming the cause) when
    // start-up fails.
    bool start(MemoryBackend *backend, const QString &mailDomain, const QUrl &root = {});
    // Closes the window and releases everything start-up made.
    void stop();

    AppStartup *startup() const { return m_startup.get(); }
    AppProviders *providers() const;
    RouterProvider *routers() const;

    // The root's window, once started.
    QQuickWindow *window() const { return m_window; }

private:
    std::unique_ptr<AppStartup> m_startup;
    QQuickWindow *m_window = nullptr;
    // The app's outbox of unwritten completions, away from the user's data.
    std::unique_ptr<QTemporaryDir> m_dataDir;
};

}  // namespace velnora::testing
