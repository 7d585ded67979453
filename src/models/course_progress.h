#pragma once

#include "core/value.h"
#include "models/user_model.h"

#include <QString>

#include <optional>

namespace velnora {

// The progress rule: how a finished lesson changes a student's profile, and
// when a course counts as finished. The course service writes the first
// into the stored profile; the home screen, the progress report and the
// profile shown before a write lands all read from here.

// A course's progress in percent once it is complete.
inline constexpr double kFullProgress = 100.0;

// Whether a progress in percent has reached the whole course (100 and more).
bool isFullProgress(double progress);

// Whether a student finished a course: started, with a progress of at least
// 100. The home screen's sections and the progress report count alike.
bool hasFinished(const UserModel &profile, const QString &courseId);

// The progress of a course with recordedLessons lessons on record out of
// totalLessons: recorded ÷ total × 100, at most 100; 0 when totalLessons ≤ 0.
// Every recorded id counts, also ids that are no longer lessons of the
// course; hence the cap.
double progressOf(qint64 recordedLessons, qint64 totalLessons);

// Applies the completion of lessonId of courseId to a stored profile (the
// data of users/{uid}): the three top-level fields to write, in this order,
// completedLessons with the lesson appended to the course's list,
// courseProgress with the course's progress recomputed and isStarted with
// the course started. Every other course's entries stay as stored. None when
// the lesson is already on record, as nothing needs writing then.
//
// A missing or null completedLessons, courseProgress or isStarted, or a
// missing or null list of the course, counts as empty; any other value of
// the wrong kind raises a type failure.
std::optional<ValueMap> applyCompletion(const ValueMap &storedProfile, const QString &courseId,
                                        const QString &lessonId, qint64 totalLessons);

}  // namespace velnora
