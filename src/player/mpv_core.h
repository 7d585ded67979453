#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

struct mpv_handle;

namespace velnora {

// One mpv handle, shared by the MediaPlayer that drives it (UI thread) and
// the renderer that draws its video (render thread).
//
// Ownership rule: a renderer keeps the core alive for as long as it holds a
// render context made from it, and frees that context before letting go. The
// handle is therefore destroyed (mpv_terminate_destroy, with the last owner)
// only after every render context made from it has been freed, whichever side
// lets go last. The destruction itself runs on a pool thread, so neither the
// UI thread nor the render thread waits for mpv to shut down.
class MpvCore {
public:
    // Takes ownership of an initialised handle.
    explicit MpvCore(mpv_handle *handle);
    ~MpvCore();
    MpvCore(const MpvCore &) = delete;
    MpvCore &operator=(const MpvCore &) = delete;

    mpv_handle *handle() const { return m_handle; }

    // Set once the player has been disposed: a renderer then frees its render
    // context at its next frame and draws black.
    void release() { m_released.store(true); }
    bool isReleased() const { return m_released.load(); }

    // Who hears about render contexts coming and going. The callback runs on
    // the thread of `context`, and only while `context` exists.
    void setOutputListener(QObject *context, std::function<void(bool live)> callback);
    void clearOutputListener();
    // Called by a renderer (any thread) after it created or freed its render
    // context for this core.
    void reportOutput(bool live);

private:
    mpv_handle *m_handle;
    std::atomic<bool> m_released{false};
    std::mutex m_mutex;
    QObject *m_listener = nullptr;
    std::function<void(bool)> m_callback;
};

}  // namespace velnora
