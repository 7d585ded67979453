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

// The views in each window (UI thread only): the one that draws there, and
// those waiting for it to leave, oldest first.
struct WindowViews {
    VideoView *holder = nullptr;
    QList<VideoView *> waiting;
};

QHash<QQuickWindow *, WindowViews> &viewsByWindow()
{
    static QHash<QQuickWindow *, WindowViews> views;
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
    leaveWindow();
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
    if (!m_drawing || !m_holdsWindow || !m_window)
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
    if (!node && m_holdsWindow && m_window)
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
    leaveWindow();
    m_window = window;
    if (window) {
        // A window that goes before its views takes their places with it.
        connect(window, &QObject::destroyed, this, [window] { viewsByWindow().remove(window); });
        WindowViews &views = viewsByWindow()[window];
        if (!views.holder) {
            views.holder = this;
            holdWindow();
        } else {
            // E.g. a page pushed while the one before still slides away.
            qCDebug(lcVideoView) << "A window shows one VideoView at a time; this one waits for it.";
            views.waiting.append(this);
        }
    }
    refresh();
}

void VideoView::leaveWindow()
{
    if (!m_window)
        return;
    QQuickWindow *window = m_window;
    m_window = nullptr;
    m_holdsWindow = false;
    disconnect(window, nullptr, this, nullptr);
    auto &all = viewsByWindow();
    const auto it = all.find(window);
    if (it == all.end())
        return;
    if (it->holder != this) {
        it->waiting.removeAll(this);
        return;
    }
    it->holder = nullptr;
    if (it->waiting.isEmpty()) {
        all.erase(it);
        return;
    }
    // The next view takes the window on the next turn of the event loop,
    // when the window still exists (this view may go with it).
    QMetaObject::invokeMethod(
        window,
        [window] {
            auto &all = viewsByWindow();
            const auto it = all.find(window);
            if (it == all.end() || it->holder || it->waiting.isEmpty())
                return;
            // The newest view is the one on top (the page pushed last).
            VideoView *next = it->waiting.takeLast();
            it->holder = next;
            next->holdWindow();
        },
        Qt::QueuedConnection);
}

void VideoView::holdWindow()
{
    QQuickWindow *window = m_window;
    m_holdsWindow = true;
    // Once a frame, before the scene is synchronised: whether the view draws
    // follows its (and its ancestors') visibility and opacity, e.g. through
    // a page transition.
    connect(window, &QQuickWindow::afterAnimating, this, &VideoView::refresh);
    connect(window, &QQuickWindow::widthChanged, this, [this] { update(); });
    connect(window, &QQuickWindow::heightChanged, this, [this] { update(); });
    update();  // the renderer comes with the next frame
    refresh();
}

void VideoView::refresh()
{
    const bool drawing = m_holdsWindow && m_window && isVisible() && width() > 0 && height() > 0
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
