/*
 * Turns a parsed catalogue into an ordered plan of document writes and hands the whole plan to the
 * store in one write() call. Replace first lists what the store holds and plans deletions for what
 * the file lacks. Merge skips the listing, so its record of stored documents stays empty and the
 * same loops plan no deletions. Nothing is written before the plan is complete, so a failed
 * listing leaves the store as it was.
 */
#include "admin/catalogue_import.h"

#include "admin/admin_store.h"
#include "admin/embedded_admin_store.h"
#include "backend/document_path.h"

#include <QSet>

namespace velnora {

namespace {
QString lessonsOf(const QString &courseId)
{
    return docpath::kCourses + u'/' + courseId + QStringLiteral("/lessons");
}
}  // namespace

CatalogueImport::Result CatalogueImport::run(AdminStore &store, const Catalogue &catalogue, Mode mode)
{
    Result result;
    QList<QList<WriteOp>> groups;

    // Replace: what the store holds now, course id -> lesson ids.
    QHash<QString, QStringList> stored;
    // Only courses that have a document of their own. The hash above can hold further keys, from
    // file courses searched for stray lessons, so the last deletion loop runs over this list.
    QStringList storedCourses;
    if (mode == Mode::Replace) {
        const auto courses = store.listCollection(docpath::kCourses, &result.error);
        if (!courses)
            return result;
        for (const DocumentSnapshot &course : *courses)
            storedCourses << course.id;
        // A course of the file may have lessons below it without a course
        // document (written by another tool): look there too.
        QStringList look = storedCourses;
        for (const CatalogueCourse &course : catalogue.courses)
            if (!look.contains(course.id))
                look << course.id;
        for (const QString &courseId : std::as_const(look)) {
            const auto lessons = store.listCollection(lessonsOf(courseId), &result.error);
            if (!lessons)
                return result;
            QStringList &ids = stored[courseId];
            for (const DocumentSnapshot &lesson : *lessons)
                ids << lesson.id;
        }
    }

    QSet<QString> fileCourses;
    for (const CatalogueCourse &course : catalogue.courses) {
        fileCourses.insert(course.id);
        QList<WriteOp> group;
        group << WriteOp::set(docpath::kCourses + u'/' + course.id, course.data);
        ++result.coursesWritten;
        QSet<QString> fileLessons;
        for (const CatalogueLesson &lesson : course.lessons) {
            group << WriteOp::set(lessonsOf(course.id) + u'/' + lesson.id, lesson.data);
            fileLessons.insert(lesson.id);
            ++result.lessonsWritten;
        }
        // Stored lessons 1, 2 and 3 against a file with 1, 2 and 4 give five writes: set the
        // course, 1, 2 and 4, then delete 3.
        for (const QString &lessonId : stored.value(course.id)) {
            if (!fileLessons.contains(lessonId)) {
                group << WriteOp::remove(lessonsOf(course.id) + u'/' + lessonId);
                ++result.documentsDeleted;
            }
        }
        groups << group;
    }
    for (const QString &courseId : std::as_const(storedCourses)) {
        if (fileCourses.contains(courseId))
            continue;
        QList<WriteOp> group;
        for (const QString &lessonId : stored.value(courseId))
            group << WriteOp::remove(lessonsOf(courseId) + u'/' + lessonId);
        group << WriteOp::remove(docpath::kCourses + u'/' + courseId);
        // The group includes the course itself: two lessons and their course count as 3.
        result.documentsDeleted += int(group.size());
        groups << group;
    }

    // The counts so far describe the plan and stay unchanged when the write fails; writesApplied
    // tells how much was stored.
    const AdminStore::WriteOutcome outcome = store.write(groups);
    result.ok = outcome.ok;
    result.error = outcome.error;
    result.writesApplied = outcome.written;
    result.writesPlanned = outcome.total;
    result.outcomeUnknown = outcome.outcomeUnknown;
    return result;
}

CatalogueImport::Result CatalogueImport::run(DocumentDatabase &db, const Catalogue &catalogue, Mode mode)
{
    EmbeddedAdminStore store(db);
    return run(store, catalogue, mode);
}

}  // namespace velnora
