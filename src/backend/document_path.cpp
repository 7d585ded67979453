/*
 * Works on slash-separated paths as plain strings, without touching the store: both validity
 * checks share one segment counter and differ only in the parity they accept.
 */
#include "backend/document_path.h"

namespace velnora::docpath {

namespace {
// Returns -1 for a path that cannot be used, which is why both callers test n > 0 before the
// parity. "courses//l1" splits into an empty middle part and gives -1.
int validSegmentCount(const QString &path)
{
    if (path.isEmpty())
        return -1;
    const QStringList parts = path.split(u'/');
    for (const QString &p : parts) {
        if (p.isEmpty() || p == QStringLiteral(".") || p == QStringLiteral(".."))
            return -1;
    }
    return int(parts.size());
}
}  // namespace

bool isValidDocument(const QString &path)
{
    const int n = validSegmentCount(path);
    return n > 0 && n % 2 == 0;
}

bool isValidCollection(const QString &path)
{
    const int n = validSegmentCount(path);
    return n > 0 && n % 2 == 1;
}

QString lastSegment(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

QString join(const QString &collection, const QString &id)
{
    return collection + u'/' + id;
}

QString userProfile(const QString &uid)
{
    return join(kUsers, uid);
}

}  // namespace velnora::docpath
