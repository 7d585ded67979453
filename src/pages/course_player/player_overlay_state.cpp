/*
 * Tracks whether the overlay's controls are visible and turns its actions into player calls. The
 * player actions share one path: return at once while inactive, call the player if there is one,
 * then restart the single-shot hide timer, so the delay counts from the latest action. Times take
 * another path: player signals reach updateTimes(), which passes on only changes in whole seconds,
 * and the text and seek bar getters then read the player directly. Times are reported even while
 * inactive.
 */
#include "pages/course_player/player_overlay_state.h"

#include <cmath>

namespace velnora {

namespace {

QString twoDigits(qint64 value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

}  // namespace

PlayerOverlayState::PlayerOverlayState(QObject *parent) : QObject(parent)
{
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        if (m_active)
            setControlsVisible(false);
    });
}

void PlayerOverlayState::setPlayer(VideoPlayer *player)
{
    m_player = player;
    connect(m_player, &VideoPlayer::positionChanged, this, &PlayerOverlayState::updateTimes);
    connect(m_player, &VideoPlayer::durationChanged, this, &PlayerOverlayState::updateTimes);
    // Picks up the times the player already has. The shown values start at -1, which no clamped
    // time can equal, so the first call emits even at zero.
    updateTimes();
}

void PlayerOverlayState::updateTimes()
{
    // Every time shown (texts and seek bar) is in whole seconds.
    const qint64 position = m_player ? qMax<qint64>(0, m_player->position()) / 1000 : 0;
    const qint64 duration = m_player ? qMax<qint64>(0, m_player->duration()) / 1000 : 0;
    // Positions of 12,040 and 12,960 ms both count as 12, so moving between them emits nothing;
    // 13,000 ms does.
    if (position == m_shownPosition && duration == m_shownDuration)
        return;
    m_shownPosition = position;
    m_shownDuration = duration;
    emit timesChanged();
}

void PlayerOverlayState::setActive(bool active)
{
    // Activating does not start the timer: the controls stay as they are until an action or
    // resetHideTimer() starts the countdown.
    m_active = active;
    if (!active)
        m_hideTimer.stop();
}

void PlayerOverlayState::setHideDelayMs(int ms)
{
    if (ms == m_hideDelayMs)
        return;
    // A countdown already running keeps its old length; the new delay applies from the next
    // restart.
    m_hideDelayMs = qMax(0, ms);
    emit hideDelayChanged();
}

void PlayerOverlayState::resetHideTimer()
{
    if (!m_active)
        return;
    // Starting a running QTimer restarts it, so repeated actions never leave two timeouts pending.
    m_hideTimer.start(m_hideDelayMs);
}

void PlayerOverlayState::toggleControls()
{
    if (!m_active)
        return;
    setControlsVisible(!m_controlsVisible);
    if (m_controlsVisible)
        resetHideTimer();
    else
        m_hideTimer.stop();
}

void PlayerOverlayState::showControls()
{
    if (!m_active)
        return;
    setControlsVisible(true);
    resetHideTimer();
}

void PlayerOverlayState::playOrPause()
{
    if (!m_active)
        return;
    if (m_player)
        m_player->playOrPause();
    resetHideTimer();
}

void PlayerOverlayState::replay10()
{
    if (!m_active)
        return;
    // At 4,000 ms this seeks to 0 instead of -6,000.
    if (m_player)
        m_player->seek(qMax<qint64>(0, m_player->position() - kSkipMs));
    resetHideTimer();
}

void PlayerOverlayState::forward10()
{
    if (!m_active)
        return;
    if (m_player)
        m_player->seek(m_player->position() + kSkipMs);
    resetHideTimer();
}

void PlayerOverlayState::seekToSeconds(double seconds)
{
    if (!m_active)
        return;
    // NaN and infinity have no integer value to convert to, so they cause no seek, though the
    // timer still restarts. 12.9 seeks to 12,000 ms.
    if (m_player && std::isfinite(seconds))
        m_player->seek(qint64(std::trunc(seconds)) * 1000);
    resetHideTimer();
}

void PlayerOverlayState::setControlsVisible(bool visible)
{
    if (visible == m_controlsVisible)
        return;
    m_controlsVisible = visible;
    emit controlsVisibleChanged();
}

QString PlayerOverlayState::formatDuration(qint64 ms)
{
    ms = qMax<qint64>(0, ms);
    const qint64 hours = ms / 3600000;
    const qint64 minutes = ms / 60000;
    const qint64 seconds = ms / 1000;
    // The three values are totals, so the larger unit is taken off each: 3,725,000 ms gives 1
    // hour, 62 minutes and 3,725 seconds, shown as 01:02:05.
    return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes - 60 * hours) + QLatin1Char(':')
           + twoDigits(seconds - 60 * minutes);
}

QString PlayerOverlayState::positionText() const
{
    return formatDuration(m_player ? m_player->position() : 0);
}

QString PlayerOverlayState::durationText() const
{
    return formatDuration(m_player ? m_player->duration() : 0);
}

double PlayerOverlayState::seekMaximum() const
{
    return double(m_player ? m_player->duration() / 1000 : 0);
}

double PlayerOverlayState::seekValue() const
{
    const double value = double(m_player ? m_player->position() / 1000 : 0);
    // While the duration is still 0 the value stays 0 as well, whatever the position, so it never
    // lies beyond the bar's range.
    return qBound(0.0, value, seekMaximum());
}

}  // namespace velnora
