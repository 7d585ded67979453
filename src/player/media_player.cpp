#include "player/media_player.h"

#include "player/media_address.h"
#include "player/mpv_core.h"
#include "player/player_setup.h"

#include <QMetaObject>

#include <mpv/client.h>

#include <cstring>

namespace velnora {

namespace {

QString secondsText(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 4);
}

}  // namespace

MediaPlayer::MediaPlayer(QObject *parent) : VideoPlayer(parent)
{
    initialise();
}

MediaPlayer::~MediaPlayer()
{
    shutdown(false);
}

void MediaPlayer::initialise()
{
    mpv_handle *handle = createPlayerHandle();
    if (!handle)
        return;
    observeProperties(handle);
    PlaybackReport::observe(handle);

    m_core = std::make_shared<MpvCore>(handle);
    m_requests.setHandle(handle);
    m_core->setOutputListener(this, [this](bool live) { handleOutput(live); });
    mpv_set_wakeup_callback(handle, &MediaPlayer::wakeup, this);
}

void MediaPlayer::wakeup(void *self)
{
    // Runs on one of mpv's threads. dispose() removes this callback (mpv
    // waits for a running call to finish), so `player` is alive here.
    auto *player = static_cast<MediaPlayer *>(self);
    if (!player->m_wakeupPending.exchange(true))
        QMetaObject::invokeMethod(player, &MediaPlayer::drainEvents, Qt::QueuedConnection);
}

void MediaPlayer::shutdown(bool notify)
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_requests.clear();
    if (m_core) {
        mpv_handle *handle = m_core->handle();
        mpv_set_wakeup_callback(handle, nullptr, nullptr);
        // A renderer may keep the handle a little longer; make sure nothing
        // plays meanwhile.
        const char *stopArgs[] = {"stop", nullptr};
        mpv_command_async(handle, 0, stopArgs);
        m_core->clearOutputListener();
        m_core->release();
        m_core.reset();
        m_requests.setHandle(nullptr);
    }
    const bool wasPlaying = m_playing;
    m_playing = false;
    if (notify) {
        if (wasPlaying)
            emit playingChanged(false);
        emit disposedChanged();
    }
}

void MediaPlayer::dispose()
{
    shutdown(true);
}

void MediaPlayer::attachView()
{
    ++m_views;
}

void MediaPlayer::detachView()
{
    if (m_views > 0)
        --m_views;
    // The view's render context goes with it, and mpv drops the picture (or
    // ends a file that has nothing else) before the renderer can tell.
    if (m_views == 0 && !m_address.isEmpty())
        m_videoNeedsReload = true;
    m_requests.pump();
}

// ---------------------------------------------------------------- operations

void MediaPlayer::open(const QString &url)
{
    if (m_disposed)
        return;
    beginNewFile();
    const int serial = m_openSerial;
    const auto address = mpvAddressFor(url);
    if (!m_core) {
        QMetaObject::invokeMethod(
            this,
            [this, serial, url] {
                if (serial == m_openSerial && !m_disposed)
                    fail(QStringLiteral("Video açılamadı: oynatıcı başlatılamadı"), url);
            },
            Qt::QueuedConnection);
        return;
    }
    if (!address) {
        // Treated like an address that cannot be reached: the previous file
        // is unloaded and the failure is reported in turn.
        m_requests.enqueue([this, serial] {
            if (serial == m_openSerial)
                m_requests.command({"stop"});
        });
        m_requests.enqueue([this, serial, url] {
            if (serial == m_openSerial)
                fail(QStringLiteral("Video açılamadı: desteklenmeyen adres"), url);
        });
        return;
    }
    m_address = *address;
    enqueueLoad(serial, *address, 0);
}

void MediaPlayer::play()
{
    if (m_disposed)
        return;
    m_requests.enqueue([this] { restartIfEnded(); });
    m_requests.enqueue([this] { m_requests.setProperty("pause", "no"); });
}

void MediaPlayer::pause()
{
    if (m_disposed)
        return;
    m_requests.enqueue([this] { m_requests.setProperty("pause", "yes"); });
}

void MediaPlayer::playOrPause()
{
    if (m_disposed)
        return;
    m_requests.enqueue([this] { restartIfEnded(); });
    m_requests.enqueue([this] { m_requests.command({"cycle", "pause"}); });
}

