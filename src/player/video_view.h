#pragma once

#include <QPointer>
#include <QQuickFramebufferObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velnora {

class MediaPlayer;
class RepaintRelay;
class ScreenAwake;

// Shows the video of a MediaPlayer: `VideoView { player: thePlayer }`.
//
// The picture is scaled to fit the item with its aspect ratio kept, centred,
// with black around it (bilinear scaling, done by mpv while it draws into the
// item's framebuffer). The item repaints only when mpv has a new frame (or
// when it is resized), never on a clock of its own. It draws no controls and
// no subtitles; the player's subtitleText is there for the page to show.
//
// While the player plays, the display is kept awake. When the application is
// hidden or suspended, a playing player is paused; it is not resumed on
// return.
//
// One view per player. Keep the view alive across layout changes: when a
// view goes away mpv loses its video output (the player then reopens the
// file at the same position once a view draws it again).
//
// Needs Qt Quick on OpenGL (QQuickWindow::setGraphicsApi).
class VideoView : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velnora::MediaPlayer *player READ player WRITE setPlayer NOTIFY playerChanged)

public:
    explicit VideoView(QQuickItem *parent = nullptr);
    ~VideoView() override;

    MediaPlayer *player() const { return m_player; }
    void setPlayer(MediaPlayer *player);

    Renderer *createRenderer() const override;

    // True while the display is being kept awake for this view.
    bool keepsDisplayAwake() const;

signals:
    void playerChanged();

private:
    void updateAwake();
    void handleApplicationState(Qt::ApplicationState state);

    QPointer<MediaPlayer> m_player;
    std::shared_ptr<RepaintRelay> m_relay;
    ScreenAwake *m_awake;
};

}  // namespace velnora
