#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace velnora::firebase {

// FIREBASE_AUTH_EMULATOR_HOST and FIRESTORE_EMULATOR_HOST send the hosted
// services' traffic, the password and the API key with it, to an emulator
// without TLS. That is only safe on this machine, so they may name only a
// loopback host: an address of 127.0.0.0/8, ::1 (written "[::1]:port") or
// "localhost", with a port from 1 to 65535.

// Whether hostAndPort ("host:port") names a loopback host with a port.
bool isLoopbackHostAndPort(const QString &hostAndPort);

// Empty when both variables are unset or name loopback hosts; otherwise a
// message naming the variable and its value, for the log, that stops
// start-up.
QString emulatorHostsProblem(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

}  // namespace velnora::firebase
