#include "player/media_player.h"

#include "player/mpv_core.h"

#include <QLoggingCategory>
#include <QUrl>

#include <mpv/client.h>

namespace velnora {

Q_LOGGING_CATEGORY(lcMediaPlayer, "velnora.player")

namespace {

QString failureText(int mpvError)
{
    return QStringLiteral("Video açılamadı: %1").arg(QString::fromUtf8(mpv_error_string(mpvError)));
}

}  // namespace

void MediaPlayer::drainEvents()
{
    m_wakeupPending.store(false);
    // Keeps the handle (and the event it returned) alive even when a
    // listener disposes the player while an event is handled.
    const std::shared_ptr<MpvCore> core = m_core;
    while (core && !m_disposed) {
        mpv_event *event = mpv_wait_event(core->handle(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MediaPlayer::handleEvent(const mpv_event &event)
{
    if (m_core)
        m_report.handleEvent(m_core->handle(), event);
    switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY:
        m_requests.finishRequest(event.reply_userdata, event.error,
                                 &static_cast<const mpv_event_command *>(event.data)->result);
        break;
    case MPV_EVENT_SET_PROPERTY_REPLY:
        m_requests.finishRequest(event.reply_userdata, event.error, nullptr);
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY:
        handleRefresh(event.reply_userdata, event.error, *static_cast<const mpv_event_property *>(event.data));
        break;
    case MPV_EVENT_PROPERTY_CHANGE:
        if (event.reply_userdata < PropCount)
            handleProperty(Prop(event.reply_userdata),
                           *static_cast<const mpv_event_property *>(event.data));
        break;
    case MPV_EVENT_START_FILE: {
        const auto *start = static_cast<const mpv_event_start_file *>(event.data);
        m_currentEntry = start->playlist_entry_id;
        m_currentLoaded = false;
        if (m_expectedEntry == -2 && m_expectedSerial == m_openSerial)
            m_expectedEntry = m_currentEntry;
        setFileReady(false);
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        m_currentLoaded = true;
        checkFileReady();
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        if (end->playlist_entry_id == m_currentEntry) {
            m_currentLoaded = false;
            setFileReady(false);
        }
        if (end->playlist_entry_id == m_expectedEntry && m_expectedSerial == m_openSerial)
            endLoadWait();
        if (end->reason != MPV_END_FILE_REASON_ERROR)
            break;
        // A file cut short because it had no video output is reopened when
        // a view draws it again; that is no failure of the address.
        if (m_videoNeedsReload || (m_views > 0 && !m_outputLive))
            break;
        if (end->playlist_entry_id == m_expectedEntry && m_expectedSerial == m_openSerial) {
            reportFailure(end->error);
        } else if (m_expectedEntry == -1) {
            // The reply to loadfile is still on its way.
            m_failedEntry = end->playlist_entry_id;
            m_failedError = end->error;
        }
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        m_restartAwaited = false;
        updateCompleted();
        break;
    default:
        break;
    }
}

void MediaPlayer::checkFileReady()
{
    if (m_fileReady || !m_currentLoaded || m_currentEntry < 0 || m_currentEntry != m_expectedEntry
        || m_expectedSerial != m_openSerial)
        return;
    m_fileReady = true;
    if (m_loadedSerial != m_openSerial) {
        m_loadedSerial = m_openSerial;
        emit loadedSerialChanged(m_loadedSerial);
    }
    updatePlaying();
    requestRefresh();
    endLoadWait();
}

void MediaPlayer::setFileReady(bool ready)
{
    m_fileReady = ready;
    updatePlaying();
}

void MediaPlayer::endLoadWait()
{
    if (!m_awaitingLoad)
        return;
    m_awaitingLoad = false;
    m_requests.pump();
}

void MediaPlayer::reportFailure(int mpvError)
{
    m_failedEntry = -1;
    fail(failureText(mpvError), m_address);
}

void MediaPlayer::fail(const QString &message, const QString &address)
{
    // The address without its query and fragment, which may carry a token.
    const QUrl url(address.trimmed());
    QString shown = url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1
        ? url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        : address.trimmed();
    // An address from the catalogue may be of any length: the log gets its
    // start, enough to find the lesson.
    constexpr qsizetype kShownLength = 300;
    if (shown.size() > kShownLength)
        shown = shown.left(kShownLength) + QStringLiteral("…");
    qCWarning(lcMediaPlayer).noquote() << QStringLiteral("Hata: %1 (%2)").arg(message, shown);
    emit error(message);
}

void MediaPlayer::handleOutput(bool live)
{
    if (m_disposed)
        return;
    if (!live) {
        m_outputLive = false;
        if (!m_address.isEmpty())
            m_videoNeedsReload = true;
        return;
    }
    m_outputLive = true;
    if (m_videoNeedsReload && !m_address.isEmpty()) {
        m_videoNeedsReload = false;
        // Same file, same serial: the values go on where they were. The
        // entry being replaced no longer counts as the one opened, so its
        // end (possibly an error) is not reported.
        m_expectedEntry = -1;
        m_awaitingLoad = false;
        enqueueLoad(m_openSerial, m_address, m_position);
    }
    m_requests.pump();
}

}  // namespace velnora
