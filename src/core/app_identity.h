#pragma once

#include <QCoreApplication>

namespace velnora {

// The names every Velnora program runs under. They decide where the
// embedded store's data lives (QStandardPaths::AppDataLocation), so the app
// and velnora-admin must agree on them.
inline void applyAppIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Velnora"));
    QCoreApplication::setApplicationName(QStringLiteral("velnora"));
}

}  // namespace velnora
