#include "player/media_address.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace velnora {

namespace {

// Absolute, and on this machine: no "//host/share" (or "\\\\host\\share")
// network paths, and no ":/..." Qt resource paths, which mpv cannot read.
bool isLocalAbsolutePath(const QString &path)
{
    if (path.startsWith(QLatin1String("//")) || path.startsWith(QLatin1String("\\\\"))
        || path.startsWith(QLatin1Char(':')))
        return false;
    return QDir::isAbsolutePath(path);
}

// A regular file, also after following links: no device, FIFO, socket or
// folder, and nothing of the kernel's own file systems, whose entries
// (/proc/self/environ and the like) claim to be regular files.
bool isRegularLocalFile(const QString &path)
{
    // isFile() follows links, and is false for devices, FIFOs and sockets.
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return false;
    const QString target = info.canonicalFilePath();
    if (target.isEmpty())
        return false;
    for (const char *kernel : {"/proc/", "/sys/", "/dev/"}) {
        if (target.startsWith(QLatin1String(kernel)))
            return false;
    }
    return true;
}

// The cleaned path when it names a regular local file.
std::optional<QString> localFile(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    if (!isRegularLocalFile(clean))
        return std::nullopt;
    return clean;
}

}  // namespace

std::optional<QString> mpvAddressFor(const QString &address)
{
    const QString text = address.trimmed();
    if (text.isEmpty() || text.contains(QChar(0)))
        return std::nullopt;

    if (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        const QUrl url(text, QUrl::TolerantMode);
        if (!url.isValid() || url.host().isEmpty())
            return std::nullopt;
        const QString scheme = url.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            return std::nullopt;
        return url.toString(QUrl::FullyEncoded);
    }

    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(text, QUrl::TolerantMode);
        if (!url.isValid() || !url.isLocalFile())
            return std::nullopt;
        // file://host/... is a network share on Windows, where opening it
        // would hand the user's credentials to that host.
        if (!url.host().isEmpty())
            return std::nullopt;
        const QString path = url.toLocalFile();
        if (path.isEmpty() || !isLocalAbsolutePath(path))
            return std::nullopt;
        return localFile(path);
    }

    // A plain path: only absolute ones. mpv takes a leading "name://" as a
    // protocol, which an absolute path can never start with.
    if (isLocalAbsolutePath(text))
        return localFile(text);
    return std::nullopt;
}

}  // namespace velnora
