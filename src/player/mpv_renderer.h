#pragma once

#include <QColor>
#include <QMetaObject>
#include <QRect>
#include <QSGNode>

#include <atomic>
#include <memory>
#include <mutex>

struct mpv_render_context;
class QQuickItem;
class QQuickWindow;

namespace velnora {

class MpvCore;
class VideoView;

// Carries mpv's "there is a new frame" notice, which comes on one of mpv's
// threads, to QQuickItem::update() on the UI thread, and so to a new frame
// of the window. Notices are coalesced: at most one update is on its way at
// a time.
class RepaintRelay {
public:
    explicit RepaintRelay(QQuickItem *item) : m_item(item) {}

    // Any thread.
    void request();
    // UI thread, before the item is destroyed; later requests do nothing.
    void detach();

private:
    std::mutex m_mutex;
    QQuickItem *m_item;
    std::atomic<bool> m_pending{false};
};

// What the renderer draws for one frame, taken from the view at the scene
// graph's sync.
struct VideoPlacement {
    bool drawing = false;             // draw at all (else leave the window alone)
    std::shared_ptr<MpvCore> core;    // the player's core (null: draw black)
    QRect rect;                       // the view, in device pixels from the top left
    QSize target;                     // the window, in device pixels
    QColor clear;                     // the window's colour, for what mpv drew outside
};

// The render thread's way to its view, which the UI thread may destroy
// first: the view clears `view` (under the lock) before it dies.
struct VideoViewLink {
    std::mutex mutex;
    VideoView *view = nullptr;
};

// Draws a MediaPlayer's video straight into its window's framebuffer, on
// the render thread, after Qt cleared it and before the scene is drawn.
//
// mpv draws into the whole framebuffer; it is told (through its video
// margins) to put the picture into the view's rectangle, and what it drew
// outside that rectangle is cleared back to the window's colour, so the
// view covers only itself.
//
// The mpv render context is created on the render thread the first time the
// view draws, and freed there as well: when the player is disposed or
// replaced (at the next frame), and at the latest when the renderer goes
// with the view's scene graph node. While it holds a render context the
// renderer also holds the player's MpvCore, so the mpv handle cannot be
// destroyed before the context is freed, whether the page, the player or the
// window goes first.
class MpvRenderer {
public:
    MpvRenderer(QQuickWindow *window, std::shared_ptr<RepaintRelay> relay, std::shared_ptr<VideoViewLink> link);
    ~MpvRenderer();
    MpvRenderer(const MpvRenderer &) = delete;
    MpvRenderer &operator=(const MpvRenderer &) = delete;

private:
    void synchronize();
    void render();
    void draw();
    void sendMargins();
    void createContext();
    void freeContext();
    static void onUpdate(void *relay);

    QQuickWindow *m_window;
    std::shared_ptr<RepaintRelay> m_relay;
    std::shared_ptr<VideoViewLink> m_link;
    QMetaObject::Connection m_syncConnection;
    QMetaObject::Connection m_renderConnection;
    VideoPlacement m_placement;          // as of the last sync
    std::shared_ptr<MpvCore> m_core;     // the core m_context belongs to
    mpv_render_context *m_context = nullptr;
    int m_failedAttempts = 0;
    std::weak_ptr<MpvCore> m_marginCore;  // where the margins last went
    QRect m_marginRect;
    QSize m_marginTarget;
};

// The view's scene graph node: draws nothing itself, and owns the renderer,
// so that the renderer lives and dies on the render thread with the
// window's OpenGL context current.
class VideoNode : public QSGNode {
public:
    VideoNode(QQuickWindow *window, std::shared_ptr<RepaintRelay> relay, std::shared_ptr<VideoViewLink> link)
        : m_renderer(window, std::move(relay), std::move(link))
    {
    }

private:
    MpvRenderer m_renderer;
};

}  // namespace velnora
