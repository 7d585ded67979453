#pragma once

#include <QString>

#include <optional>

namespace velnora {

// What mpv is asked to open for a lesson address, or nothing when the address
// must not be opened. Accepted: http: and https: URLs with a host, and file:
// URLs and absolute local paths that name a regular file as the address is
// checked (links followed; no device, FIFO, socket, folder, missing file, or
// entry of /proc, /sys or /dev). Everything else (mpv's own protocols such as
// edl://, av://, ytdl://, relative paths, javascript: and the like) is refused,
// so an address from the catalogue can never make mpv run a helper program,
// read a device or follow a crafted protocol.
std::optional<QString> mpvAddressFor(const QString &address);

}  // namespace velnora
