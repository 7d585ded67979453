#pragma once

#include "models/video_model.h"
#include "pages/course_player/frame_steps.h"
#include "pages/course_player/lesson_list_model.h"
#include "pages/course_player/player_keys.h"
#include "pages/course_player/player_overlay_state.h"
#include "player/media_player.h"
#include "player/video_player.h"
#include "providers/app_providers.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickWindow>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace velnora {

class ProviderState;
template <class T>
class StreamProvider;

// The state of the course player page: the media player, which lesson is
// current, the 90 % completion rule, the countdown to the next lesson, and
// the overlay (PlayerOverlayState: its hide timer, times and actions, passed
// on here). CoursePlayerPage.qml makes one and draws from it:
//
//     CoursePlayerPageState {
//         providers: page.providers
//         courseId: page.courseId; courseTitle: page.courseTitle
//         window: page.Window.window
//     }
//
// The provider container, which the page was given by the router, is where
// the lesson list, the profile and the course service come from.
//
// Set-up runs once the QML object is complete (or at setUp() from C++); it
// makes the player (a MediaPlayer, unless one was given with setPlayer()),
// listens to its position and end-of-file values, starts the hide timer and
// applies the first-lesson rule whenever the course's lesson list arrives.
// Everything the state does with the player goes through VideoPlayer.
// Tear-down runs at tearDown() or at destruction, whichever comes first.
// From tear-down on the state counts as no longer shown: every timer, player
// value, frame callback and notice action that arrives later does nothing.
//
// Which positions count: positions are taken only from the file the state
// itself opened last (the player's openSerial at that open, and only once
// that file has loaded), and the after-frame step that records a completion
// is dropped when another lesson has been opened since it was scheduled. A
// position of the file being replaced can therefore never mark the lesson
// that replaces it.
class CoursePlayerPageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(velnora::AppProviders *providers READ providers WRITE setProviders NOTIFY providersChanged)
    Q_PROPERTY(QString courseId READ courseId WRITE setCourseId NOTIFY courseIdChanged)
    Q_PROPERTY(QString courseTitle READ courseTitle WRITE setCourseTitle NOTIFY courseTitleChanged)
    // The window whose frames the completion step waits for.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

    // The player as the page's VideoView draws it: null until set-up, and
    // under a given player that is no MediaPlayer (it has no picture).
    Q_PROPERTY(velnora::MediaPlayer *player READ player NOTIFY playerChanged)
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(bool playbackStarted READ playbackStarted NOTIFY playbackStartedChanged)
    Q_PROPERTY(bool completionRecorded READ completionRecorded NOTIFY completionRecordedChanged)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY controlsVisibleChanged)
    // The course panel's tab: 0 "Dersler", 1 "Hakkında".
    Q_PROPERTY(int tabIndex READ tabIndex WRITE setTabIndex NOTIFY tabIndexChanged)
    Q_PROPERTY(bool countdownRunning READ countdownRunning NOTIFY countdownRunningChanged)

    // What the page shows from the course's lesson list.
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY contentChanged)
    Q_PROPERTY(velnora::LessonListModel *lessons READ lessons CONSTANT)
    Q_PROPERTY(int lessonCount READ lessonCount NOTIFY contentChanged)
    Q_PROPERTY(QString currentLessonTitle READ currentLessonTitle NOTIFY currentLessonTitleChanged)
    Q_PROPERTY(QString aboutText READ aboutText NOTIFY contentChanged)

    // The bottom bar, from the player's position and duration.
    Q_PROPERTY(QString positionText READ positionText NOTIFY timesChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY timesChanged)
    Q_PROPERTY(double seekMaximum READ seekMaximum NOTIFY timesChanged)
    Q_PROPERTY(double seekValue READ seekValue NOTIFY timesChanged)
    // The seek bar's value as a screen reader says it: "position / duration".
    Q_PROPERTY(QString seekValueText READ seekValueText NOTIFY timesChanged)

    // The keyboard: the page's keys and the lesson it has selected.
    Q_PROPERTY(velnora::PlayerKeys *keys READ keys CONSTANT)

    // Timer lengths; tests shorten them.
    Q_PROPERTY(int hideDelayMs READ hideDelayMs WRITE setHideDelayMs NOTIFY timingChanged)
    Q_PROPERTY(int nextLessonDelayMs READ nextLessonDelayMs WRITE setNextLessonDelayMs NOTIFY timingChanged)

