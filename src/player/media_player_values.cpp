#include "player/media_player.h"

#include "player/mpv_core.h"

#include <mpv/client.h>

#include <cmath>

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

}  // namespace

void MediaPlayer::observeProperties(mpv_handle *handle)
{
    for (int p = 0; p < PropCount; ++p)
        mpv_observe_property(handle, quint64(p), kProperties[p].name, kProperties[p].format);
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
    // Other property reads are none of the refresh's business.
    if (!(tag & kRefreshBit))
        return;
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
