#pragma once

#include "player/video_player.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace velnora {

// The course player's overlay: whether its controls show, the timer that
// hides them, the times of the bottom bar and the four actions on the
// player (play/pause, back 10 s, forward 10 s, seek). CoursePlayerPageState
// owns one and passes it on to QML.
//
// It acts only while active (the page is shown): the actions, the hide timer
// and toggleControls() do nothing before setActive(true) and after
// setActive(false).
class PlayerOverlayState : public QObject {
    Q_OBJECT

public:
    static constexpr int kHideDelayMs = 3000;
    static constexpr int kSkipMs = 10000;

    explicit PlayerOverlayState(QObject *parent = nullptr);

    // The player the actions and times use. timesChanged() is emitted when
    // a time as shown changes (whole seconds of position or duration), not
    // at every position mpv reports (about one per video frame).
    void setPlayer(VideoPlayer *player);
    // Deactivating also stops the hide timer.
    void setActive(bool active);

    bool controlsVisible() const { return m_controlsVisible; }
    int hideDelayMs() const { return m_hideDelayMs; }
    const QTimer &hideTimer() const { return m_hideTimer; }
    void setHideDelayMs(int ms);

    // Hides the controls once hideDelayMs has passed from now.
    void resetHideTimer();
    // Shows or hides the controls; shown, they hide again after the delay.
    void toggleControls();
    // Shows the controls (if hidden) and hides them again after the delay.
    void showControls();

    // Each acts on the player, then restarts the hide timer.
    void playOrPause();
    void replay10();
    void forward10();
    // The seek bar: `seconds` truncated to whole seconds.
    void seekToSeconds(double seconds);

    // "HH:MM:SS" from whole milliseconds, hours at least two digits.
    static QString formatDuration(qint64 ms);
    QString positionText() const;
    QString durationText() const;
    // The seek bar's range and value, in whole seconds.
    double seekMaximum() const;
    double seekValue() const;

signals:
    void controlsVisibleChanged();
    void timesChanged();
    void hideDelayChanged();

private:
    void setControlsVisible(bool visible);
    void updateTimes();

    QPointer<VideoPlayer> m_player;
    bool m_active = false;
    bool m_controlsVisible = true;
    QTimer m_hideTimer;
    int m_hideDelayMs = kHideDelayMs;
    // The whole seconds the times were last reported with.
    qint64 m_shownPosition = -1;
    qint64 m_shownDuration = -1;
};

}  // namespace velnora
