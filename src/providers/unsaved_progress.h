#pragma once

#include "models/user_model.h"
#include "core/stream.h"

#include <QString>

#include <optional>

namespace velnora {

class CourseService;

// The profile as the student should see it: the profiles of uid's stream
// with every finished lesson that the store may not hold yet (being
// written, or waiting in the outbox) applied on top, so that a lesson
// finished offline shows as finished at once. A lesson stays applied until
// a profile from the store arrives after its write has ended; by then the
// store's profile holds it (or refused it for good), so nothing flickers
// back. Failures pass through; none passes through as none.
Stream<std::optional<UserModel>> withUnsavedProgress(Stream<std::optional<UserModel>> profiles,
                                                     CourseService *courses, const QString &uid);

}  // namespace velnora
