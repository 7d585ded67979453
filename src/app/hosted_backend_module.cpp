/*
 * Obtains the hosted backend through a maker function, taken either from the program itself or
 * from a module loaded at run time. A linked maker takes precedence; otherwise the module is
 * loaded, checked and its maker kept for later calls.
 */
#include "app/hosted_backend_module.h"

#include "core/app_identity.h"
#include "core/failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace velnora {

namespace {

HostedBackendMaker &linkedMaker()
{
    // A local static is initialised on first use, so it is ready even when called during another
    // file's static initialisation.
    static HostedBackendMaker maker = nullptr;
    return maker;
}

Failure moduleFailure(const QString &file, const QString &why)
{
    return Failure::service(QStringLiteral("barındırılan arka uç modülü yüklenemedi (%1): %2")
                                .arg(QDir::toNativeSeparators(file), why));
}

}  // namespace

QString HostedBackendModule::file()
{
#if defined(Q_OS_WIN)
    const QString name = QStringLiteral("velnora-hosted.dll");
#else
    const QString name = QStringLiteral("velnora-hosted.so");
#endif
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                           + QStringLiteral(VELNORA_MODULE_DIR_FROM_PROGRAM) + QLatin1Char('/') + name);
}

HostedBackendMaker HostedBackendModule::load(const QString &file)
{
    // Loaded once and never unloaded: the backend's code lives there. Every
    // symbol is bound at once, so that a module that does not fit the
    // program fails here rather than at its first call.
    auto *library = new QLibrary(file);
    library->setLoadHints(QLibrary::PreventUnloadHint | QLibrary::ResolveAllSymbolsHint);
    if (!library->load()) {
        // The text must be fetched before the library object that holds it is deleted.
        const QString why = library->errorString();
        delete library;
        throw moduleFailure(file, why);
    }
    const auto version = reinterpret_cast<HostedModuleVersion>(library->resolve(kHostedModuleVersionSymbol));
    const auto maker = reinterpret_cast<HostedBackendMaker>(library->resolve(kHostedBackendMakerSymbol));
    if (!version || !maker)
        throw moduleFailure(file, QStringLiteral("giriş noktası yok"));
    const QString moduleVersion = QString::fromUtf8(version());
    // The versions must be equal as text, so 1.2.0 and 1.2.1 do not fit together. The maker is not
    // called before this check has passed.
    if (moduleVersion != appVersion())
        throw moduleFailure(file, QStringLiteral("modül %1 sürümü, uygulama %2").arg(moduleVersion, appVersion()));
    return maker;
}

Backend *HostedBackendModule::make(const FirebaseOptions &options, QObject *parent)
{
    // Kept apart from the linked maker, so clearing that one returns to the module without loading
    // it twice. If loading throws, this stays null and the next call tries again.
    static HostedBackendMaker loaded = nullptr;
    HostedBackendMaker maker = linkedMaker();
    if (!maker) {
        if (!loaded)
            loaded = load(file());
        maker = loaded;
    }
    return maker(options, parent);
}

void HostedBackendModule::useLinked(HostedBackendMaker maker)
{
    linkedMaker() = maker;
}

}  // namespace velnora
