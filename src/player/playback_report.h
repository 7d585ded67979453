#pragma once

#include <QString>
#include <QtGlobal>

struct mpv_event;
struct mpv_handle;

namespace velnora {

// Writes to the log, for each file a player plays, which decoder mpv chose,
// once the first picture has been decoded:
//     Velnora: player: decoder <hwdec-current>      ("no": decoded in software)
// and at the end of the file (its end reached, or it was stopped, replaced
// or failed after loading) how many frames were dropped, by the video output
// and by the decoder:
//     Velnora: player: dropped frames <frame-drop-count> (decoder <decoder-frame-drop-count>)
// Fed with every event of the player's handle. Its property observations and
// reads carry reply tags of its own, from kFirstTag on, which no other
// listener of the handle uses.
class PlaybackReport {
public:
    static constexpr quint64 kFirstTag = 0x7e570000;

    static void observe(mpv_handle *handle);
    void handleEvent(mpv_handle *handle, const mpv_event &event);

private:
    void logDrops();

    bool m_fileLoaded = false;
    bool m_decoderAsked = false;
    bool m_dropsLogged = false;
    // Counts as last observed; read afresh when the end is reached.
    qint64 m_drops = 0;
    qint64 m_decoderDrops = 0;
    int m_countReadsPending = 0;
};

}  // namespace velnora
