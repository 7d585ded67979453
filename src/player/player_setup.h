#pragma once

#include <QFuture>
#include <QString>

struct mpv_handle;

namespace velnora {

// What the process must hold before libmpv's first player, set at once:
// the C numeric locale libmpv needs, and (with glibc) a fixed size from
// which memory blocks get mappings of their own, so that the players' large
// buffers go back to the system when freed. Call it after the
// QGuiApplication is made, which sets the locale from the environment.
// Returns mediaLibraryLoaded(): libmpv itself is loaded on a thread of its
// own (see mpv_library.h), and the future finishes false when it cannot be.
QFuture<bool> prepareMediaLibrary();

// While a player lives (counted: one hold, one release each), every heap
// keeps a frame's worth of freed work memory for the next frame instead of
// handing it back to the system; after the last release, the little it
// keeps otherwise. MpvCore holds it for its handle's life. Thread-safe.
void holdFrameWorkMemory();
void releaseFrameWorkMemory();

// prepareMediaLibrary, then waits for libmpv and makes sure it can create a
// player. False when the library is not usable.
bool initMediaLibrary();

// A new, initialised mpv handle with the options every MediaPlayer uses: no
// user configuration, scripts or helper programs, paused and idle at the
// start, video drawn into a VideoView's render context, subtitles left to
// the view. Sets the C numeric locale first. Null when mpv cannot start.
mpv_handle *createPlayerHandle();

// The file of CA certificates against which players made from now on check
// https servers (mpv's tls-verify is always on): the system's bundle unless
// setTlsCaFile named another (an empty path goes back to the system's).
// Empty where the TLS library finds the system's certificates itself.
QString tlsCaFile();
void setTlsCaFile(const QString &path);

}  // namespace velnora
