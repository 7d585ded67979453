/*
 * Loads libmpv at run time and defines libmpv's own function names, so callers compile and link
 * against its plain C API. A single thread opens the library and fills a table of function
 * pointers; the extern "C" functions at the end forward through that table. The first of them to
 * be called starts the load if nobody has, and waits for it. The table is published only when
 * complete and is read-only from then on. A failed load is final: the table pointer stays null and
 * the forwarding functions return fallback values.
 */
#include "player/mpv_library.h"

#include <QLibrary>
#include <QPromise>
#include <QStringList>

#include <mpv/client.h>
#include <mpv/render.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace velnora {

namespace {

// Every function of libmpv the program calls.
#define VELNORA_MPV_FUNCTIONS(X)               \
    X(mpv_client_api_version)                  \
    X(mpv_error_string)                        \
    X(mpv_free)                                \
    X(mpv_create)                              \
    X(mpv_initialize)                          \
    X(mpv_terminate_destroy)                   \
    X(mpv_set_option_string)                   \
    X(mpv_get_property_string)                 \
    X(mpv_command_async)                       \
    X(mpv_command_node_async)                  \
    X(mpv_set_property_async)                  \
    X(mpv_get_property_async)                  \
    X(mpv_observe_property)                    \
    X(mpv_wait_event)                          \
    X(mpv_set_wakeup_callback)                 \
    X(mpv_render_context_create)               \
    X(mpv_render_context_free)                 \
    X(mpv_render_context_render)               \
    X(mpv_render_context_set_update_callback)  \
    X(mpv_render_context_update)

// Each member takes its type from the header's declaration, so mpv_free becomes a void (*)(void *)
// that starts null. The :: is needed because the member has the same name as the function.
struct MpvFunctions {
#define VELNORA_MPV_MEMBER(name) decltype(&::name) name = nullptr;
    VELNORA_MPV_FUNCTIONS(VELNORA_MPV_MEMBER)
#undef VELNORA_MPV_MEMBER
};

// The file names libmpv's ABI 2 goes by.
QStringList libraryNames()
{
#if defined(Q_OS_WIN)
    return {QStringLiteral("libmpv-2"), QStringLiteral("mpv-2")};
#else
    return {QStringLiteral("mpv")};  // with its major version, 2
#endif
}

class MpvLoader {
public:
    static MpvLoader &instance()
    {
        static MpvLoader loader;
        return loader;
    }

    // The thread works on this object's members, and destroying a std::thread that is still
    // joinable ends the program. It is not joinable if start() never ran.
    ~MpvLoader()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    void start()
    {
        // An early start and the first libmpv call may come from different threads; only one may
        // assign m_thread.
        std::call_once(m_started, [this] {
            m_thread = std::thread([this] { load(); });
        });
    }

    QFuture<bool> loaded() { return m_result.future(); }

    // The table, once loaded; null when libmpv could not be.
    const MpvFunctions *functions()
    {
        // Pairs with the release store in load(): whoever sees the pointer also sees the filled
        // table. After a successful load this is the whole cost of the lookup.
        if (const MpvFunctions *functions = m_ready.load(std::memory_order_acquire))
            return functions;
        start();
        // After a failed load this returns at once, and the pointer read next is still null.
        m_done.wait();
        return m_ready.load(std::memory_order_acquire);
    }

private:
    MpvLoader() : m_done(m_donePromise.get_future().share()) { m_result.start(); }

    void load()
    {
        const bool ok = open() && resolve();
        if (ok)
            m_ready.store(&m_functions, std::memory_order_release);
        // Comes after the store to m_ready, or a woken waiter could read null and take the load
        // for failed. Comes before m_result finishes, because a continuation may run on this
        // thread and call libmpv; after a failed load it would otherwise wait here for itself.
        m_donePromise.set_value();
        m_result.addResult(ok);
        m_result.finish();
    }

    bool open()
    {
        // The first name that loads wins; if resolve() then rejects that library, the remaining
        // names are not tried.
        for (const QString &name : libraryNames()) {
#if defined(Q_OS_WIN)
            m_library->setFileName(name);
#else
            // On Linux this asks for libmpv.so.2, the name that runtime packages install without
            // the development files.
            m_library->setFileNameAndVersion(name, 2);
#endif
            m_library->setLoadHints(QLibrary::PreventUnloadHint);
            if (m_library->load())
                return true;
        }
        return false;
    }

