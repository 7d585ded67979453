#include "player/media_player.h"

#include "player/media_address.h"
#include "player/mpv_core.h"

#include <QMetaObject>
#include <QPointer>

#include <mpv/client.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <vector>

namespace velnora {

namespace {

struct ObservedProperty {
    const char *name;
    mpv_format format;
};

// Indexed by MediaPlayer::Prop.
constexpr ObservedProperty kProperties[] = {
    {"time-pos", MPV_FORMAT_DOUBLE},   {"duration", MPV_FORMAT_DOUBLE},
    {"eof-reached", MPV_FORMAT_FLAG},  {"pause", MPV_FORMAT_FLAG},
    {"sub-text", MPV_FORMAT_STRING},   {"dwidth", MPV_FORMAT_INT64},
    {"dheight", MPV_FORMAT_INT64},
};

// Replies to the value refresh after a file has loaded carry this bit; the
// rest of the tag holds the property, its change count and the open serial.
constexpr quint64 kRefreshBit = quint64(1) << 63;

quint64 refreshTag(int prop, quint32 version, int serial)
{
    return kRefreshBit | (quint64(prop & 0xff) << 48) | (quint64(version & 0xffff) << 32)
           | quint32(serial);
}

// Seconds to whole milliseconds, by way of whole microseconds.
qint64 toMilliseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    return qint64(std::llround(seconds * 1e6) / 1000);
}

QString secondsText(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 4);
}

QString failureText(int mpvError)
{
    return QStringLiteral("Video açılamadı: %1").arg(QString::fromUtf8(mpv_error_string(mpvError)));
}

// A stream of the values a signal of `player` carries.
template <class T, class Signal>
Stream<T> signalStream(MediaPlayer *player, Signal signal)
{
    QPointer<MediaPlayer> source(player);
    return Stream<T>([source, signal](const Sink<T> &out) {
        if (!source)
            return Subscription([] {});
        const QMetaObject::Connection connection =
            QObject::connect(source, signal, source, [out](T value) { out.value(value); });
        return Subscription([connection] { QObject::disconnect(connection); });
    });
}

}  // namespace

MediaPlayer::MediaPlayer(QObject *parent) : QObject(parent)
{
    initialise();
}

MediaPlayer::~MediaPlayer()
{
    shutdown(false);
}

void MediaPlayer::initialise()
{
    // mpv refuses to start unless numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *handle = mpv_create();
    if (!handle)
        return;

    static const char *const options[][2] = {
        // No user configuration, scripts or helper programs.
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"input-default-bindings", "no"},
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
        {"hwdec", "d3d11va"},
#else
        {"hwdec", "auto-safe"},
#endif
        {"scale", "bilinear"},
        {"dscale", "bilinear"},
        {"cscale", "bilinear"},
        // The render thread never sleeps inside mpv waiting for a frame's
        // display time.
        {"video-timing-offset", "0"},
    };
    for (const auto &option : options)
        mpv_set_option_string(handle, option[0], option[1]);

    if (mpv_initialize(handle) < 0) {
        mpv_terminate_destroy(handle);
        return;
    }
    for (int p = 0; p < PropCount; ++p)
        mpv_observe_property(handle, quint64(p), kProperties[p].name, kProperties[p].format);

    m_core = std::make_shared<MpvCore>(handle);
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
    m_steps.clear();
    m_replyHandler = {};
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

Stream<qint64> MediaPlayer::positionStream()
{
    return signalStream<qint64>(this, &MediaPlayer::positionChanged);
}

Stream<qint64> MediaPlayer::durationStream()
{
    return signalStream<qint64>(this, &MediaPlayer::durationChanged);
}

Stream<bool> MediaPlayer::playingStream()
{
    return signalStream<bool>(this, &MediaPlayer::playingChanged);
}

