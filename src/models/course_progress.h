#pragma once

#include "models/user_model.h"

namespace velnora {

// Whether a student finished a course: started, with a progress of at least
// 100. The home screen's sections and the progress report count alike.
inline bool hasFinished(const UserModel &profile, const QString &courseId)
{
    return profile.isStarted.value(courseId, false) && profile.courseProgress.value(courseId, 0.0) >= 100;
}

}  // namespace velnora
