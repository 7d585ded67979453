// The entry points of the hosted module; see hosted_backend_entry.h.

#include "backend/firebase/hosted_backend_entry.h"
#include "backend/firebase/firebase_backend.h"

extern "C" {

Q_DECL_EXPORT const char *velnora_hosted_module_version()
{
    return VELNORA_VERSION;
}

Q_DECL_EXPORT velnora::Backend *velnora_make_hosted_backend(const velnora::FirebaseOptions &options,
                                                            QObject *parent)
{
    return new velnora::firebase::FirebaseBackend(options, parent);
}

}  // extern "C"

// Checked here, where both are seen: the app calls these through the types
// it declares.
static_assert(std::is_same_v<decltype(&velnora_hosted_module_version), velnora::HostedModuleVersion>);
static_assert(std::is_same_v<decltype(&velnora_make_hosted_backend), velnora::HostedBackendMaker>);
