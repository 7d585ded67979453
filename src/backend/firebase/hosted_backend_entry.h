#pragma once

#include "backend/firebase/firebase_options.h"

class QObject;

namespace velnora {

class Backend;

// What the hosted module (velnora-hosted) exports, by these C names, for the
// app to find with dlsym: the version it was built as, which must be the
// app's own, and the maker of its backend. The backend reads the emulator
// host variables of the process as FirebaseBackend does.
using HostedModuleVersion = const char *(*)();
using HostedBackendMaker = Backend *(*)(const FirebaseOptions &options, QObject *parent);

inline constexpr char kHostedModuleVersionSymbol[] = "velnora_hosted_module_version";
inline constexpr char kHostedBackendMakerSymbol[] = "velnora_make_hosted_backend";

}  // namespace velnora
