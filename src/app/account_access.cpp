/*
 * Holds one process-wide AccountAccess pointer, not owned: install replaces it, and current throws
 * while it is null.
 */
#include "app/account_access.h"

#include "services/backend/failure.h"

namespace velnora {

namespace {
AccountAccess *g_access = nullptr;
}

AccountAccess &AccountAccess::current()
{
    if (!g_access)
        throw Failure::service(QStringLiteral("Hesap hizmeti hazır değil."));
    return *g_access;
}

void AccountAccess::install(AccountAccess *access)
{
    g_access = access;
}

}  // namespace velnora
