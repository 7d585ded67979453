#include "player/mpv_renderer.h"

#include "player/media_player.h"
#include "player/mpv_core.h"
#include "player/video_view.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickItem>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QtGui/qguiapplication_platform.h>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <vector>

namespace velnora {

namespace {

void *getProcAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

// Some attempts to create the render context fail for a frame or two, e.g.
// while the context of a view that was just replaced is still being freed.
constexpr int kMaxAttempts = 120;

// Fills `rect` (device pixels from the top left of a framebuffer `height`
// pixels high) with `color`.
void fill(QOpenGLFunctions *gl, const QRect &rect, int height, const QColor &color)
{
    if (rect.isEmpty())
        return;
    gl->glScissor(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
    gl->glClearColor(color.redF(), color.greenF(), color.blueF(), color.alphaF());
    gl->glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

void RepaintRelay::request()
{
    if (m_pending.exchange(true))
        return;
    std::lock_guard lock(m_mutex);
    if (!m_item) {
        m_pending.store(false);
        return;
    }
    QQuickItem *item = m_item;
    // The item outlives this relay's use (it detaches under the lock before
    // it dies), and a posted call dies with its receiver.
    QMetaObject::invokeMethod(
        item,
        [this, item] {
            m_pending.store(false);
            item->update();
        },
        Qt::QueuedConnection);
}

void RepaintRelay::detach()
{
    std::lock_guard lock(m_mutex);
    m_item = nullptr;
}

MpvRenderer::MpvRenderer(QQuickWindow *window, std::shared_ptr<RepaintRelay> relay,
                         std::shared_ptr<VideoViewLink> link)
    : m_window(window), m_relay(std::move(relay)), m_link(std::move(link))
{
    // Both run on the render thread: the sync while the UI thread waits,
    // the drawing after Qt cleared the framebuffer and before the scene.
    m_syncConnection = QObject::connect(window, &QQuickWindow::beforeSynchronizing, [this] { synchronize(); });
    m_renderConnection =
        QObject::connect(window, &QQuickWindow::beforeRenderPassRecording, [this] { render(); });
    // Made during a sync (with the view's node): this frame draws already.
    synchronize();
}

MpvRenderer::~MpvRenderer()
{
    QObject::disconnect(m_syncConnection);
    QObject::disconnect(m_renderConnection);
    freeContext();
}

void MpvRenderer::synchronize()
{
    std::shared_ptr<MpvCore> wanted;
    {
        std::lock_guard lock(m_link->mutex);
        wanted = m_placement.core;
        m_placement = m_link->view ? m_link->view->placement() : VideoPlacement{};
    }
    if (m_placement.core != wanted)
        m_failedAttempts = 0;
    sendMargins();
}

void MpvRenderer::sendMargins()
{
    const VideoPlacement &p = m_placement;
    if (!p.drawing || !p.core || p.core->isReleased() || p.target.isEmpty())
        return;
    if (p.core == m_marginCore.lock() && p.rect == m_marginRect && p.target == m_marginTarget)
        return;
    m_marginCore = p.core;
    m_marginRect = p.rect;
    m_marginTarget = p.target;
    // mpv keeps the ratios as floats and truncates their pixels: a quarter
    // pixel more lands on the intended pixel either way.
    const double w = p.target.width();
    const double h = p.target.height();
    const struct {
        const char *name;
        double value;
    } margins[] = {
        {"video-margin-ratio-left", (p.rect.x() + 0.25) / w},
        {"video-margin-ratio-right", (w - p.rect.x() - p.rect.width() + 0.25) / w},
        {"video-margin-ratio-top", (p.rect.y() + 0.25) / h},
        {"video-margin-ratio-bottom", (h - p.rect.y() - p.rect.height() + 0.25) / h},
    };
    for (const auto &margin : margins) {
        double value = qBound(0.0, margin.value, 1.0);
        // Asynchronous, unnumbered: nobody waits for the reply, and mpv
        // draws anew (and says so) once it has the new margins.
        mpv_set_property_async(p.core->handle(), 0, margin.name, MPV_FORMAT_DOUBLE, &value);
    }
}

void MpvRenderer::render()
{
    const VideoPlacement &p = m_placement;
    const bool stale = m_core && (m_core != p.core || m_core->isReleased());
    if (!p.drawing && !stale)
        return;
    m_window->beginExternalCommands();
    if (stale)
        freeContext();
    if (p.drawing) {
        if (!m_context && p.core && !p.core->isReleased() && m_failedAttempts < kMaxAttempts)
            createContext();
        draw();
    }
    m_window->endExternalCommands();
}

void MpvRenderer::draw()
{
    const VideoPlacement &p = m_placement;
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    // The framebuffer Qt draws this frame into: the window's, or another one
    // when the window is grabbed.
    GLint fbo = 0;
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    // What the scene's last frame left set (a stencil or depth test, a
    // scissor, blending) must not apply to mpv's drawing.
    QQuickOpenGLUtils::resetOpenGLState();
    const int width = p.target.width();
    const int height = p.target.height();
    const QRect rect = p.rect & QRect(0, 0, width, height);

    if (m_context) {
        mpv_render_context_update(m_context);
        mpv_opengl_fbo target{int(fbo), width, height, 0};
        int flipY = 1;
        int blockForTargetTime = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &target},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &blockForTargetTime},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(m_context, params);
    }

    gl->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(fbo));
    gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl->glEnable(GL_SCISSOR_TEST);
    if (m_context) {
        // mpv cleared the whole framebuffer: outside the view the window's
        // colour comes back, as Qt had cleared it.
        const int right = rect.x() + rect.width();
        const int bottom = rect.y() + rect.height();
        fill(gl, QRect(0, 0, width, rect.y()), height, p.clear);
        fill(gl, QRect(0, bottom, width, height - bottom), height, p.clear);
        fill(gl, QRect(0, rect.y(), rect.x(), rect.height()), height, p.clear);
        fill(gl, QRect(right, rect.y(), width - right, rect.height()), height, p.clear);
    } else {
        fill(gl, rect, height, Qt::black);
    }
    gl->glDisable(GL_SCISSOR_TEST);
}

void MpvRenderer::createContext()
{
    mpv_opengl_init_params glInit{&getProcAddress, nullptr};
    std::vector<mpv_render_param> params{
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
    };
    // Hardware decoders share frames with OpenGL through the window system's
    // display connection.
#if QT_CONFIG(xcb)
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (Display *display = x11->display())
            params.push_back({MPV_RENDER_PARAM_X11_DISPLAY, display});
    }
#endif
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#if QT_CONFIG(wayland)
    if (auto *wayland = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>()) {
        if (wl_display *display = wayland->display())
            params.push_back({MPV_RENDER_PARAM_WL_DISPLAY, display});
    }
#endif
#endif
    params.push_back({MPV_RENDER_PARAM_INVALID, nullptr});

    mpv_render_context *context = nullptr;
    const std::shared_ptr<MpvCore> &wanted = m_placement.core;
    if (mpv_render_context_create(&context, wanted->handle(), params.data()) < 0 || !context) {
        ++m_failedAttempts;
        m_relay->request();  // try again at the next frame
        return;
    }
    m_failedAttempts = 0;
    m_context = context;
    m_core = wanted;
    mpv_render_context_set_update_callback(m_context, &MpvRenderer::onUpdate, m_relay.get());
    m_core->reportOutput(true);
}

void MpvRenderer::freeContext()
{
    if (!m_context)
        return;
    // After this returns mpv calls onUpdate no more.
    mpv_render_context_set_update_callback(m_context, nullptr, nullptr);
    mpv_render_context_free(m_context);
    m_context = nullptr;
    m_core->reportOutput(false);
    m_core.reset();  // may be the last owner: the handle goes after its context
    m_failedAttempts = 0;
}

void MpvRenderer::onUpdate(void *relay)
{
    static_cast<RepaintRelay *>(relay)->request();
}

}  // namespace velnora
