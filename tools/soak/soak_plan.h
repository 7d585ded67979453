#pragma once

// What the soak program and its writer agree on: the course the writer adds
// and removes, the courses the student plays, and the known state the writer
// leaves behind when it stops, which every watch of the app must then show.

#include "admin/catalogue_file.h"
#include "models/course_data_model.h"
#include "models/user_model.h"

#include <QList>
#include <QString>

namespace velnora::soak {

// The course the writer keeps adding and removing; the student never opens it.
inline const QString kExtraCourseId = QStringLiteral("soak-ek-kurs");
inline const QString kExtraCourseTitle = QStringLiteral("Dayanıklılık Kursu");
// Appended to every course title in the final state.
inline const QString kFinalMark = QStringLiteral(" (son)");

// The catalogue file's courses plus the extra course, whose lessons are the
// first course's lessons (same clips). Empty when the file has no course.
Catalogue withExtraCourse(const Catalogue &file);

// The catalogue as the writer leaves it: every course of withExtraCourse()
// with kFinalMark after its title.
Catalogue finalCatalogue(const Catalogue &file);
// The catalogue as the app decodes it (CourseData), sorted by id as the
// store lists it.
QList<CourseData> courseData(const Catalogue &catalogue);

// The three progress maps as the writer leaves them for the student: the
// file's first course finished (every lesson), its second course with one
// lesson finished; nothing else started. Other fields stay as they are.
void applyFinalProgress(UserModel &profile, const Catalogue &file);

}  // namespace velnora::soak
