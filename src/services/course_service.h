#pragma once

#include "models/course_data_model.h"
#include "models/video_model.h"
#include "backend/backend.h"

#include <QFuture>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace velnora {

Q_DECLARE_LOGGING_CATEGORY(lcCourse)

// The course catalogue as live streams of records, and the student's
// progress: finished lessons, per-course percentage and started flags in the
// profile document users/{uid}. The profile itself belongs to AuthService,
// which creates and watches it; this service only updates those three maps.
class CourseService : public QObject {
    Q_OBJECT
public:
    explicit CourseService(Backend *backend, QObject *parent = nullptr);

    // The signed-in account's user id, at once; none when signed out.
    std::optional<QString> currentUserId() const;

    // One list per snapshot of "courses". A document that does not decode
    // turns its whole snapshot into a failure event; the stream goes on.
    Stream<QList<CourseData>> getCourses();
    // One list per snapshot of "courses/{courseId}/lessons", ascending by
    // "order". An id that cannot name a course gives one empty list.
    Stream<QList<VideoModel>> getCourseVideos(const QString &courseId);

    // Records lessonId as finished in courseId and recomputes the course's
    // progress (count ÷ totalLessons × 100, at most 100; 0 when totalLessons
    // ≤ 0) and started flag. Does nothing when nobody is signed in, the
    // profile does not exist or the lesson is already recorded. The read and
    // the write form one atomic read-modify-write, so overlapping calls (or
    // another client of the same account) never lose a lesson. Failures are
    // logged as "Hata: <text form>"; the future always completes normally.
    QFuture<void> markLessonAsCompleted(const QString &courseId, const QString &lessonId, qint64 totalLessons);

private:
    QPointer<Backend> m_backend;
};

}  // namespace velnora
