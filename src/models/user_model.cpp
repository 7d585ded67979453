/*
 * Converts a profile between its stored map and the typed record, and hands the per-course maps to
 * QML as variants. Decoding differs by key: texts take the text form of whatever is stored,
 * unusable entries of completedLessons and courseProgress are skipped, and a wrong kind in grade
 * or isStarted throws. withCompletedLesson makes the full round trip through toMap,
 * applyCompletion and fromMap, so its result is decoded just like a stored profile.
 */
#include "models/user_model.h"

#include "models/course_progress.h"
#include "models/decode.h"

#include <cmath>
#include <limits>

namespace velnora {

namespace {
QString textOrEmpty(const ValueMap &map, const QString &key)
{
    const Value v = map.value(key);
    return v.isNull() ? QString() : v.textForm();
}

// Expects a number; fromMap checks that first. Integers are returned directly because a detour
// through double would lose digits beyond 2^53.
qint64 truncatedInteger(const Value &v)
{
    if (v.isInteger())
        return v.toInteger();
    const double d = v.toDouble();
    // NaN compares false with both bounds below, so without this check it would reach the cast,
    // which is undefined for it.
    if (std::isnan(d) || std::isinf(d))
        decode::fail(QStringLiteral("grade"), v, QStringLiteral("finite num"));
    constexpr double lo = double(std::numeric_limits<qint64>::min());
    // 2^63 - 1 has no exact double and rounds up to 2^63. A d equal to hi is therefore already too
    // large for the cast, hence >= below.
    constexpr double hi = double(std::numeric_limits<qint64>::max());
    if (d <= lo)
        return std::numeric_limits<qint64>::min();
    if (d >= hi)
        return std::numeric_limits<qint64>::max();
    // Cuts toward zero: 3.9 gives 3 and -3.9 gives -3.
    return qint64(std::trunc(d));
}
}  // namespace

UserModel UserModel::fromMap(const ValueMap &map)
{
    UserModel u;
    u.uid = textOrEmpty(map, QStringLiteral("uid"));
    u.username = textOrEmpty(map, QStringLiteral("username"));
    u.name = textOrEmpty(map, QStringLiteral("name"));
    u.surname = textOrEmpty(map, QStringLiteral("surname"));

    const Value grade = map.value(QStringLiteral("grade"));
    if (grade.isNumber())
        u.grade = truncatedInteger(grade);
    else if (!grade.isNull())
        decode::fail(QStringLiteral("grade"), grade, QStringLiteral("num?"));

    const Value completed = map.value(QStringLiteral("completedLessons"));
    for (const auto &[courseId, lessons] : completed.toMap()) {
        // A course skipped here gets no key at all, while one with an empty list keeps its key.
        if (!lessons.isList())
            continue;
        QStringList ids;
        ids.reserve(lessons.toList().size());
        for (const Value &lesson : lessons.toList())
            ids << lesson.textForm();
        u.completedLessons.insert(courseId, ids);
    }

    const Value progress = map.value(QStringLiteral("courseProgress"));
    for (const auto &[courseId, percent] : progress.toMap()) {
        if (percent.isNumber())
            u.courseProgress.insert(courseId, percent.toDouble());
    }

    const Value started = map.value(QStringLiteral("isStarted"));
    if (!started.isNull()) {
        if (!started.isMap())
            decode::fail(QStringLiteral("isStarted"), started, QStringLiteral("Map<String, bool>?"));
        for (const auto &[courseId, flag] : started.toMap()) {
            // One flag of the wrong kind rejects the whole profile, unlike a bad entry in the two
            // maps above.
            if (!flag.isBool())
                decode::fail(QStringLiteral("isStarted.") + courseId, flag, QStringLiteral("bool"));
            u.isStarted.insert(courseId, flag.toBool());
        }
    }
    return u;
}

ValueMap UserModel::toMap() const
{
    ValueMap completed;
    for (auto it = completedLessons.begin(); it != completedLessons.end(); ++it) {
        ValueList ids;
        for (const QString &id : it.value())
            ids << Value(id);
        completed.insert(it.key(), ids);
    }
    ValueMap progress;
    for (auto it = courseProgress.begin(); it != courseProgress.end(); ++it)
        progress.insert(it.key(), it.value());
    ValueMap started;
    for (auto it = isStarted.begin(); it != isStarted.end(); ++it)
        started.insert(it.key(), it.value());

    return ValueMap{
        {QStringLiteral("uid"), uid},
        {QStringLiteral("username"), username},
        {QStringLiteral("name"), name},
        {QStringLiteral("surname"), surname},
        {QStringLiteral("grade"), grade},
        {QStringLiteral("completedLessons"), completed},
        {QStringLiteral("courseProgress"), progress},
        {QStringLiteral("isStarted"), started},
    };
}

namespace {
template <class V>
QVariantMap variantMap(const QMap<QString, V> &map)
{
    QVariantMap out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(it.key(), QVariant::fromValue(it.value()));
    return out;
}
}  // namespace

// Each read builds a new map, so changing the result does not alter the profile.
QVariantMap UserModel::completedLessonsVariant() const
{
    return variantMap(completedLessons);
}

QVariantMap UserModel::courseProgressVariant() const
{
    return variantMap(courseProgress);
}

QVariantMap UserModel::isStartedVariant() const
{
    return variantMap(isStarted);
}

UserModel UserModel::withCompletedLesson(const QString &courseId, const QString &lessonId,
                                         qint64 totalLessons) const
{
    // The same rule the stored profile is updated by.
    ValueMap stored = toMap();
    // None means the lesson is already on record; the profile then keeps its old progress, even if
    // totalLessons has changed since.
    const std::optional<ValueMap> fields = applyCompletion(stored, courseId, lessonId, totalLessons);
    if (!fields)
        return *this;
    // Replaces the three course maps that toMap wrote; uid, the names and grade stay as they were.
    for (const auto &[key, value] : *fields)
        stored.insert(key, value);
    return fromMap(stored);
}

}  // namespace velnora
