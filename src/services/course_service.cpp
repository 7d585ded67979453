#include "services/course_service.h"

#include "backend/document_path.h"

#include <algorithm>

namespace velnora {

Q_LOGGING_CATEGORY(lcCourse, "velnora.course")

namespace {
const QString kCourses = QStringLiteral("courses");
const QString kLessons = QStringLiteral("lessons");
const QString kCompletedLessons = QStringLiteral("completedLessons");
const QString kCourseProgress = QStringLiteral("courseProgress");
const QString kIsStarted = QStringLiteral("isStarted");

[[noreturn]] void wrongKind(const QString &what, const Value &found, const QString &expected)
{
    throw Failure::type(QStringLiteral("type '%1' is not a subtype of type '%2' of '%3'")
                            .arg(found.typeName(), expected, what));
}

// A stored map field: missing or null gives an empty map, any other
// non-map is a failure.
ValueMap storedMap(const ValueMap &data, const QString &key)
{
    const Value v = data.value(key);
    if (v.isNull())
        return {};
    if (!v.isMap())
        wrongKind(key, v, QStringLiteral("Map<String, dynamic>?"));
    return v.toMap();
}

ValueList storedList(const ValueMap &map, const QString &key, const QString &what)
{
    const Value v = map.value(key);
    if (v.isNull())
        return {};
    if (!v.isList())
        wrongKind(what, v, QStringLiteral("List<dynamic>?"));
    return v.toList();
}

// The three profile fields to write, computed from the profile as stored;
// none when nothing needs writing. Throws a type failure when a stored value
// has the wrong kind.
std::optional<ValueMap> completionUpdate(const DocumentSnapshot &profile, const QString &courseId,
                                         const QString &lessonId, qint64 totalLessons)
{
    if (!profile.exists)
        return std::nullopt;

    ValueMap completed = storedMap(profile.data, kCompletedLessons);
    ValueList lessons = storedList(completed, courseId, kCompletedLessons + u'.' + courseId);
    const Value lesson(lessonId);
    if (lessons.contains(lesson))
        return std::nullopt;
    lessons.append(lesson);
    completed.insert(courseId, lessons);

    // Every recorded id counts, also ids that are no longer lessons of the
    // course; hence the cap.
    double progress = 0.0;
    if (totalLessons > 0) {
        progress = double(lessons.size()) / double(totalLessons) * 100.0;
        progress = std::min(progress, 100.0);
    }
    ValueMap courseProgress = storedMap(profile.data, kCourseProgress);
    courseProgress.insert(courseId, progress);

    ValueMap isStarted = storedMap(profile.data, kIsStarted);
    isStarted.insert(courseId, true);

    return ValueMap{
        {kCompletedLessons, completed},
        {kCourseProgress, courseProgress},
        {kIsStarted, isStarted},
    };
}
}  // namespace

CourseService::CourseService(Backend *backend, QObject *parent) : QObject(parent), m_backend(backend) {}

std::optional<QString> CourseService::currentUserId() const
{
    if (!m_backend)
        return std::nullopt;
    const OptionalAccount account = m_backend->currentAccount();
    if (!account)
        return std::nullopt;
    return account->uid;
}

Stream<QList<CourseData>> CourseService::getCourses()
{
    if (!m_backend)
        return Stream<QList<CourseData>>::failing(backendGone());
    return m_backend->watchCollection(kCourses).map([](const QuerySnapshot &snapshot) {
        QList<CourseData> courses;
        courses.reserve(snapshot.docs.size());
        for (const DocumentSnapshot &doc : snapshot.docs)
            courses << CourseData::fromMap(doc.data, doc.id);
        return courses;
    });
}

Stream<QList<VideoModel>> CourseService::getCourseVideos(const QString &courseId)
{
    const QString collection = kCourses + u'/' + courseId + u'/' + kLessons;
    // A course id is a single path segment; anything else (empty, with a
    // slash, "." or "..") names no course and must not reach other paths.
    if (courseId.contains(u'/') || !docpath::isValidCollection(collection))
        return Stream<QList<VideoModel>>::single({});
    if (!m_backend)
        return Stream<QList<VideoModel>>::failing(backendGone());
    return m_backend->watchCollection(collection, OrderBy{QStringLiteral("order")})
        .map([](const QuerySnapshot &snapshot) {
            QList<VideoModel> lessons;
            lessons.reserve(snapshot.docs.size());
            for (const DocumentSnapshot &doc : snapshot.docs)
                lessons << VideoModel::fromMap(doc.data, doc.id);
            return lessons;
        });
}

QFuture<void> CourseService::markLessonAsCompleted(const QString &courseId, const QString &lessonId,
                                                   qint64 totalLessons)
{
    const std::optional<QString> uid = currentUserId();
    if (!uid)
        return QtFuture::makeReadyFuture();
    const QString path = docpath::userProfile(*uid);

    QFuture<void> write;
    if (!docpath::isValidDocument(path)) {
        write = QtFuture::makeExceptionalFuture(invalidUserId());
    } else {
        // The update runs again on the fresh document whenever another write
        // lands between its read and its commit.
        write = m_backend->runTransaction(path, [courseId, lessonId, totalLessons](const DocumentSnapshot &profile) {
            return completionUpdate(profile, courseId, lessonId, totalLessons);
        });
    }
    return write
        .onFailed(this,
                  [] {
                      qCWarning(lcCourse).noquote()
                          << QStringLiteral("Hata: ") + failureFrom(std::current_exception()).toString();
                  })
        .onCanceled(this, [] {});
}

}  // namespace velnora
