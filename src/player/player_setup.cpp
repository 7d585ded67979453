#include "player/player_setup.h"

#include "player/mpv_library.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

#include <mpv/client.h>

#include <clocale>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velnora {

namespace {

// The options of a player's handle, set before mpv_initialize.
constexpr const char *kPlayerOptions[][2] = {
    // No user configuration, scripts or helper programs.
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"input-default-bindings", "no"},
    // A file never leads mpv on to other addresses: no playlists from files
    // or the network that could name devices or local files, and no
    // references inside media files (QuickTime reference movies and the like).
    {"load-unsafe-playlists", "no"},
    {"access-references", "no"},
    // Lessons over https come only from a server whose certificate the
    // system trusts (see tlsCaFile).
    {"tls-verify", "yes"},
    {"input-vo-keyboard", "no"},
    {"terminal", "no"},
    {"osc", "no"},
    // Playback.
    {"idle", "yes"},
    {"pause", "yes"},
    {"keep-open", "yes"},
    {"hr-seek", "yes"},
    {"network-timeout", "5"},
    {"cache", "yes"},
    // The view draws subtitle text itself.
    {"sub-visibility", "no"},
    // Video goes to the render context of a VideoView.
    {"vo", "libmpv"},
    {"vid", "auto"},
#ifdef Q_OS_WIN
    // Decoded by Direct3D 11 and copied back to system memory: the render
    // context is desktop OpenGL (WGL), into which mpv cannot map D3D11
    // frames directly, so plain d3d11va would fall back to software.
    {"hwdec", "d3d11va-copy"},
#else
    // VA-API or VDPAU where the render context can take their frames (on
    // X11 that needs Qt on EGL, which the app asks for at start-up), software
    // decoding otherwise.
    {"hwdec", "auto-safe"},
#endif
    {"scale", "bilinear"},
    {"dscale", "bilinear"},
    {"cscale", "bilinear"},
    // The render thread never sleeps inside mpv waiting for a frame's
    // display time.
    {"video-timing-offset", "0"},
};

// Players come and go with every course opened, each with its decoder's
// frames and its video output's buffers: large blocks, many of them freed by
// other threads than the one that made them. glibc serves blocks from 128
// KiB up with mappings of their own, returned to the system when freed, but
// raises that threshold after each such block is freed, up to 32 MiB; from
// then on the buffers of the next players are carved out of its arenas,
// which fragment, and the resident size grows with every player though the
// memory in use stays level. Fixing the threshold at its starting value
// keeps them mapped.
constexpr int kGlibcStartingThreshold = 128 * 1024;

void keepLargeBlocksMapped()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kGlibcStartingThreshold);
#endif
}

// Fixing the mapping threshold also fixes the free space a heap keeps at its
// top before giving it back: the same 128 KiB. While a video plays, the
// software renderer takes and frees a few MiB of work memory in every frame
// (its command blocks, the frame's vertices); with that little kept, each
// frame handed it back to the system and faulted it in again, which doubled
// the render thread's time. So while a player lives each heap keeps 8 MiB
// (inside the range glibc's own moving threshold reaches), and once the last
// player is gone the starting 128 KiB again.
constexpr int kHeapTopKeptWhilePlaying = 8 * 1024 * 1024;
QMutex g_heapTopMutex;
int g_heapTopHolders = 0;

// The certificate file set for the players to come; empty: the system's.
QMutex g_caMutex;
QString g_caFile;

// The system's CA bundle, where the TLS library behind mpv (GnuTLS or
// OpenSSL inside FFmpeg) needs a file to find it.
QString systemCaBundle()
{
#ifdef Q_OS_WIN
    return {};  // Schannel reads the system's store itself
#else
    for (const char *path : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                             "/etc/ssl/ca-bundle.pem", "/etc/pki/tls/cacert.pem", "/etc/ssl/cert.pem"}) {
        if (QFile::exists(QString::fromLatin1(path)))
            return QString::fromLatin1(path);
    }
    return {};
#endif
}

}  // namespace

QString tlsCaFile()
{
    QMutexLocker lock(&g_caMutex);
    return g_caFile.isEmpty() ? systemCaBundle() : g_caFile;
}

void setTlsCaFile(const QString &path)
{
    QMutexLocker lock(&g_caMutex);
    g_caFile = path;
}

void holdFrameWorkMemory()
{
    QMutexLocker lock(&g_heapTopMutex);
#if defined(__GLIBC__)
    if (g_heapTopHolders == 0)
        mallopt(M_TRIM_THRESHOLD, kHeapTopKeptWhilePlaying);
#endif
    ++g_heapTopHolders;
}

void releaseFrameWorkMemory()
{
    QMutexLocker lock(&g_heapTopMutex);
    if (g_heapTopHolders == 0)
        return;
    --g_heapTopHolders;
#if defined(__GLIBC__)
    if (g_heapTopHolders == 0)
        mallopt(M_TRIM_THRESHOLD, kGlibcStartingThreshold);
#endif
}

QFuture<bool> prepareMediaLibrary()
{
    keepLargeBlocksMapped();
    // libmpv refuses to start under a locale whose decimal point is not ".".
    std::setlocale(LC_NUMERIC, "C");
    return mediaLibraryLoaded();
}

bool initMediaLibrary()
{
    prepareMediaLibrary();
    // Waits for libmpv; null without it.
    mpv_handle *handle = mpv_create();
    if (!handle)
        return false;
    mpv_set_option_string(handle, "config", "no");
    mpv_set_option_string(handle, "terminal", "no");
    mpv_set_option_string(handle, "vo", "null");
    mpv_set_option_string(handle, "ao", "null");
    const bool ready = mpv_initialize(handle) >= 0;
    mpv_terminate_destroy(handle);
    return ready;
}

mpv_handle *createPlayerHandle()
{
    // mpv refuses to start unless numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *handle = mpv_create();
    if (!handle)
        return nullptr;
    for (const auto &option : kPlayerOptions)
        mpv_set_option_string(handle, option[0], option[1]);
    const QString caFile = tlsCaFile();
    if (!caFile.isEmpty())
        mpv_set_option_string(handle, "tls-ca-file", QFile::encodeName(caFile).constData());
    if (mpv_initialize(handle) < 0) {
        mpv_terminate_destroy(handle);
        return nullptr;
    }
    return handle;
}

}  // namespace velnora
