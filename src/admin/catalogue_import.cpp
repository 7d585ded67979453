#include "admin/catalogue_import.h"

#include "backend/embedded/document_database.h"

#include <QSet>

namespace velnora {

namespace {
const QString kCourses = QStringLiteral("courses");

QString lessonsOf(const QString &courseId)
{
    return kCourses + u'/' + courseId + QStringLiteral("/lessons");
}
}  // namespace

CatalogueImport::Result CatalogueImport::run(DocumentDatabase &db, const Catalogue &catalogue, Mode mode)
{
    Result result;
    QList<WriteOp> ops;

    if (mode == Mode::Replace) {
        QHash<QString, QSet<QString>> wanted;  // course id -> lesson ids in the file
        for (const CatalogueCourse &course : catalogue.courses) {
            QSet<QString> &lessons = wanted[course.id];
            for (const CatalogueLesson &lesson : course.lessons)
                lessons.insert(lesson.id);
        }
        const auto courses = db.listCollection(kCourses, &result.error);
        if (!courses)
            return result;
        for (const DocumentSnapshot &course : *courses) {
            const auto lessons = db.listCollection(lessonsOf(course.id), &result.error);
            if (!lessons)
                return result;
            const bool keepCourse = wanted.contains(course.id);
            for (const DocumentSnapshot &lesson : *lessons) {
                if (!keepCourse || !wanted.value(course.id).contains(lesson.id)) {
                    ops << WriteOp::remove(lesson.path);
                    ++result.documentsDeleted;
                }
            }
            if (!keepCourse) {
                ops << WriteOp::remove(course.path);
                ++result.documentsDeleted;
            }
        }
    }

    for (const CatalogueCourse &course : catalogue.courses) {
        ops << WriteOp::set(kCourses + u'/' + course.id, course.data);
        ++result.coursesWritten;
        for (const CatalogueLesson &lesson : course.lessons) {
            ops << WriteOp::set(lessonsOf(course.id) + u'/' + lesson.id, lesson.data);
            ++result.lessonsWritten;
        }
    }

    result.ok = db.writeBatch(ops, &result.error);
    return result;
}

}  // namespace velnora
