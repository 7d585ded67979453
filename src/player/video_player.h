#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velnora {

// What a page drives a video with: one file at a time, its operations, and
// its values as Qt properties with change signals. MediaPlayer plays through
// libmpv; a page takes any VideoPlayer, so its rules can run against a
// scripted one.
//
// The contract every player keeps (MediaPlayer documents it in full):
//  - Operations return at once and take effect in the order they were
//    issued; open() does not change pause, play() and playOrPause() start a
//    file that has reached its end again from 0.
//  - No change signal repeats the previous value. Times are whole
//    milliseconds; duration is 0 while unknown.
//  - completed turns true when the file reaches its end, and false when a
//    new file starts and as soon as a seek is issued.
//  - Every open() and stop() increments openSerial and at once resets
//    position and duration to 0 and playing and completed to false. Values
//    of an earlier file are not reported after that; loadedSerial becomes
//    equal to openSerial (signalled before the new file's first value) once
//    the file has loaded.
//  - After dispose() nothing runs and nothing is reported, except playing
//    turning false.
class VideoPlayer : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(qint64 position READ position NOTIFY positionChanged)
    Q_PROPERTY(qint64 duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)
    Q_PROPERTY(bool completed READ isCompleted NOTIFY completedChanged)
    Q_PROPERTY(int openSerial READ openSerial NOTIFY openSerialChanged)
    Q_PROPERTY(int loadedSerial READ loadedSerial NOTIFY loadedSerialChanged)

public:
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual bool isPlaying() const = 0;
    virtual bool isCompleted() const = 0;
    virtual int openSerial() const = 0;
    virtual int loadedSerial() const = 0;

    // Replaces the current file with `url`, starting at 0.
    Q_INVOKABLE virtual void open(const QString &url) = 0;
    // Unpauses.
    Q_INVOKABLE virtual void play() = 0;
    Q_INVOKABLE virtual void pause() = 0;
    // Toggles pause.
    Q_INVOKABLE virtual void playOrPause() = 0;
    // Exact seek to `position` milliseconds from the start (negative means
    // 0).
    Q_INVOKABLE virtual void seek(qint64 position) = 0;
    // Unloads the current file.
    Q_INVOKABLE virtual void stop() = 0;
    // Stops for good and lets go of whatever plays; safe to call more than
    // once.
    Q_INVOKABLE virtual void dispose() = 0;

signals:
    void positionChanged(qint64 position);
    void durationChanged(qint64 duration);
    void playingChanged(bool playing);
    void completedChanged(bool completed);
    void openSerialChanged(int serial);
    void loadedSerialChanged(int serial);

protected:
    explicit VideoPlayer(QObject *parent = nullptr) : QObject(parent) {}
};

}  // namespace velnora
