#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QQmlApplicationEngine;
class QQmlEngine;

namespace velnora {

class Backend;
class RouterProvider;

// Loads libmpv and makes sure it can create a player. Sets the C numeric
// locale libmpv needs. False when the library is not usable.
bool initMediaLibrary();

// The app's start-up, in order:
//   1. the windowing toolkit (prepareToolkit before the QGuiApplication, the
//      rest in the constructor),
//   2. libmpv,
//   3. the backend, initialised and awaited,
//   4. the provider container and the root, MyApp.
// A failure of step 2 or 3 is logged as a "Hata: " line and stops start-up;
// no window is ever shown.
class AppStartup : public QObject {
    Q_OBJECT

public:
    struct Settings {
        // Makes the backend the deployment settings name (owned by parent).
        std::function<Backend *(QObject *parent)> makeBackend;
        // The organisation's mail domain for account addresses.
        QString mailDomain;
        std::function<bool()> initMedia = initMediaLibrary;
        QUrl root = QUrl(QStringLiteral("qrc:/qt/qml/Velnora/MyApp.qml"));
    };

    static inline const QString mediaMissingMessage =
        QStringLiteral("Hata: medya kitaplıkları (libmpv) bulunamadı");

    // Step 1, the part that must come before the QGuiApplication is made:
    // Qt Quick draws through OpenGL, like the video player.
    static void prepareToolkit();

    // What every QML engine of the app needs: the import path of the app's
    // own module, which is compiled into the program's resources.
    static void prepareEngine(QQmlEngine *engine);

    explicit AppStartup(Settings settings, QObject *parent = nullptr);
    ~AppStartup() override;

    // Runs steps 2 to 4. The future finishes once MyApp is loaded, or fails
    // with the failure that stopped start-up.
    QFuture<void> start();

    // Starts up and runs the event loop; the program's exit code.
    int exec();

    Backend *backend() const { return m_backend; }
    QQmlApplicationEngine *engine() const { return m_engine.get(); }

private:
    void showRoot();

    Settings m_settings;
    Backend *m_backend = nullptr;
    RouterProvider *m_routerProvider = nullptr;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
};

}  // namespace velnora
