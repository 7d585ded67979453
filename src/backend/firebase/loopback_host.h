#pragma once

#include <QString>

namespace velnora::firebase {

// Whether "host:port" names a port on this machine: localhost, an address of
// 127.0.0.0/8 or [::1], and a port from 1 to 65535. Emulator hosts must be
// such: traffic to them goes without TLS.
bool isLoopbackHostAndPort(const QString &hostAndPort);

}  // namespace velnora::firebase