void MediaPlayer::seek(qint64 position)
{
    if (m_disposed)
        return;
    position = qMax<qint64>(0, position);
    ++m_seeksQueued;
    updateCompleted();
    m_requests.enqueue([this, position] {
        --m_seeksQueued;
        seekNow(position);
    });
}

void MediaPlayer::stop()
{
    if (m_disposed)
        return;
    beginNewFile();
    const int serial = m_openSerial;
    m_requests.enqueue([this, serial] {
        // A later open replaces the file anyway.
        if (serial == m_openSerial)
            m_requests.command({"stop"});
    });
}

void MediaPlayer::beginNewFile()
{
    // Whatever the previous open was waiting for no longer matters.
    m_awaitingLoad = false;
    ++m_openSerial;
    m_address.clear();
    m_expectedEntry = -1;
    m_failedEntry = -1;
    m_videoNeedsReload = false;
    m_fileReady = false;
    m_eof = false;
    m_restartAwaited = false;
    emit openSerialChanged(m_openSerial);
    setPosition(0);
    setDuration(0);
    updatePlaying();
    updateCompleted();
    setSubtitleText(QString());
    setVideoSize(QSize());
}

void MediaPlayer::enqueueLoad(int serial, const QString &address, qint64 startMs)
{
    m_requests.enqueue([this, serial, address, startMs] {
        // Skipped when a later open or stop has replaced it before it ran.
        if (serial != m_openSerial)
            return;
        // Without a video output mpv drops the picture; reopen once a view
        // has one.
        m_videoNeedsReload = !m_outputLive;
        const QByteArray url = address.toUtf8();
        const QByteArray start = "start=" + secondsText(startMs).toUtf8();
        mpv_node values[4];
        char *keys[4] = {const_cast<char *>("name"), const_cast<char *>("url"),
                         const_cast<char *>("flags"), const_cast<char *>("options")};
        const char *texts[4] = {"loadfile", url.constData(), "replace", start.constData()};
        for (int i = 0; i < 4; ++i) {
            values[i].format = MPV_FORMAT_STRING;
            values[i].u.string = const_cast<char *>(texts[i]);
        }
        mpv_node_list list{startMs > 0 ? 4 : 3, values, keys};
        mpv_node args;
        args.format = MPV_FORMAT_NODE_MAP;
        args.u.list = &list;
        m_awaitingLoad = true;
        m_requests.commandNode(&args, [this, serial](int error, const mpv_node *result) {
            loadReplied(serial, error, result);
        });
    });
}

void MediaPlayer::loadReplied(int serial, int error, const mpv_node *result)
{
    if (serial != m_openSerial)
        return;
    if (error < 0) {
        endLoadWait();
        reportFailure(error);
        return;
    }
    qint64 entry = -2;  // "the next file mpv starts" if mpv does not say
    if (result && result->format == MPV_FORMAT_NODE_MAP) {
        const mpv_node_list *list = result->u.list;
        for (int i = 0; i < list->num; ++i) {
            if (std::strcmp(list->keys[i], "playlist_entry_id") == 0
                && list->values[i].format == MPV_FORMAT_INT64)
                entry = list->values[i].u.int64;
        }
    }
    m_expectedSerial = serial;
    m_expectedEntry = entry;
    if (entry >= 0 && entry == m_failedEntry) {
        endLoadWait();
        reportFailure(m_failedError);
        return;
    }
    checkFileReady();
}

void MediaPlayer::restartIfEnded()
{
    if (m_fileReady && m_eof)
        seekNow(0);
}

void MediaPlayer::seekNow(qint64 position)
{
    m_restartAwaited = true;
    updateCompleted();
    m_requests.command({"seek", secondsText(position).toUtf8(), "absolute"}, [this](int error, const mpv_node *) {
        if (error < 0) {
            // No seek happens, so no restart will come.
            m_restartAwaited = false;
            updateCompleted();
        }
    });
}

bool MediaPlayer::canRunRequests() const
{
    return m_core && !m_disposed && !m_awaitingLoad && (m_views == 0 || m_outputLive);
}

}  // namespace velnora
