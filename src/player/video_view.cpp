#include "player/video_view.h"

#include "player/media_player.h"
#include "player/mpv_renderer.h"
#include "player/screen_awake.h"

#include <QGuiApplication>

namespace velnora {

VideoView::VideoView(QQuickItem *parent)
    : QQuickFramebufferObject(parent),
      m_relay(std::make_shared<RepaintRelay>(this)),
      m_awake(new ScreenAwake(this))
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &VideoView::handleApplicationState);
}

VideoView::~VideoView()
{
    m_relay->detach();
    if (m_player) {
        disconnect(m_player, nullptr, this, nullptr);
        m_player->detachView();
    }
}

void VideoView::setPlayer(MediaPlayer *player)
{
    if (player == m_player)
        return;
    if (m_player) {
        disconnect(m_player, nullptr, this, nullptr);
        m_player->detachView();
    }
    m_player = player;
    if (player) {
        player->attachView();
        connect(player, &MediaPlayer::playingChanged, this, &VideoView::updateAwake);
        connect(player, &MediaPlayer::disposedChanged, this, [this] {
            updateAwake();
            update();  // the renderer lets go of mpv at its next frame
        });
        connect(player, &QObject::destroyed, this, [this] {
            updateAwake();
            update();
            emit playerChanged();
        });
    }
    updateAwake();
    update();
    emit playerChanged();
}

QQuickFramebufferObject::Renderer *VideoView::createRenderer() const
{
    return new MpvRenderer(m_relay);
}

bool VideoView::keepsDisplayAwake() const
{
    return m_awake->isActive();
}

void VideoView::updateAwake()
{
    m_awake->setActive(m_player && m_player->isPlaying());
}

void VideoView::handleApplicationState(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationHidden && state != Qt::ApplicationSuspended)
        return;
    if (m_player && m_player->isPlaying())
        m_player->pause();
}

}  // namespace velnora
