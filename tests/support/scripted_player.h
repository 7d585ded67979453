#pragma once

#include "player/video_player.h"

#include <QStringList>

namespace velnora::testing {

// A VideoPlayer without mpv or a picture: it records every operation it is
// asked for, and the test plays its part, telling it when the file loaded,
// where playback is and when the file ended. It keeps VideoPlayer's contract
// as MediaPlayer does: open() and stop() bump openSerial and reset the values
// at once, nothing repeats a value, completed turns false when a seek is
// issued, and play() on an ended file starts it again from 0.
class ScriptedPlayer : public VideoPlayer {
    Q_OBJECT

public:
    explicit ScriptedPlayer(QObject *parent = nullptr) : VideoPlayer(parent) {}

    qint64 position() const override { return m_position; }
    qint64 duration() const override { return m_duration; }
    bool isPlaying() const override { return m_playing; }
    bool isCompleted() const override { return m_completed; }
    int openSerial() const override { return m_openSerial; }
    int loadedSerial() const override { return m_loadedSerial; }

    void open(const QString &url) override;
    void play() override;
    void pause() override;
    void playOrPause() override;
    void seek(qint64 position) override;
    void stop() override;
    void dispose() override;

    // Every operation asked for so far, in order: "open <url>", "play",
    // "pause", "playOrPause", "seek <ms>", "stop", "dispose".
    const QStringList &calls() const { return m_calls; }
    // The addresses opened so far, in order.
    QStringList opened() const;
    bool isDisposed() const { return m_disposed; }

    // The file last opened has loaded and lasts `durationMs`: loadedSerial
    // catches up with openSerial, then the duration is reported; a pending
    // play() starts it.
    void load(qint64 durationMs);
    // Playback has reached `positionMs`.
    void reach(qint64 positionMs);
    // The file has played to its end: position at the duration, not
    // playing, completed.
    void end();

private:
    void beginNewFile();
    void setPosition(qint64 value);
    void setDuration(qint64 value);
    void setPlaying(bool value);
    void setCompleted(bool value);
    bool loaded() const { return m_loadedSerial == m_openSerial && m_openSerial > 0; }

    QStringList m_calls;
    bool m_disposed = false;
    bool m_paused = true;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    bool m_playing = false;
    bool m_completed = false;
    int m_openSerial = 0;
    int m_loadedSerial = 0;
};

}  // namespace velnora::testing
