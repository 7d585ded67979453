/*
 * Joins the course, lesson and profile documents into rows of progress and prints them as CSV or
 * as an aligned text table. read() loads and checks the documents and passes them to rows(), which
 * needs no store; csv() and table() work on finished rows alone. A course or lesson that cannot be
 * parsed ends the report, since the rows of every student depend on it, while a profile that
 * cannot be parsed costs only its own row, which carries the error text.
 */
#include "admin/progress_report.h"

#include "admin/admin_store.h"
#include "backend/document_path.h"
#include "core/failure.h"
#include "models/course_progress.h"
#include "models/user_model.h"
#include "models/video_model.h"

#include <QLocale>
#include <QSet>

#include <algorithm>

namespace velnora {

namespace {

// The table rounds to one decimal, while the CSV keeps the shortest text that reads back as the
// same double: 66.66666666666667 becomes 66.7 in the table and stays whole in the CSV. A missing
// value is a dash or an empty field, so it cannot be taken for 0.
QString percent(const std::optional<double> &progress, bool forTable)
{
    if (!progress)
        return forTable ? QStringLiteral("-") : QString();
    if (forTable)
        return QString::number(*progress, 'f', 1);
    return QString::number(*progress, 'g', QLocale::FloatingPointShortest);
}

// An error row has no known answer, so its cell stays empty instead of showing the default "no".
QString yesNo(const ProgressRow &row)
{
    if (!row.error.isEmpty())
        return {};
    return row.finished ? QStringLiteral("yes") : QStringLiteral("no");
}

// A text cell that a spreadsheet would not take for a formula.
QString inert(const QString &text)
{
    // A leading apostrophe makes the cell plain text: =1+1 is written as '=1+1. Only the first
    // character matters, so a-b is left alone.
    static const QString starts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && starts.contains(text.front()))
        return u'\'' + text;
    return text;
}

// Quotes only where a separator, quote or line break needs it, and doubles the inner quotes: a
// "b", c becomes "a ""b"", c".
QString csvField(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

}  // namespace

std::optional<QList<ProgressRow>> ProgressReport::read(AdminStore &store, const QString &courseId, QString *error)
{
    const auto courseDocs = store.listCollection(docpath::kCourses, error);
    if (!courseDocs)
        return std::nullopt;
    QList<Course> courses;
    for (const DocumentSnapshot &doc : *courseDocs) {
        // Skipped before parsing, so a fault in another course does not stop a report on the one
        // asked for.
        if (!courseId.isEmpty() && doc.id != courseId)
            continue;
        Course course;
        try {
            course.course = CourseData::fromMap(doc.data, doc.id);
        } catch (const Failure &failure) {
            if (error)
                *error = QStringLiteral("%1: %2 (the app cannot show the catalogue either)")
                             .arg(doc.path, failure.toString());
            return std::nullopt;
        }
        const auto lessons = store.listCollection(doc.path + QStringLiteral("/lessons"), error);
        if (!lessons)
            return std::nullopt;
        for (const DocumentSnapshot &lesson : *lessons) {
            try {
                // Parsing the whole lesson just for its id also checks it, so a faulty lesson is
                // reported here and not counted.
                course.lessonIds << VideoModel::fromMap(lesson.data, lesson.id).id;
            } catch (const Failure &failure) {
                if (error)
                    *error = QStringLiteral("%1: %2 (the app cannot show this course's lessons either)")
                                 .arg(lesson.path, failure.toString());
                return std::nullopt;
            }
        }
        courses << course;
    }
    // Only a course asked for by name has to exist; a store without courses is no error when none
    // was named.
    if (!courseId.isEmpty() && courses.isEmpty()) {
        if (error)
            *error = QStringLiteral("no course \"%1\"").arg(courseId);
        return std::nullopt;
    }
    const auto profiles = store.listCollection(QStringLiteral("users"), error);
    if (!profiles)
        return std::nullopt;
    return rows(*profiles, courses);
}

QList<ProgressRow> ProgressReport::rows(const QList<DocumentSnapshot> &profiles, const QList<Course> &courses)
{
    struct Student {
        QString uid;
        QString username;
        std::optional<UserModel> user;
        QString error;
    };
    QList<Student> students;
    for (const DocumentSnapshot &doc : profiles) {
        Student s;
        s.uid = doc.id;
        try {
            s.user = UserModel::fromMap(doc.data);
            s.username = s.user->username;
        } catch (const Failure &failure) {
            s.error = failure.toString();
            // The raw name is tried so that the error row still sorts and reads under its user. A
            // name that is not a string becomes empty, and the uid then identifies the row.
            const Value name = doc.data.value(QStringLiteral("username"));
            s.username = name.isString() ? name.toString() : QString();
        }
        students << s;
    }
    // The uid settles equal names, which keeps the order the same from run to run. QString
    // compares by character code, so "Zoe" comes before "ali".
    std::stable_sort(students.begin(), students.end(), [](const Student &a, const Student &b) {
        return a.username != b.username ? a.username < b.username : a.uid < b.uid;
    });

    QList<ProgressRow> result;
    for (const Student &s : std::as_const(students)) {
        // One row stands for the whole profile, with no course filled in, however many courses are
        // reported.
        if (!s.user) {
            ProgressRow row;
            row.uid = s.uid;
            row.username = s.username;
            row.error = s.error;
            result << row;
            continue;
        }
        for (const Course &c : courses) {
            ProgressRow row;
            row.uid = s.uid;
            row.username = s.username;
            row.courseId = c.course.id;
            row.courseTitle = c.course.title;
            row.courseLessons = int(c.lessonIds.size());
            const QStringList done = s.user->completedLessons.value(c.course.id);
            // Counting goes over the course's lessons, not over the finished list, so repeated ids
            // and lessons no longer in the course add nothing. With lessons 1, 2 and 3 and a
            // finished list of 1, 1 and 9, the row says 1 of 3.
            const QSet<QString> doneSet(done.begin(), done.end());
            for (const QString &lessonId : c.lessonIds)
                row.lessonsFinished += doneSet.contains(lessonId) ? 1 : 0;
            // Copied only when present, since value() alone would turn a missing entry into 0.
            if (s.user->courseProgress.contains(c.course.id))
                row.progress = s.user->courseProgress.value(c.course.id);
            // Taken from hasFinished() and not from the two counts, so it is decided apart from
            // them.
            row.finished = hasFinished(*s.user, c.course.id);
            result << row;
        }
    }
    return result;
}

QByteArray ProgressReport::csv(const QList<ProgressRow> &rows)
{
    QString text = QStringLiteral(
        "uid,username,course_id,course_title,lessons_finished,course_lessons,progress,finished,error\r\n");
    for (const ProgressRow &row : rows) {
        const bool ok = row.error.isEmpty();
        // The order has to match the header line above. Text goes through inert() before
        // csvField(), because an added quote would hide the first character that inert() looks at.
        // Numbers need neither step.
        const QStringList fields{
            csvField(inert(row.uid)),
            csvField(inert(row.username)),
            csvField(inert(row.courseId)),
            csvField(inert(row.courseTitle)),
            ok ? QString::number(row.lessonsFinished) : QString(),
            ok ? QString::number(row.courseLessons) : QString(),
            percent(row.progress, false),
            yesNo(row),
            csvField(inert(row.error)),
        };
        text += fields.join(u',') + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

QString ProgressReport::table(const QList<ProgressRow> &rows)
{
    const QStringList header{QStringLiteral("USER"), QStringLiteral("UID"), QStringLiteral("COURSE"),
                             QStringLiteral("LESSONS"), QStringLiteral("PROGRESS"), QStringLiteral("FINISHED")};
    QList<QStringList> lines{header};
    for (const ProgressRow &row : rows) {
        if (!row.error.isEmpty()) {
            // Three cells instead of six mark this line as an error for the width pass below.
            lines << QStringList{row.username, row.uid, QStringLiteral("error: ") + row.error};
            continue;
        }
        lines << QStringList{row.username,
                             row.uid,
                             row.courseId,
                             QStringLiteral("%1/%2").arg(row.lessonsFinished).arg(row.courseLessons),
                             percent(row.progress, true),
                             yesNo(row)};
    }
    // An error line runs on from its third column.
    QList<qsizetype> widths(header.size(), 0);
    // Only full lines are measured, so a long error message does not widen the COURSE column. The
    // header is among them, so a column is at least as wide as its title.
    for (const QStringList &line : lines)
        if (line.size() == header.size())
            for (qsizetype i = 0; i < line.size(); ++i)
                widths[i] = std::max(widths[i], line.at(i).size());
    QString out;
    for (const QStringList &line : lines) {
        QStringList cells;
        // The last cell is not padded, which avoids trailing blanks. leftJustified() does not cut,
        // so a longer name or uid on an error line is still printed whole.
        for (qsizetype i = 0; i < line.size(); ++i)
            cells << (i + 1 < line.size() ? line.at(i).leftJustified(widths.at(i)) : line.at(i));
        out += cells.join(QStringLiteral("  ")) + u'\n';
    }
    if (rows.isEmpty())
        out += QStringLiteral("no profiles\n");
    return out;
}

}  // namespace velnora