public:
    enum Content {
        Loading,  // no lesson list yet
        Failed,   // the lesson stream failed: errorText
        Empty,    // the course has no lessons: "İçerik yok."
        Lessons,  // player and course panel
    };
    Q_ENUM(Content)

    static constexpr int kHideDelayMs = PlayerOverlayState::kHideDelayMs;
    static constexpr int kNextLessonDelayMs = 10000;
    static constexpr int kSkipMs = PlayerOverlayState::kSkipMs;

    explicit CoursePlayerPageState(QObject *parent = nullptr);
    explicit CoursePlayerPageState(AppProviders *providers, QObject *parent = nullptr);
    ~CoursePlayerPageState() override;

    AppProviders *providers() const { return m_providers; }
    void setProviders(AppProviders *providers);
    QString courseId() const { return m_courseId; }
    void setCourseId(const QString &id);
    QString courseTitle() const { return m_courseTitle; }
    void setCourseTitle(const QString &title);
    QQuickWindow *window() const { return m_frameSteps.window(); }
    void setWindow(QQuickWindow *window);

    MediaPlayer *player() const { return qobject_cast<MediaPlayer *>(m_player.data()); }
    // Plays through `player` instead of a MediaPlayer of its own. Before
    // set-up only; the state does not own it, and stops and disposes it at
    // tear-down as its own.
    void setPlayer(VideoPlayer *player);
    bool isShown() const { return m_shown; }
    int currentIndex() const { return m_currentIndex; }
    bool playbackStarted() const { return m_playbackStarted; }
    bool completionRecorded() const { return m_completionRecorded; }
    bool controlsVisible() const { return m_overlay.controlsVisible(); }
    int tabIndex() const { return m_tabIndex; }
    void setTabIndex(int index);
    bool countdownRunning() const { return m_nextLessonTimer.isActive(); }

    Content content() const { return m_content; }
    QString errorText() const { return m_errorText; }
    LessonListModel *lessons() { return &m_lessons; }
    int lessonCount() const { return int(m_lessons.lessons().size()); }
    QString currentLessonTitle() const;
    QString aboutText() const;

    QString positionText() const { return m_overlay.positionText(); }
    QString durationText() const { return m_overlay.durationText(); }
    double seekMaximum() const { return m_overlay.seekMaximum(); }
    double seekValue() const { return m_overlay.seekValue(); }
    QString seekValueText() const { return positionText() + QStringLiteral(" / ") + durationText(); }

    PlayerKeys *keys() { return &m_keys; }

    int hideDelayMs() const { return m_overlay.hideDelayMs(); }
    void setHideDelayMs(int ms) { m_overlay.setHideDelayMs(ms); }
    int nextLessonDelayMs() const { return m_nextLessonDelayMs; }
    void setNextLessonDelayMs(int ms);

    // QQmlParserStatus: set-up once the page has given its properties.
    void classBegin() override {}
    void componentComplete() override { setUp(); }

    // Makes the player, listens to it and to the lesson list, starts the hide
    // timer. Once only.
    void setUp();
    // Stops listening, stops the timers, stops and releases the player. Once
    // only; the page calls it when its close starts (so that nothing it
    // started goes on while it slides away), the destructor calls it too.
    Q_INVOKABLE void tearDown();

    // Opens the lesson at `index` (its address `videoUrl`) and plays it from
    // the start. Does nothing for the current lesson once playback has
    // started, and for an empty address.
    void _playVideo(const QString &videoUrl, int index);
    // Records the current lesson as finished once `positionMs` reaches 90 %
    // of the duration (whole milliseconds), after the next frame.
    void _checkVideoProgress(qint64 positionMs);
    // Sends the current lesson's completion; failures go to the log.
    QFuture<void> _markAsCompleted();
    // The current lesson ended: shows the countdown bar and opens the next
    // lesson when it runs out, unless this was the last lesson.
    void _handleVideoEnd();
    // Hides the overlay controls once hideDelayMs has passed from now.
    void _resetHideTimer() { m_overlay.resetHideTimer(); }
    // Shows or hides the overlay controls.
    void _toggleControls() { m_overlay.toggleControls(); }
    // "HH:MM:SS" from whole milliseconds, hours at least two digits.
    static QString _formatDuration(qint64 ms) { return PlayerOverlayState::formatDuration(ms); }

    // Whether `positionMs` is at least 90 % of `durationMs`, both whole
    // milliseconds; never for a duration of 0.
    static bool reachesCompletion(qint64 positionMs, qint64 durationMs);

    // For QML.
    Q_INVOKABLE void playVideo(const QString &videoUrl, int index) { _playVideo(videoUrl, index); }
    Q_INVOKABLE void toggleControls() { _toggleControls(); }
    // Shows the overlay controls (if hidden) and restarts their hide timer.
    Q_INVOKABLE void showControls() { m_overlay.showControls(); }
    // One key press on the page (see PlayerKeys); true when it was used.
    Q_INVOKABLE bool handleKey(int key, int modifiers, bool autoRepeat = false)
    {
        return m_keys.handleKey(key, modifiers, autoRepeat);
    }
    Q_INVOKABLE void resetHideTimer() { _resetHideTimer(); }
    Q_INVOKABLE static QString formatDuration(qint64 ms) { return _formatDuration(ms); }
    // Overlay controls: each acts on the player, then restarts the hide timer.
    Q_INVOKABLE void playOrPause() { m_overlay.playOrPause(); }
    Q_INVOKABLE void replay10() { m_overlay.replay10(); }
    Q_INVOKABLE void forward10() { m_overlay.forward10(); }
    // The seek bar: `seconds` truncated to whole seconds.
    Q_INVOKABLE void seekToSeconds(double seconds) { m_overlay.seekToSeconds(seconds); }
    // "İPTAL" on the countdown bar: stops the countdown and closes the bar,
    // while the page is shown; afterwards it does nothing.
    Q_INVOKABLE void cancelCountdown();

    // The two timers, as they run (read-only).
    const QTimer &_hideTimer() const { return m_overlay.hideTimer(); }
    const QTimer &_nextLessonTimer() const { return m_nextLessonTimer; }

