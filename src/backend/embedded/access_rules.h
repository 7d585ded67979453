#pragma once

#include "backend/backend.h"

namespace velnora::access {

// What the embedded store lets the app do, as the hosted project's rules do:
// nothing while signed out; a signed-in account reads and writes its own
// profile users/{uid} only; the course catalogue (courses and everything
// below it) is read-only; every other path is closed.

// Reading a document, or watching a document or a collection.
bool canRead(const QString &path, const OptionalAccount &account);
// Writing a document.
bool canWrite(const QString &path, const OptionalAccount &account);

// The failure every refusal reports.
Failure denied();

}  // namespace velnora::access