Stream<bool> MediaPlayer::completedStream()
{
    return signalStream<bool>(this, &MediaPlayer::completedChanged);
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
    pump();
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
            [this, serial] {
                if (serial == m_openSerial && !m_disposed)
                    emit error(QStringLiteral("Video açılamadı: oynatıcı başlatılamadı"));
            },
            Qt::QueuedConnection);
        return;
    }
    if (!address) {
        // Treated like an address that cannot be reached: the previous file
        // is unloaded and the failure is reported in turn.
        enqueue([this, serial] {
            if (serial == m_openSerial)
                command({"stop"});
        });
        enqueue([this, serial] {
            if (serial == m_openSerial)
                emit error(QStringLiteral("Video açılamadı: desteklenmeyen adres"));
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
    enqueue([this] { restartIfEnded(); });
    enqueue([this] { setMpvProperty("pause", "no"); });
}

void MediaPlayer::pause()
{
    if (m_disposed)
        return;
    enqueue([this] { setMpvProperty("pause", "yes"); });
}

void MediaPlayer::playOrPause()
{
    if (m_disposed)
        return;
    enqueue([this] { restartIfEnded(); });
    enqueue([this] { command({"cycle", "pause"}); });
}

void MediaPlayer::seek(qint64 position)
{
    if (m_disposed)
        return;
    position = qMax<qint64>(0, position);
    ++m_seeksQueued;
    updateCompleted();
    enqueue([this, position] {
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
    enqueue([this, serial] {
        // A later open replaces the file anyway.
        if (serial == m_openSerial)
            command({"stop"});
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
    enqueue([this, serial, address, startMs] {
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
        commandNode(&args, [this, serial](int error, const mpv_node *result) {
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
    command({"seek", secondsText(position).toUtf8(), "absolute"}, [this](int error, const mpv_node *) {
        if (error < 0) {
            // No seek happens, so no restart will come.
            m_restartAwaited = false;
            updateCompleted();
        }
    });
}

// --------------------------------------------------------------- the queue

bool MediaPlayer::canRun() const
{
    return m_core && !m_disposed && m_awaitedReply == 0 && !m_awaitingLoad
           && (m_views == 0 || m_outputLive);
}

void MediaPlayer::enqueue(Step step)
{
    m_steps.push_back(std::move(step));
    pump();
}

void MediaPlayer::pump()
{
    if (m_pumping)
        return;
    m_pumping = true;
    while (canRun() && !m_steps.empty()) {
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        step();
    }
    m_pumping = false;
}

void MediaPlayer::command(const QList<QByteArray> &args, ReplyHandler onReply)
{
    std::vector<const char *> argv;
    for (const QByteArray &arg : args)
        argv.push_back(arg.constData());
    argv.push_back(nullptr);
    const quint64 id = m_nextReply++;
    const int rc = mpv_command_async(m_core->handle(), id, argv.data());
    if (rc < 0) {
        if (onReply)
            onReply(rc, nullptr);
        return;
    }
    m_awaitedReply = id;
    m_replyHandler = std::move(onReply);
}

void MediaPlayer::commandNode(mpv_node *args, ReplyHandler onReply)
{
    const quint64 id = m_nextReply++;
    const int rc = mpv_command_node_async(m_core->handle(), id, args);
    if (rc < 0) {
        if (onReply)
            onReply(rc, nullptr);
        return;
    }
    m_awaitedReply = id;
    m_replyHandler = std::move(onReply);
}

void MediaPlayer::setMpvProperty(const char *name, const char *value)
{
    const quint64 id = m_nextReply++;
    const char *data = value;
    if (mpv_set_property_async(m_core->handle(), id, name, MPV_FORMAT_STRING, &data) >= 0) {
        m_awaitedReply = id;
        m_replyHandler = {};
    }
}

void MediaPlayer::finishRequest(quint64 id, int error, const mpv_node *result)
{
    if (id == 0 || id != m_awaitedReply)
        return;
    m_awaitedReply = 0;
    ReplyHandler handler = std::move(m_replyHandler);
    m_replyHandler = {};
    if (handler)
        handler(error, result);
    pump();
}

// ------------------------------------------------------------------ events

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
    switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY:
        finishRequest(event.reply_userdata, event.error,
                      &static_cast<const mpv_event_command *>(event.data)->result);
        break;
    case MPV_EVENT_SET_PROPERTY_REPLY:
        finishRequest(event.reply_userdata, event.error, nullptr);
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY:
        if (event.reply_userdata & kRefreshBit)
            handleRefresh(event.reply_userdata, event.error,
                          *static_cast<const mpv_event_property *>(event.data));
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

void MediaPlayer::handleProperty(Prop prop, const mpv_event_property &property)
{
    if (prop == Pause) {
        if (property.format == MPV_FORMAT_FLAG) {
            m_pause = *static_cast<const int *>(property.data) != 0;
            updatePlaying();
        }
        return;
    }
    ++m_versions[prop];
    // Values are only taken from the file last opened, once it has loaded.
    if (!m_fileReady)
        return;
    applyValue(prop, property);
}

void MediaPlayer::handleRefresh(quint64 tag, int error, const mpv_event_property &property)
{
    const int prop = int((tag >> 48) & 0xff);
    const quint32 version = quint32((tag >> 32) & 0xffff);
    const int serial = int(quint32(tag));
    if (error < 0 || prop >= PropCount || !m_fileReady || serial != m_openSerial)
        return;
    // A change reported after the refresh was asked for is newer.
    if (version != (m_versions[prop] & 0xffff))
        return;
    applyValue(Prop(prop), property);
}

void MediaPlayer::applyValue(Prop prop, const mpv_event_property &property)
{
    const bool none = property.format == MPV_FORMAT_NONE || !property.data;
    switch (prop) {
    case TimePos:
        if (!none && property.format == MPV_FORMAT_DOUBLE)
            setPosition(toMilliseconds(*static_cast<const double *>(property.data)));
        break;
    case Duration:
        setDuration(none || property.format != MPV_FORMAT_DOUBLE
                        ? 0
                        : toMilliseconds(*static_cast<const double *>(property.data)));
        break;
    case EofReached:
        m_eof = !none && property.format == MPV_FORMAT_FLAG
                && *static_cast<const int *>(property.data) != 0;
        // A change of eof-reached after a seek means the seek has landed.
        m_restartAwaited = false;
        updateCompleted();
        updatePlaying();
        break;
    case SubText:
        setSubtitleText(none || property.format != MPV_FORMAT_STRING
                            ? QString()
                            : QString::fromUtf8(*static_cast<char *const *>(property.data)));
        break;
    case Width:
    case Height: {
        const qint64 value = none || property.format != MPV_FORMAT_INT64
                                 ? 0
                                 : *static_cast<const int64_t *>(property.data);
        QSize size = m_videoSize;
        if (prop == Width)
            size.setWidth(int(value));
        else
            size.setHeight(int(value));
        setVideoSize(size);
        break;
    }
    case Pause:
    case PropCount:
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

void MediaPlayer::requestRefresh()
{
    // Values mpv reported while the file was loading were ignored; ask again.
    if (!m_core)
        return;
    for (int p = 0; p < PropCount; ++p) {
        if (p == Pause)
            continue;
        mpv_get_property_async(m_core->handle(), refreshTag(p, m_versions[p], m_openSerial),
                               kProperties[p].name, kProperties[p].format);
    }
}

void MediaPlayer::endLoadWait()
{
    if (!m_awaitingLoad)
        return;
    m_awaitingLoad = false;
    pump();
}

void MediaPlayer::reportFailure(int mpvError)
{
    m_failedEntry = -1;
    emit error(failureText(mpvError));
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
    pump();
}

// ------------------------------------------------------------ reported values

void MediaPlayer::setPosition(qint64 value)
{
    if (m_disposed || value == m_position)
        return;
    m_position = value;
    emit positionChanged(value);
}

void MediaPlayer::setDuration(qint64 value)
{
    if (m_disposed || value == m_duration)
        return;
    m_duration = value;
    emit durationChanged(value);
}

void MediaPlayer::setSubtitleText(const QString &value)
{
    if (m_disposed || value == m_subtitleText)
        return;
    m_subtitleText = value;
    emit subtitleTextChanged(value);
}

void MediaPlayer::setVideoSize(QSize value)
{
    if (m_disposed || value == m_videoSize)
        return;
    m_videoSize = value;
    emit videoSizeChanged(value);
}

void MediaPlayer::updatePlaying()
{
    const bool value = !m_pause && m_fileReady && !m_eof;
    if (m_disposed || value == m_playing)
        return;
    m_playing = value;
    emit playingChanged(value);
}

void MediaPlayer::updateCompleted()
{
    const bool value = m_eof && m_seeksQueued == 0 && !m_restartAwaited;
    if (m_disposed || value == m_completed)
        return;
    m_completed = value;
    emit completedChanged(value);
}

}  // namespace velnora
