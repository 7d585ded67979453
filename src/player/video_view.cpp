#include "player/video_view.h"

#include "player/media_player.h"
#include "player/mpv_renderer.h"
#include "player/screen_awake.h"

#include <QGuiApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QQuickWindow>

namespace velnora {

namespace {

Q_LOGGING_CATEGORY(lcVideoView, "velnora.player.view")

// The view that draws in each window (UI thread only).
QHash<QQuickWindow *, VideoView *> &viewsByWindow()
{
    static QHash<QQuickWindow *, VideoView *> views;
    return views;
}

// The item's opacity as drawn: its own times its ancestors'.
qreal drawnOpacity(const QQuickItem *item)
{
    qreal opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

}  // namespace

VideoView::VideoView(QQuickItem *parent)
    : QQuickItem(parent),
      m_relay(std::make_shared<RepaintRelay>(this)),
      m_link(std::make_shared<VideoViewLink>()),
      m_awake(new ScreenAwake(this))
{
    m_link->view = this;
    setFlag(ItemHasContents);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &VideoView::handleApplicationState);
    // A parent given here put the item in its window before this class
    // could hear of it.
    attachToWindow(window());
}

VideoView::~VideoView()
{
    m_relay->detach();
    {
        std::lock_guard lock(m_link->mutex);
        m_link->view = nullptr;
    }
    if (m_window && viewsByWindow().value(m_window) == this)
        viewsByWindow().remove(m_window);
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

VideoPlacement VideoView::placement() const
{
    VideoPlacement p;
    p.drawing = m_drawing;
    if (!m_drawing || !m_window)
        return p;
    const qreal ratio = m_window->effectiveDevicePixelRatio();
    p.target = QSize(qRound(m_window->width() * ratio), qRound(m_window->height() * ratio));
    const QRectF scene = mapRectToScene(QRectF(0, 0, width(), height()));
    p.rect = QRect(QPoint(qRound(scene.left() * ratio), qRound(scene.top() * ratio)),
                   QPoint(qRound(scene.right() * ratio) - 1, qRound(scene.bottom() * ratio) - 1));
    p.core = m_player ? m_player->core() : nullptr;
    p.clear = m_window->color();
    return p;
}

QSGNode *VideoView::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    // Nothing to show in the scene itself: the node only carries the
    // renderer, which draws beneath the scene.
    if (!node && m_window)
        node = new VideoNode(m_window, m_relay, m_link);
    return node;
}

void VideoView::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemSceneChange)
        attachToWindow(value.window);
    QQuickItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemOpacityHasChanged)
        refresh();
}

void VideoView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    update();  // the picture follows at the next frame
    refresh();
}

void VideoView::attachToWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    auto &views = viewsByWindow();
    if (m_window) {
        disconnect(m_window, nullptr, this, nullptr);
        if (views.value(m_window) == this)
            views.remove(m_window);
    }
    m_window = nullptr;
    if (window) {
        if (views.contains(window)) {
            qCWarning(lcVideoView) << "A window shows one VideoView; this one stays empty.";
        } else {
            views.insert(window, this);
            m_window = window;
            // Once a frame, before the scene is synchronised: whether the
            // view draws follows its (and its ancestors') visibility and
            // opacity, e.g. through a page transition.
            connect(window, &QQuickWindow::afterAnimating, this, &VideoView::refresh);
            connect(window, &QQuickWindow::widthChanged, this, [this] { update(); });
            connect(window, &QQuickWindow::heightChanged, this, [this] { update(); });
        }
    }
    refresh();
}

void VideoView::refresh()
{
    const bool drawing = m_window && isVisible() && width() > 0 && height() > 0
                         && drawnOpacity(this) > 0.999;
    if (drawing == m_drawing)
        return;
    m_drawing = drawing;
    update();
    emit drawingChanged();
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
