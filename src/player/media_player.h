#pragma once

#include "player/mpv_request_queue.h"
#include "player/playback_report.h"
#include "player/video_player.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>

struct mpv_event;
struct mpv_event_property;
struct mpv_handle;
struct mpv_node;

namespace velnora {

class MpvCore;

// The VideoPlayer that plays through libmpv. Made from QML (`MediaPlayer {}`)
// or owned by C++; a VideoView draws its picture.
//
// Operations (open, play, pause, playOrPause, seek, stop) are queued and run
// strictly in the order they were issued, each one after mpv has answered the
// previous one; an open counts as done once its file has loaded or failed
// (or a later open or stop has replaced it), so a seek or play issued after
// it applies to the new file. While a VideoView is attached, they also wait until the view
// has its video output (the mpv render context) in place, since mpv cannot
// show a file it opened without one. dispose() drops whatever is still queued;
// nothing runs after it. Every call returns at once; the UI never waits for
// mpv.
//
// Values are Qt properties with change signals, delivered on the UI thread.
// No signal repeats the previous value. Times are whole milliseconds (mpv's
// seconds rounded to the microsecond, then truncated).
//  - position: mpv's time-pos. duration: mpv's duration (0 while unknown).
//  - playing: not paused, a file loaded, and its end not reached.
//  - completed: mpv's eof-reached. It turns false as soon as a seek is issued
//    and follows eof-reached again once that seek has landed, so a seek back
//    and the next end report false, then true again.
//  - subtitleText: the current subtitle line (mpv's sub-text); mpv itself does
//    not draw subtitles.
//  - videoSize: the picture's display size, (0, 0) while unknown.
//  - error(message): a file could not be opened: an unreachable or unreadable
//    address, or one that is refused (see mpvAddressFor). Reported once per
//    open(), after the earlier queued operations.
//
// Which file the values belong to: every open() and stop() increments
// openSerial and, at once, resets position and duration to 0, playing and
// completed to false and subtitleText to "", reporting those changes. From
// then on position, duration, completed, subtitleText and videoSize report
// nothing from any earlier file: mpv's values are ignored until mpv reports
// the new file loaded, and then loadedSerial becomes equal to openSerial
// (its change signal comes before the first value of the new file). A
// listener that sees a position after calling open() can therefore rely on it
// belonging to the file it opened.
//
// If the video output goes away while a file is open (the VideoView is
// destroyed, or was not there when the file was opened) and comes back, the
// player reopens the same address at the last position to get its picture
// back; openSerial does not change and values keep flowing for the same file.
//
// position, duration, playing, completed, openSerial and loadedSerial, and
// the operations, are those of VideoPlayer (named here with its namespace,
// so that the QML type description links the two).
class MediaPlayer : public velnora::VideoPlayer {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString subtitleText READ subtitleText NOTIFY subtitleTextChanged)
    Q_PROPERTY(QSize videoSize READ videoSize NOTIFY videoSizeChanged)
    Q_PROPERTY(bool disposed READ isDisposed NOTIFY disposedChanged)

public:
    explicit MediaPlayer(QObject *parent = nullptr);
    ~MediaPlayer() override;

    qint64 position() const override { return m_position; }
    qint64 duration() const override { return m_duration; }
    bool isPlaying() const override { return m_playing; }
    bool isCompleted() const override { return m_completed; }
    QString subtitleText() const { return m_subtitleText; }
    QSize videoSize() const { return m_videoSize; }
    int openSerial() const override { return m_openSerial; }
    int loadedSerial() const override { return m_loadedSerial; }
    bool isDisposed() const { return m_disposed; }

    // Replaces the current file with `url` (http:, https:, file: or an
    // absolute path), starting at 0. Does not change pause: a new player is
    // paused, so call play() to start.
    void open(const QString &url) override;
    // Unpauses; a file that has reached its end starts again from 0.
    void play() override;
    void pause() override;
    // Toggles pause; a file that has reached its end starts again from 0.
    void playOrPause() override;
    // Exact seek to `position` milliseconds from the start (negative means
    // 0). A position beyond the end is passed on as it is.
    void seek(qint64 position) override;
    // Unloads the current file.
    void stop() override;
    // Stops playback, drops queued operations and lets go of mpv. Safe to
    // call more than once; the destructor calls it too.
    void dispose() override;

    // For VideoView: the shared handle (null once disposed), and how many
    // views draw this player.
    std::shared_ptr<MpvCore> core() const { return m_core; }
    void attachView();
    void detachView();

signals:
    void subtitleTextChanged(const QString &text);
    void videoSizeChanged(QSize size);
    void disposedChanged();
    void error(const QString &message);

private:
    enum Prop { TimePos, Duration, EofReached, Pause, SubText, Width, Height, PropCount };

    // Life cycle and operations (media_player.cpp).
    static void wakeup(void *self);
    void initialise();
    void shutdown(bool notify);
    bool canRunRequests() const;
    void beginNewFile();
    void enqueueLoad(int serial, const QString &address, qint64 startMs);
    void loadReplied(int serial, int error, const mpv_node *result);
    void restartIfEnded();
    void seekNow(qint64 position);

    // mpv's events: which file is loaded, replies, video output
    // (media_player_events.cpp).
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void checkFileReady();
    void setFileReady(bool ready);
    void reportFailure(int mpvError);
    // Logs a "Hata: " line naming the address and emits error(message).
    void fail(const QString &message, const QString &address);
    void endLoadWait();
    void handleOutput(bool live);

    // mpv's property values to the reported values
    // (media_player_values.cpp).
    static void observeProperties(mpv_handle *handle);
    void handleProperty(Prop prop, const mpv_event_property &property);
    void handleRefresh(quint64 tag, int error, const mpv_event_property &property);
    void applyValue(Prop prop, const mpv_event_property &property);
    void requestRefresh();
    void setPosition(qint64 value);
    void setDuration(qint64 value);
    void setSubtitleText(const QString &value);
    void setVideoSize(QSize value);
    void updatePlaying();
    void updateCompleted();

    std::shared_ptr<MpvCore> m_core;
    std::atomic<bool> m_wakeupPending{false};
    PlaybackReport m_report;  // decoder and dropped frames, to the log
    bool m_disposed = false;

    // Queue of operations; one mpv request in flight at a time.
    MpvRequestQueue m_requests{[this] { return canRunRequests(); }};
    bool m_awaitingLoad = false;  // an open runs until its file loaded or failed

    // Video output.
    int m_views = 0;
    bool m_outputLive = false;
    bool m_videoNeedsReload = false;

    // Which file mpv plays and whether it is the one last opened.
    int m_openSerial = 0;
    int m_loadedSerial = 0;
    QString m_address;
    int m_expectedSerial = 0;
    qint64 m_expectedEntry = -1;
    qint64 m_currentEntry = -1;
    bool m_currentLoaded = false;
    bool m_fileReady = false;
    qint64 m_failedEntry = -1;
    int m_failedError = 0;

    // mpv's state as far as it matters here.
    bool m_pause = true;
    bool m_eof = false;
    int m_seeksQueued = 0;
    bool m_restartAwaited = false;
    quint32 m_versions[PropCount] = {};

    // Reported values.
    qint64 m_position = 0;
    qint64 m_duration = 0;
    bool m_playing = false;
    bool m_completed = false;
    QString m_subtitleText;
    QSize m_videoSize;
};

}  // namespace velnora
