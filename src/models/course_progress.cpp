/*
 * Works out what a finished lesson changes in a stored profile and when a course counts as
 * complete. applyCompletion takes the raw stored map and returns just the changed top-level
 * fields, leaving its input untouched, so the caller has to merge or write them. hasFinished reads
 * the decoded profile instead.
 */
#include "models/course_progress.h"

#include "models/decode.h"

#include <algorithm>

namespace velnora {

namespace {
const QString kCompletedLessons = QStringLiteral("completedLessons");
const QString kCourseProgress = QStringLiteral("courseProgress");
const QString kIsStarted = QStringLiteral("isStarted");

// A stored map field: missing or null gives an empty map, any other
// non-map is a failure.
ValueMap storedMap(const ValueMap &data, const QString &key)
{
    const Value v = data.value(key);
    if (v.isNull())
        return {};
    if (!v.isMap())
        decode::fail(key, v, QStringLiteral("Map<String, dynamic>?"));
    return v.toMap();
}

// A stored list in a map: missing or null gives an empty list, any other
// non-list is a failure, named what.
ValueList storedList(const ValueMap &map, const QString &key, const QString &what)
{
    const Value v = map.value(key);
    if (v.isNull())
        return {};
    if (!v.isList())
        decode::fail(what, v, QStringLiteral("List<dynamic>?"));
    return v.toList();
}
}  // namespace

bool isFullProgress(double progress)
{
    return progress >= kFullProgress;
}

// A course missing from either map counts as not started or as 0 percent, so 100 percent without
// the started flag still gives false.
bool hasFinished(const UserModel &profile, const QString &courseId)
{
    return profile.isStarted.value(courseId, false) && isFullProgress(profile.courseProgress.value(courseId, 0.0));
}

double progressOf(qint64 recordedLessons, qint64 totalLessons)
{
    if (totalLessons <= 0)
        return 0.0;
    // Converted before dividing, as integer division would turn 3 of 4 into 0. Here 3 of 4 gives
    // 75, and 5 of 4 gives 125, cut to 100.
    return std::min(double(recordedLessons) / double(totalLessons) * kFullProgress, kFullProgress);
}

std::optional<ValueMap> applyCompletion(const ValueMap &storedProfile, const QString &courseId,
                                        const QString &lessonId, qint64 totalLessons)
{
    ValueMap completed = storedMap(storedProfile, kCompletedLessons);
    ValueList lessons = storedList(completed, courseId, kCompletedLessons + u'.' + courseId);
    const Value lesson(lessonId);
    // Must come before the append, or repeating a lesson would count it twice and raise the
    // progress.
    if (lessons.contains(lesson))
        return std::nullopt;
    lessons.append(lesson);
    completed.insert(courseId, lessons);

    ValueMap courseProgress = storedMap(storedProfile, kCourseProgress);
    // The list already holds the new lesson, so the second of four gives 50.
    courseProgress.insert(courseId, progressOf(lessons.size(), totalLessons));

    ValueMap isStarted = storedMap(storedProfile, kIsStarted);
    isStarted.insert(courseId, true);

    return ValueMap{
        {kCompletedLessons, completed},
        {kCourseProgress, courseProgress},
        {kIsStarted, isStarted},
    };
}

}  // namespace velnora