signals:
    void providersChanged();
    void courseIdChanged();
    void courseTitleChanged();
    void windowChanged();
    void playerChanged();
    void shownChanged();
    void currentIndexChanged();
    void playbackStartedChanged();
    void completionRecordedChanged();
    void controlsVisibleChanged();
    void tabIndexChanged();
    void countdownRunningChanged();
    void contentChanged();
    void currentLessonTitleChanged();
    void timesChanged();
    void timingChanged();

private:
    StreamProvider<QList<VideoModel>> *videosProvider() const;
    // The lesson list the provider holds now, if any.
    std::optional<QList<VideoModel>> currentLessons() const;
    void lessonsChanged();
    void profileChanged();
    void applyFirstLessonRule();
    void setCompletionRecorded(bool recorded);
    void nextLessonTimeout();
    void stopCountdown();

    QPointer<AppProviders> m_providers;
    QString m_courseId;
    QString m_courseTitle;

    QPointer<VideoPlayer> m_player;
    bool m_setUp = false;
    bool m_tornDown = false;
    bool m_shown = false;

    int m_currentIndex = 0;
    bool m_playbackStarted = false;
    bool m_completionRecorded = false;
    int m_tabIndex = 0;

    // Which opening of a lesson is current: bumped by every _playVideo. The
    // player's openSerial of that open tells its values from older ones.
    quint64 m_opening = 0;
    int m_openSerial = -1;

    // The player's position and completed signals to _checkVideoProgress
    // and _handleVideoEnd.
    QMetaObject::Connection m_positionSubscription;
    QMetaObject::Connection m_completedSubscription;
    QMetaObject::Connection m_lessonsConnection;
    QMetaObject::Connection m_profileConnection;
    PlayerOverlayState m_overlay;
    QTimer m_nextLessonTimer;
    int m_nextLessonDelayMs = kNextLessonDelayMs;
    // The lesson list as it was when the countdown started.
    QList<VideoModel> m_countdownLessons;
    bool m_firstLessonQueued = false;

    // The completion step waits for the next frame of the window (see
    // _checkVideoProgress for why).
    FrameSteps m_frameSteps;

    Content m_content = Loading;
    QString m_errorText;
    LessonListModel m_lessons;
    PlayerKeys m_keys{*this};
};

}  // namespace velnora
