#pragma once

#include <QFuture>

namespace velnora {

// libmpv is not linked into the programs: it and the couple of hundred
// libraries it needs (decoders, demuxers, audio outputs) would be loaded
// before main and delay the first frame. It is loaded once, at run time, on
// a thread of its own, and called through a table of its functions resolved
// then. The functions of mpv's headers (mpv_create, mpv_command_async, ...)
// are defined here as calls through that table, so the player's code calls
// them as declared; the first such call waits for the loading if it has not
// finished, and starts it if nobody has.
//
// The app starts the loading once its window has shown its first frame:
// while the dynamic loader maps and links libmpv's libraries it holds a lock
// that every other library load waits for, the window's (platform and QML
// plugins, OpenGL drivers) included.

// Starts loading libmpv on a thread of its own; returns at once. Later calls
// do nothing.
void startLoadingMediaLibrary();

// Finishes once the loading has: true when libmpv is loaded with every
// function the player calls. Does not start the loading.
QFuture<bool> mediaLibraryLoaded();

}  // namespace velnora
