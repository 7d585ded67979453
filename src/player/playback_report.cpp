/*
 * Follows a handle's events through one file at a time: the start event resets the state, the
 * loaded event lets the file be reported, and the first playback restart after it asks for the
 * decoder. The drop counts are logged at most once per file, either after two fresh reads when the
 * end is reached, or from the values held when the end event comes first.
 */
#include "player/playback_report.h"

#include <QDebug>

#include <mpv/client.h>

namespace velnora {

namespace {

// The first three tag observations, which arrive as property changes; the kRead ones tag single
// reads, which arrive as replies.
enum Tag : quint64 {
    kDrops = PlaybackReport::kFirstTag,
    kDecoderDrops,
    kEof,
    kReadDecoder,
    kReadDrops,
    kReadDecoderDrops,
};

constexpr const char *kDropsName = "frame-drop-count";
constexpr const char *kDecoderDropsName = "decoder-frame-drop-count";

// Valid only for property changes and get-property replies, whose data points to an
// mpv_event_property.
const mpv_event_property &propertyOf(const mpv_event &event)
{
    return *static_cast<const mpv_event_property *>(event.data);
}

bool isInt64(const mpv_event_property &property)
{
    return property.format == MPV_FORMAT_INT64 && property.data;
}

// Gives 0 when the event carries no integer, as for a property mpv reports as unavailable.
qint64 int64Of(const mpv_event_property &property)
{
    return isInt64(property) ? *static_cast<const int64_t *>(property.data) : 0;
}

}  // namespace

void PlaybackReport::observe(mpv_handle *handle)
{
    mpv_observe_property(handle, kDrops, kDropsName, MPV_FORMAT_INT64);
    mpv_observe_property(handle, kDecoderDrops, kDecoderDropsName, MPV_FORMAT_INT64);
    mpv_observe_property(handle, kEof, "eof-reached", MPV_FORMAT_FLAG);
}

void PlaybackReport::handleEvent(mpv_handle *handle, const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_START_FILE:
        m_fileLoaded = false;
        m_decoderAsked = false;
        m_dropsLogged = false;
        m_drops = 0;
        m_decoderDrops = 0;
        m_countReadsPending = 0;
        break;
    case MPV_EVENT_FILE_LOADED:
        m_fileLoaded = true;
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        // The first picture is decoded: the decoder is settled.
        if (m_fileLoaded && !m_decoderAsked) {
            // A seek ends in a playback restart too; this flag keeps the question to one per file.
            m_decoderAsked = true;
            mpv_get_property_async(handle, kReadDecoder, "hwdec-current", MPV_FORMAT_STRING);
        }
        break;
    case MPV_EVENT_END_FILE:
        // Has to come before the flag is cleared, since logDrops() writes nothing without a loaded
        // file.
        logDrops();
        m_fileLoaded = false;
        break;
    case MPV_EVENT_PROPERTY_CHANGE:
        switch (event.reply_userdata) {
        case kDrops:
            m_drops = int64Of(propertyOf(event));
            break;
        case kDecoderDrops:
            m_decoderDrops = int64Of(propertyOf(event));
            break;
        case kEof: {
            const mpv_event_property &property = propertyOf(event);
            const bool ended = property.format == MPV_FORMAT_FLAG && property.data
                               && *static_cast<const int *>(property.data) != 0;
            // The file stays open at its end; read the final counts.
            if (ended && m_fileLoaded && !m_dropsLogged && m_countReadsPending == 0) {
                // One for each read below: the first reply takes it to 1, the second to 0, which
                // writes the line. While it is not 0, another end notice sends no further reads.
                m_countReadsPending = 2;
                mpv_get_property_async(handle, kReadDrops, kDropsName, MPV_FORMAT_INT64);
                mpv_get_property_async(handle, kReadDecoderDrops, kDecoderDropsName, MPV_FORMAT_INT64);
            }
            break;
        }
        default:
            break;
        }
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY: {
        const mpv_event_property &property = propertyOf(event);
        switch (event.reply_userdata) {
        case kReadDecoder:
            if (event.error >= 0 && property.format == MPV_FORMAT_STRING && property.data && m_fileLoaded)
                qInfo().noquote() << QStringLiteral("Velnora: player: decoder %1")
                                         .arg(QString::fromUtf8(*static_cast<char *const *>(property.data)));
            break;
        case kReadDrops:
        case kReadDecoderDrops:
            if (m_countReadsPending == 0)
                break;  // a new file has started meanwhile
            // A failed read leaves the last observed count in place but still counts as answered,
            // so the line gets written all the same.
            if (event.error >= 0 && isInt64(property))
                (event.reply_userdata == kReadDrops ? m_drops : m_decoderDrops) = int64Of(property);
            if (--m_countReadsPending == 0)
                logDrops();
            break;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
}

void PlaybackReport::logDrops()
{
    // Both the second read reply and the end event lead here; whichever comes first writes the
    // line, and the other finds the flag set.
    if (!m_fileLoaded || m_dropsLogged)
        return;
    m_dropsLogged = true;
    qInfo().noquote() << QStringLiteral("Velnora: player: dropped frames %1 (decoder %2)")
                             .arg(m_drops)
                             .arg(m_decoderDrops);
}

}  // namespace velnora
