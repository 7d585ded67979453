#pragma once

#include "backend/firebase/hosted_backend_entry.h"

#include <QString>

namespace velnora {

// The hosted backend comes in a module of its own, velnora-hosted, loaded the
// first time the settings choose it. Its libraries (gRPC, protobuf, Abseil,
// QtKeychain, OpenSSL: half of those the app would otherwise load before
// main) then cost nothing where the app runs on the embedded store.
//
// The module is looked for only at one place, beside the program as built
// and as installed (file()); never on a search path. It calls into the
// program's own copy of the library, so it must come from the same build:
// a module of another version is refused.
class HostedBackendModule {
public:
    // The hosted backend, owned by parent; loads the module on the first
    // call. Throws a service Failure naming the file when the module is
    // missing, cannot be loaded or is of another version.
    static Backend *make(const FirebaseOptions &options, QObject *parent);

    // For programs that link the hosted backend themselves (the tests): the
    // maker used from now on instead of the module's; null goes back to
    // the module.
    static void useLinked(HostedBackendMaker maker);

    // "<program folder>/../lib/velnora/velnora-hosted.so" on Linux.
    static QString file();

    // Loads the module from file and returns its maker; throws as make().
    static HostedBackendMaker load(const QString &file);
};

}  // namespace velnora
