/*
 * Plays the part of a video player from plain fields: the app's calls are logged and change the
 * state, and the test's load(), reach() and end() supply what a real file would. The two serials
 * tie these together, since a file counts as loaded only while they are equal and above 0. Changes
 * pass through setters that store first and then signal, so a handler reads the new value. After
 * dispose() further operations are neither logged nor acted on.
 */
#include "support/scripted_player.h"

namespace velnora::testing {

void ScriptedPlayer::open(const QString &url)
{
    if (m_disposed)
        return;
    m_calls << QStringLiteral("open ") + url;
    beginNewFile();
}

void ScriptedPlayer::play()
{
    if (m_disposed)
        return;
    m_calls << QStringLiteral("play");
    // Restarting goes through seek(), so the log shows "play" followed by "seek 0".
    if (m_completed)
        seek(0);
    m_paused = false;
    // Before the file has loaded this stays false, and the cleared m_paused is what lets load()
    // start playback later.
    setPlaying(loaded());
}

void ScriptedPlayer::pause()
{
    if (m_disposed)
        return;
    m_calls << QStringLiteral("pause");
    m_paused = true;
    setPlaying(false);
}

void ScriptedPlayer::playOrPause()
{
    if (m_disposed)
        return;
    m_calls << QStringLiteral("playOrPause");
    if (m_completed)
        seek(0);
    m_paused = !m_paused;
    setPlaying(!m_paused && loaded());
}

void ScriptedPlayer::seek(qint64 position)
{
    if (m_disposed)
        return;
    // The log keeps the position as asked for, while the state is clamped: seek(-50) logs "seek
    // -50" and moves a loaded file to 0.
    m_calls << QStringLiteral("seek ") + QString::number(position);
    setCompleted(false);
    if (loaded())
        setPosition(qMax<qint64>(0, position));
}

void ScriptedPlayer::stop()
{
    if (m_disposed)
        return;
    m_calls << QStringLiteral("stop");
    beginNewFile();
}

void ScriptedPlayer::dispose()
{
    if (m_disposed)
        return;
    m_calls << QStringLiteral("dispose");
    // Set before the signal below, so operations called from its handler are already ignored.
    m_disposed = true;
    setPlaying(false);
}

QStringList ScriptedPlayer::opened() const
{
    QStringList urls;
    const QString prefix = QStringLiteral("open ");
    for (const QString &call : m_calls) {
        if (call.startsWith(prefix))
            urls << call.mid(prefix.size());
    }
    return urls;
}

void ScriptedPlayer::load(qint64 durationMs)
{
    if (m_disposed || m_openSerial == 0)
        return;
    if (m_loadedSerial != m_openSerial) {
        m_loadedSerial = m_openSerial;
        emit loadedSerialChanged(m_loadedSerial);
    }
    setDuration(durationMs);
    setPlaying(!m_paused);
}

void ScriptedPlayer::reach(qint64 positionMs)
{
    if (m_disposed || !loaded())
        return;
    setPosition(positionMs);
}

void ScriptedPlayer::end()
{
    if (m_disposed || !loaded())
        return;
    // The player keeps the last frame and pauses there.
    setPosition(m_duration);
    // With the pause noted here, a later playOrPause() flips it to playing and starts again from
    // 0.
    m_paused = true;
    setPlaying(false);
    setCompleted(true);
}

void ScriptedPlayer::beginNewFile()
{
    // The serial moves first, so loaded() is already false when the resets below signal. m_paused
    // is left alone, so a wish to play carries over to the next file.
    ++m_openSerial;
    emit openSerialChanged(m_openSerial);
    setPosition(0);
    setDuration(0);
    setPlaying(false);
    setCompleted(false);
}

void ScriptedPlayer::setPosition(qint64 value)
{
    if (value == m_position)
        return;
    m_position = value;
    emit positionChanged(value);
}

void ScriptedPlayer::setDuration(qint64 value)
{
    if (value == m_duration)
        return;
    m_duration = value;
    emit durationChanged(value);
}

void ScriptedPlayer::setPlaying(bool value)
{
    if (value == m_playing)
        return;
    m_playing = value;
    emit playingChanged(value);
}

void ScriptedPlayer::setCompleted(bool value)
{
    if (value == m_completed)
        return;
    m_completed = value;
    emit completedChanged(value);
}

}  // namespace velnora::testing
