#pragma once

// What the playback benchmarks read from the player's mpv handle.

#include "player/media_player.h"
#include "player/mpv_core.h"

#include <QString>

#include <mpv/client.h>

namespace velnora::bench {

// An mpv property as text; "?" when the player has no core or mpv has no
// value.
inline QString mpvProperty(MediaPlayer *player, const char *name)
{
    if (!player->core())
        return QStringLiteral("?");
    char *value = mpv_get_property_string(player->core()->handle(), name);
    const QString text = value ? QString::fromUtf8(value) : QStringLiteral("?");
    mpv_free(value);
    return text;
}

}  // namespace velnora::bench
