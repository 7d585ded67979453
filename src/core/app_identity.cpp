/*
 * Sets Qt's application-wide organisation name, application name and version, the last from the
 * VELNORA_VERSION macro, which must be a string literal.
 */
#include "core/app_identity.h"

#include <QCoreApplication>

namespace velnora {

void applyAppIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Velnora"));
    QCoreApplication::setApplicationName(QStringLiteral("velnora"));
    QCoreApplication::setApplicationVersion(appVersion());
}

QString appVersion()
{
    return QStringLiteral(VELNORA_VERSION);
}

}  // namespace velnora
