#pragma once

#include "backend/backend.h"
#include "models/course_data_model.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velnora {

class AdminStore;

// One line of the progress report: one student in one course, or, for a
// profile the app cannot read, one line with the decoder's message.
struct ProgressRow {
    QString uid;  // the profile's document id
    QString username;
    QString courseId;
    QString courseTitle;
    int lessonsFinished = 0;  // lessons of the course in the student's list
    int courseLessons = 0;    // lesson documents of the course
    std::optional<double> progress;  // the stored percentage, when there is one
    bool finished = false;           // started, progress >= 100 (as the home screen counts it)
    QString error;                   // set for a profile that fails to decode; then no course

    friend bool operator==(const ProgressRow &, const ProgressRow &) = default;
};

// Who finished what, from the same documents the app reads, decoded by the
// records' own fromMap: per student, one row for every course of the
// catalogue (or of the one course asked for).
class ProgressReport {
public:
    struct Course {
        CourseData course;
        QStringList lessonIds;
    };

    // Reads profiles, courses and lessons from the store. courseId, when not
    // empty, limits the report to that course (an unknown one is an error). A
    // course or lesson the app cannot decode is an error too: the app shows no
    // catalogue then either.
    static std::optional<QList<ProgressRow>> read(AdminStore &store, const QString &courseId, QString *error);

    // The rows of profiles (documents of "users") against courses, ordered by
    // user name, then user id, then the courses' order.
    static QList<ProgressRow> rows(const QList<DocumentSnapshot> &profiles, const QList<Course> &courses);

    // RFC 4180: a header line, CRLF line ends, fields with a comma, quote or
    // line break quoted (quotes doubled); UTF-8 without a byte order mark.
    // Text that a spreadsheet would run as a formula (starting with =, +, -,
    // @, a tab or a carriage return) gets a leading apostrophe.
    static QByteArray csv(const QList<ProgressRow> &rows);
    // Columns aligned for a terminal.
    static QString table(const QList<ProgressRow> &rows);
};

}  // namespace velnora
