#pragma once

#include <QQuickFramebufferObject>

#include <atomic>
#include <memory>
#include <mutex>

struct mpv_render_context;

namespace velnora {

class MpvCore;

// Carries mpv's "there is a new frame" notice, which comes on one of mpv's
// threads, to QQuickItem::update() on the UI thread. Notices are coalesced:
// at most one update is on its way at a time.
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

// Draws a MediaPlayer's video into the framebuffer of a VideoView, on the
// render thread.
//
// The mpv render context is created in render(), where the item's OpenGL
// context is current, and freed on the render thread as well: when the player
// is disposed or replaced (at the next frame), and at the latest when Qt
// destroys the renderer together with the item's scene graph node. While it
// holds a render context the renderer also holds the player's MpvCore, so
// the mpv handle cannot be destroyed before the context is freed, whether the
// page, the player or the window goes first.
class MpvRenderer : public QQuickFramebufferObject::Renderer {
public:
    explicit MpvRenderer(std::shared_ptr<RepaintRelay> relay);
    ~MpvRenderer() override;

protected:
    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override;
    void synchronize(QQuickFramebufferObject *item) override;
    void render() override;

private:
    void createContext();
    void freeContext();
    static void onUpdate(void *relay);

    std::shared_ptr<RepaintRelay> m_relay;
    std::shared_ptr<MpvCore> m_wanted;  // the player's core at the last sync
    std::shared_ptr<MpvCore> m_core;    // the core m_context belongs to
    mpv_render_context *m_context = nullptr;
    int m_failedAttempts = 0;
};

}  // namespace velnora
