#pragma once

#include "player/player_setup.h"
#include "services/completion_outbox.h"
#include "services/deployment_settings.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QQmlApplicationEngine;
class QQmlEngine;

namespace velnora {

class AppProviders;
class Backend;
class EmbeddedStore;
class Failure;
class StoreProblem;
class RouterProvider;

// The app's start-up, in order:
//   1. the windowing toolkit (prepareToolkit before the QGuiApplication, the
//      rest in the constructor),
//   2. libmpv: what it needs of the process set at once; the library itself
//      loads on a thread of its own once the window has shown its first
//      frame (see mpv_library.h), and is awaited beside the next steps,
//   3. the backend the deployment settings name, initialised and awaited,
//   4. the provider container and the root, MyApp.
// A failure of step 2 or 3 is logged as a "Hata: " line and stops start-up,
// without a window when it is known before one shows (libmpv missing is
// known only once its loading ends, and then ends the program whatever is
// shown); except a failure of the embedded store's file: then a window
// names the file and offers to move it aside and start with an empty store
// (StoreProblemWindow.qml); start-up goes on from step 3 if the user takes
// that, and stops if they close it.
class AppStartup : public QObject {
    Q_OBJECT

public:
    struct Settings {
        // Step 2: finishes true once libmpv is usable, false when it is not.
        std::function<QFuture<bool>()> initMedia = prepareMediaLibrary;
        // Reads the deployment settings (none and an error text when they
        // are faulty).
        std::function<std::optional<DeploymentSettings>(QString *error)> loadDeployment =
            &DeploymentSettings::load;
        // Makes the backend the deployment settings name, owned by parent.
        // Throws a Failure when it cannot.
        std::function<Backend *(const DeploymentSettings &, QObject *parent)> makeBackend =
            &AppStartup::deploymentBackend;
        QUrl root = QUrl(QStringLiteral("qrc:/qt/qml/Velnora/app/MyApp.qml"));
        // The windows' icon, set once the first frame shows (the picture
        // the installed icon theme has, compiled into the program); none
        // when empty.
        QString windowIcon = QStringLiteral(":/velnora/icon.png");
        // Where finished lessons that could not be written yet wait (see
        // CourseService); empty keeps none.
        std::function<QString()> outboxDirectory = &CompletionOutbox::defaultDirectory;
    };

    static inline const QString mediaMissingMessage =
        QStringLiteral("Hata: medya kitaplıkları (libmpv) bulunamadı");

    // Step 1, the part that must come before the QGuiApplication is made:
    // Qt Quick draws through OpenGL, like the video player, and on X11
    // through EGL where the system has it (for hardware decoded video).
    static void prepareToolkit();
    // The part of step 1 that decides how Qt Quick draws: through OpenGL,
    // with text from the platform's glyphs. Part of prepareToolkit.
    static void prepareRendering();
    // The log's line format: the message alone, so that the app's own lines
    // start with "Hata: " rather than with the name of the part that wrote
    // them. QT_MESSAGE_PATTERN, when set, still wins.
    static void prepareLogging();
    // What every QML engine of the app needs: the import path of the app's
    // own module, which is compiled into the program's resources.
    static void prepareEngine(QQmlEngine *engine);
    // The embedded store, unless the settings name the hosted backend.
    // Throws a Failure when an emulator variable names a host that is not
    // this machine (see emulatorHostsProblem).
    static Backend *deploymentBackend(const DeploymentSettings &settings, QObject *parent);

    AppStartup();
    explicit AppStartup(Settings settings, QObject *parent = nullptr);
    ~AppStartup() override;

    // Runs steps 2 to 4. The future finishes once MyApp is loaded and libmpv
    // is known usable, or fails with the failure that stopped start-up.
    QFuture<void> start();

    // Starts up and runs the event loop; the program's exit code.
    int exec();

    Backend *backend() const { return m_backend; }
    AppProviders *providers() const { return m_providers; }
    QQmlApplicationEngine *engine() const { return m_engine.get(); }

    // The window shown while the embedded store's file cannot be opened;
    // null otherwise.
    StoreProblem *storeProblem() const { return m_storeProblem; }

private:
    void prepareRoot();
    void applyWindowIcon() const;
    void showRoot();
    void loadMediaAfterFirstFrame();
    void awaitMedia(QFuture<bool> loaded, const std::shared_ptr<QPromise<void>> &promise);
    void awaitBackend(QFuture<void> ready, const std::shared_ptr<QPromise<void>> &promise);
    void showStoreProblem(const EmbeddedStore &store, const Failure &failure,
                          const std::shared_ptr<QPromise<void>> &promise);
    void closeStoreProblem(StoreProblem *problem);

    Settings m_settings;
    DeploymentSettings m_deployment;
    Backend *m_backend = nullptr;
    AppProviders *m_providers = nullptr;
    RouterProvider *m_routerProvider = nullptr;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // The engine that compiles the root while the backend gets ready; it
    // becomes m_engine in step 4.
    std::unique_ptr<QQmlApplicationEngine> m_rootEngine;
    StoreProblem *m_storeProblem = nullptr;
    bool m_mediaReady = false;
    bool m_rootShown = false;
};

}  // namespace velnora
