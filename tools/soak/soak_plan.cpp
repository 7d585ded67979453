/*
 * Computes the catalogue and progress that a finished soak run is held against, from nothing but
 * the catalogue file. finalCatalogue() builds on withExtraCourse(), courseData() decodes a
 * catalogue into sorted courses, and applyFinalProgress() picks its two courses by their position
 * in the file. No state is kept between calls.
 */
#include "soak_plan.h"

#include <algorithm>

namespace velnora::soak {

Catalogue withExtraCourse(const Catalogue &file)
{
    Catalogue out = file;
    if (file.courses.isEmpty())
        return out;
    // A copy of the whole course: everything but the id and the title stays as in the first one.
    CatalogueCourse extra = file.courses.first();
    extra.id = kExtraCourseId;
    extra.data.insert(QStringLiteral("title"), Value(kExtraCourseTitle));
    out.courses << extra;
    return out;
}

Catalogue finalCatalogue(const Catalogue &file)
{
    Catalogue out = withExtraCourse(file);
    for (CatalogueCourse &course : out.courses) {
        const QString title = course.data.value(QStringLiteral("title")).toString();
        course.data.insert(QStringLiteral("title"), Value(title + kFinalMark));
    }
    return out;
}

QList<CourseData> courseData(const Catalogue &catalogue)
{
    QList<CourseData> courses;
    for (const CatalogueCourse &course : catalogue.courses)
        courses << CourseData::fromMap(course.data, course.id);
    std::sort(courses.begin(), courses.end(), [](const CourseData &a, const CourseData &b) { return a.id < b.id; });
    return courses;
}

void applyFinalProgress(UserModel &profile, const Catalogue &file)
{
    profile.completedLessons.clear();
    profile.courseProgress.clear();
    profile.isStarted.clear();
    // The maps are cleared by now, so a file with fewer than two courses leaves empty progress,
    // not the old one.
    if (file.courses.size() < 2)
        return;
    const CatalogueCourse &finished = file.courses[0];
    QStringList all;
    for (const CatalogueLesson &lesson : finished.lessons)
        all << lesson.id;
    profile.completedLessons.insert(finished.id, all);
    profile.courseProgress.insert(finished.id, 100.0);
    profile.isStarted.insert(finished.id, true);

    const CatalogueCourse &started = file.courses[1];
    if (started.lessons.isEmpty())
        return;
    // With four lessons, this one makes the progress below 1.0 / 4.0 * 100.0 = 25.
    profile.completedLessons.insert(started.id, {started.lessons.first().id});
    // The same arithmetic as the app's own progress, to the last bit.
    profile.courseProgress.insert(started.id, 1.0 / double(started.lessons.size()) * 100.0);
    profile.isStarted.insert(started.id, true);
}

}  // namespace velnora::soak