    // Calls the version function through the table, since the global one would wait for this very
    // thread to finish. Only the upper 16 bits count: 0x20001 and 0x20003 both give 2 and match.
    bool resolve()
    {
#define VELNORA_MPV_RESOLVE(name)                                                    \
    m_functions.name = reinterpret_cast<decltype(&::name)>(m_library->resolve(#name)); \
    if (!m_functions.name)                                                           \
        return false;
        // The first missing symbol returns false and leaves the table half filled, which is
        // harmless as load() then never publishes it.
        VELNORA_MPV_FUNCTIONS(VELNORA_MPV_RESOLVE)
#undef VELNORA_MPV_RESOLVE
        // The same major version as the headers: the same ABI.
        return (m_functions.mpv_client_api_version() >> 16) == (MPV_CLIENT_API_VERSION >> 16);
    }

    std::once_flag m_started;
    std::thread m_thread;
    // Never unloaded, nor deleted: players may live until the very end.
    QLibrary *m_library = new QLibrary;
    MpvFunctions m_functions;
    std::atomic<const MpvFunctions *> m_ready{nullptr};
    // Must stay declared before m_done, which the constructor initialises from it.
    std::promise<void> m_donePromise;
    std::shared_future<void> m_done;
    QPromise<bool> m_result;
};

const MpvFunctions *mpv()
{
    return MpvLoader::instance().functions();
}

}  // namespace

void startLoadingMediaLibrary()
{
    MpvLoader::instance().start();
}

// Does not start the load: the future stays unfinished until startLoadingMediaLibrary() or a
// libmpv call does.
QFuture<bool> mediaLibraryLoaded()
{
    return MpvLoader::instance().loaded();
}

}  // namespace velnora

// libmpv's functions, as its headers declare them, called through the table.
// Without the library no handle can exist, so only the functions that take
// none need an answer of their own; the rest answer as for a bad handle.
using velnora::mpv;

extern "C" {

unsigned long mpv_client_api_version(void)
{
    const auto *f = mpv();
    return f ? f->mpv_client_api_version() : 0;
}

const char *mpv_error_string(int error)
{
    const auto *f = mpv();
    // A string literal, like libmpv's own static texts, so the caller never frees it.
    return f ? f->mpv_error_string(error) : "libmpv is not loaded";
}

void mpv_free(void *data)
{
    if (const auto *f = mpv())
        f->mpv_free(data);
}

mpv_handle *mpv_create(void)
{
    const auto *f = mpv();
    return f ? f->mpv_create() : nullptr;
}

int mpv_initialize(mpv_handle *ctx)
{
    const auto *f = mpv();
    return f ? f->mpv_initialize(ctx) : MPV_ERROR_UNINITIALIZED;
}

void mpv_terminate_destroy(mpv_handle *ctx)
{
    if (const auto *f = mpv())
        f->mpv_terminate_destroy(ctx);
}

int mpv_set_option_string(mpv_handle *ctx, const char *name, const char *data)
{
    const auto *f = mpv();
    return f ? f->mpv_set_option_string(ctx, name, data) : MPV_ERROR_UNINITIALIZED;
}

char *mpv_get_property_string(mpv_handle *ctx, const char *name)
{
    const auto *f = mpv();
    return f ? f->mpv_get_property_string(ctx, name) : nullptr;
}

int mpv_command_async(mpv_handle *ctx, uint64_t reply_userdata, const char **args)
{
    const auto *f = mpv();
    // The error is negative, as libmpv's are, and no reply event follows it.
    return f ? f->mpv_command_async(ctx, reply_userdata, args) : MPV_ERROR_UNINITIALIZED;
}

int mpv_command_node_async(mpv_handle *ctx, uint64_t reply_userdata, mpv_node *args)
{
    const auto *f = mpv();
    return f ? f->mpv_command_node_async(ctx, reply_userdata, args) : MPV_ERROR_UNINITIALIZED;
}

int mpv_set_property_async(mpv_handle *ctx, uint64_t reply_userdata, const char *name, mpv_format format,
                           void *data)
{
    const auto *f = mpv();
    return f ? f->mpv_set_property_async(ctx, reply_userdata, name, format, data) : MPV_ERROR_UNINITIALIZED;
}

int mpv_get_property_async(mpv_handle *ctx, uint64_t reply_userdata, const char *name, mpv_format format)
{
    const auto *f = mpv();
    return f ? f->mpv_get_property_async(ctx, reply_userdata, name, format) : MPV_ERROR_UNINITIALIZED;
}

int mpv_observe_property(mpv_handle *ctx, uint64_t reply_userdata, const char *name, mpv_format format)
{
    const auto *f = mpv();
    return f ? f->mpv_observe_property(ctx, reply_userdata, name, format) : MPV_ERROR_UNINITIALIZED;
}

mpv_event *mpv_wait_event(mpv_handle *ctx, double timeout)
{
    const auto *f = mpv();
    return f ? f->mpv_wait_event(ctx, timeout) : nullptr;
}

void mpv_set_wakeup_callback(mpv_handle *ctx, void (*cb)(void *d), void *d)
{
    if (const auto *f = mpv())
        f->mpv_set_wakeup_callback(ctx, cb, d);
}

int mpv_render_context_create(mpv_render_context **res, mpv_handle *ctx, mpv_render_param *params)
{
    const auto *f = mpv();
    return f ? f->mpv_render_context_create(res, ctx, params) : MPV_ERROR_UNINITIALIZED;
}

void mpv_render_context_free(mpv_render_context *ctx)
{
    if (const auto *f = mpv())
        f->mpv_render_context_free(ctx);
}

int mpv_render_context_render(mpv_render_context *ctx, mpv_render_param *params)
{
    const auto *f = mpv();
    return f ? f->mpv_render_context_render(ctx, params) : MPV_ERROR_UNINITIALIZED;
}

void mpv_render_context_set_update_callback(mpv_render_context *ctx, mpv_render_update_fn callback,
                                            void *callback_ctx)
{
    if (const auto *f = mpv())
        f->mpv_render_context_set_update_callback(ctx, callback, callback_ctx);
}

uint64_t mpv_render_context_update(mpv_render_context *ctx)
{
    const auto *f = mpv();
    // No flags set, which means there is no new frame to draw.
    return f ? f->mpv_render_context_update(ctx) : 0;
}

}  // extern "C"
