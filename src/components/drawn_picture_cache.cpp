#include "components/drawn_picture_cache.h"

#include "core/app_identity.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QDataStream>
#include <QtEndian>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>

namespace velnora {

namespace {

constexpr quint32 kMagic = 0x56445043;  // "VDPC"
// Pictures larger than a screen are not kept (nor read).
constexpr int kLargest = 4096;
constexpr qint64 kMostBytes = 12 + qint64(kLargest) * kLargest * 4;
constexpr int kMostFiles = 256;

// This build of the program: its version, and its file's size and time, so
// that a rebuilt or updated program draws its pictures afresh.
const QString &buildKey()
{
    static const QString key = [] {
        const QFileInfo program(QCoreApplication::applicationFilePath());
        return QStringLiteral("%1|%2|%3|%4")
            .arg(appVersion(), program.absoluteFilePath())
            .arg(program.size())
            .arg(program.lastModified().toMSecsSinceEpoch());
    }();
    return key;
}

QMutex &directoryLock()
{
    static QMutex lock;
    return lock;
}

QString &directorySetting()
{
    static QString directory;
    return directory;
}

QImage read(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly) || in.size() > kMostBytes)
        return {};
    const QByteArray packed = in.readAll();
    // qUncompress makes room for the size the file claims: a file that
    // claims more than the largest picture is refused before that.
    if (packed.size() < 4 || qFromBigEndian<quint32>(packed.constData()) > quint32(kMostBytes))
        return {};
    const QByteArray bytes = qUncompress(packed);
    QDataStream stream(bytes);
    quint32 magic = 0, width = 0, height = 0;
    stream >> magic >> width >> height;
    if (stream.status() != QDataStream::Ok || magic != kMagic || width == 0 || height == 0 || width > kLargest
        || height > kLargest)
        return {};
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    const qsizetype rowBytes = qsizetype(width) * 4;
    if (image.isNull() || bytes.size() != 12 + rowBytes * qsizetype(height))
        return {};
    const char *pixels = bytes.constData() + 12;
    for (int y = 0; y < image.height(); ++y)
        memcpy(image.scanLine(y), pixels + rowBytes * y, size_t(rowBytes));
    return image;
}

void write(const QString &file, const QImage &drawn)
{
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || image.width() > kLargest || image.height() > kLargest)
        return;
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << kMagic << quint32(image.width()) << quint32(image.height());
        for (int y = 0; y < image.height(); ++y)
            stream.writeRawData(reinterpret_cast<const char *>(image.constScanLine(y)), image.width() * 4);
    }
    QDir dir(QFileInfo(file).path());
    if (!dir.mkpath(QStringLiteral(".")))
        return;
    // The pictures of earlier builds are never read again: let them go
    // before they pile up.
    if (dir.entryList(QDir::Files).size() >= kMostFiles) {
        dir.removeRecursively();
        dir.mkpath(QStringLiteral("."));
    }
    // Whole or not at all: another copy of the app may read it meanwhile.
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly) && out.write(qCompress(bytes, 1)) >= 0)
        out.commit();
}

}  // namespace

QString DrawnPictureCache::directory()
{
    QMutexLocker locker(&directoryLock());
    if (!directorySetting().isEmpty())
        return directorySetting();
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/drawn-pictures");
}

void DrawnPictureCache::setDirectory(const QString &directory)
{
    QMutexLocker locker(&directoryLock());
    directorySetting() = directory;
}

QString DrawnPictureCache::fileFor(const QString &key)
{
    const QString dir = directory();
    if (dir.isEmpty())
        return {};
    const QByteArray hash = QCryptographicHash::hash((buildKey() + u'\n' + key).toUtf8(), QCryptographicHash::Sha256);
    return dir + u'/' + QString::fromLatin1(hash.toHex().left(32)) + QStringLiteral(".pic");
}

QImage DrawnPictureCache::picture(const QString &key, const std::function<QImage()> &draw)
{
    const QString file = fileFor(key);
    if (!file.isEmpty()) {
        QImage kept = read(file);
        if (!kept.isNull())
            return kept;
    }
    QImage image = draw();
    if (!file.isEmpty() && !image.isNull())
        write(file, image);
    return image;
}

}  // namespace velnora
