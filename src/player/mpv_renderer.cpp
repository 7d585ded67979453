#include "player/mpv_renderer.h"

#include "player/media_player.h"
#include "player/mpv_core.h"
#include "player/video_view.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickOpenGLUtils>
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

MpvRenderer::MpvRenderer(std::shared_ptr<RepaintRelay> relay) : m_relay(std::move(relay)) {}

MpvRenderer::~MpvRenderer()
{
    freeContext();
}

QOpenGLFramebufferObject *MpvRenderer::createFramebufferObject(const QSize &size)
{
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
    return new QOpenGLFramebufferObject(size, format);
}

void MpvRenderer::synchronize(QQuickFramebufferObject *item)
{
    // The UI thread is blocked here, so the item and its player can be read.
    MediaPlayer *player = static_cast<VideoView *>(item)->player();
    std::shared_ptr<MpvCore> wanted = player ? player->core() : nullptr;
    if (wanted != m_wanted)
        m_failedAttempts = 0;
    m_wanted = std::move(wanted);
}

void MpvRenderer::render()
{
    if (m_core && (m_core != m_wanted || m_core->isReleased()))
        freeContext();
    if (!m_context && m_wanted && !m_wanted->isReleased() && m_failedAttempts < kMaxAttempts)
        createContext();

    QOpenGLFramebufferObject *fbo = framebufferObject();
    if (m_context) {
        mpv_render_context_update(m_context);
        mpv_opengl_fbo target{int(fbo->handle()), fbo->width(), fbo->height(), 0};
        int flipY = 0;
        int blockForTargetTime = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &target},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &blockForTargetTime},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(m_context, params);
    } else {
        QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    QQuickOpenGLUtils::resetOpenGLState();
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
    if (mpv_render_context_create(&context, m_wanted->handle(), params.data()) < 0 || !context) {
        ++m_failedAttempts;
        update();  // try again at the next frame
        return;
    }
    m_failedAttempts = 0;
    m_context = context;
    m_core = m_wanted;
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
