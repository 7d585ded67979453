#pragma once

#include <QString>

namespace velnora {

// The names every Velnora program runs under. They decide where the
// embedded store's data lives (QStandardPaths::AppDataLocation) and where the
// settings file is looked for, so the app and velnora-admin must agree on
// them. Also sets the version.
void applyAppIdentity();

// The program's version, "major.minor.patch".
QString appVersion();

}  // namespace velnora
