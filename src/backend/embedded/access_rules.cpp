/*
 * Decides access from the path's segments and the signed-in account alone, without reading stored
 * data.
 */
#include "backend/embedded/access_rules.h"

#include "backend/document_path.h"

namespace velnora::access {

namespace {

// Exactly two segments are required, so users/u1/notes/n1 is refused even to u1. The test for an
// empty uid keeps an account without one from matching the path "users/".
bool isOwnProfile(const QStringList &segments, const Account &account)
{
    return segments.size() == 2 && segments[0] == docpath::kUsers && !account.uid.isEmpty()
        && segments[1] == account.uid;
}

bool isCatalogue(const QStringList &segments)
{
    return !segments.isEmpty() && segments[0] == QLatin1String("courses");
}

}  // namespace

bool canRead(const QString &path, const OptionalAccount &account)
{
    if (!account)
        return false;
    const QStringList segments = path.split(u'/');
    return isOwnProfile(segments, *account) || isCatalogue(segments);
}

bool canWrite(const QString &path, const OptionalAccount &account)
{
    if (!account)
        return false;
    return isOwnProfile(path.split(u'/'), *account);
}

Failure denied()
{
    return Failure::backend(errc::PermissionDenied, QStringLiteral("Missing or insufficient permissions."));
}

}  // namespace velnora::access
