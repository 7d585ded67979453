// The progress report: rows from profiles decoded as the app decodes them,
// and its CSV form.
#include "admin/progress_report.h"

#include <QRegularExpression>
#include <QTest>

using namespace velnora;

// Makes ValueMap usable as a column type in addColumn and QFETCH. The macro has to stand at global
// scope, hence the full name.
Q_DECLARE_METATYPE(velnora::ValueMap)

namespace {

// c1 has four lessons, c2 one.
QList<ProgressReport::Course> catalogue()
{
    // "l1" occurs in both courses, so lessons counted without regard to their course would show up
    // as wrong numbers.
    return {{CourseData{"c1", "Arduino", ""}, {"l1", "l2", "l3", "l4"}}, {CourseData{"c2", "Satranç", ""}, {"l1"}}};
}

// "user course finished/lessons progress finished" per row, or
// "user error <message start>" for a profile that cannot be read.
QStringList render(const QList<ProgressRow> &rows)
{
    QStringList out;
    for (const ProgressRow &r : rows) {
        // A row with an error is rendered without its course fields, which keeps the expected text
        // to the user and the message.
        if (!r.error.isEmpty()) {
            out << QStringLiteral("%1 error %2").arg(r.username, r.error);
            continue;
        }
        // The names are filled in before the numbers by chained arg calls, so test names must not
        // contain a placeholder such as "%3". A missing percentage is shown as "-", distinct from
        // a stored 0.
        out << QStringLiteral("%1 %2 %3/%4 %5 %6")
                   .arg(r.username, r.courseId)
                   .arg(r.lessonsFinished)
                   .arg(r.courseLessons)
                   .arg(r.progress ? QString::number(*r.progress) : QStringLiteral("-"),
                        r.finished ? QStringLiteral("yes") : QStringLiteral("no"));
    }
    return out;
}

}  // namespace

class TestProgressReport : public QObject {
    Q_OBJECT
private slots:
    void rowsOfAProfile_data();
    void rowsOfAProfile();
    void malformedProfileIsARowAmongTheOthers();
    void csvFollowsRfc4180();
};

// A readable profile gives one row per course, even for courses it does not mention; an unreadable
// one gives a single error row in their place.
void TestProgressReport::rowsOfAProfile_data()
{
    QTest::addColumn<ValueMap>("profile");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("fresh") << ValueMap{{"uid", "u1"}, {"username", "ayse"}}
                           << QStringList{"ayse c1 0/4 - no", "ayse c2 0/1 - no"};
    QTest::newRow("half way") << ValueMap{{"username", "ayse"},
                                          {"completedLessons", ValueMap{{"c1", ValueList{"l1", "l2"}}}},
                                          {"courseProgress", ValueMap{{"c1", 50.0}}},
                                          {"isStarted", ValueMap{{"c1", true}}}}
                              << QStringList{"ayse c1 2/4 50 no", "ayse c2 0/1 - no"};
    // The percentage is an integer here and a double in the other rows; both must be accepted.
    QTest::newRow("finished") << ValueMap{{"username", "ayse"},
                                          {"completedLessons", ValueMap{{"c2", ValueList{"l1"}}}},
                                          {"courseProgress", ValueMap{{"c2", 100}}},
                                          {"isStarted", ValueMap{{"c2", true}}}}
                              << QStringList{"ayse c1 0/4 - no", "ayse c2 1/1 100 yes"};
    // Ids of lessons that are gone and repeated ids do not count; the stored
    // percentage is shown as stored.
    QTest::newRow("stale ids") << ValueMap{{"username", "ayse"},
                                           {"completedLessons", ValueMap{{"c1", ValueList{"l1", "eski", "l1", 3}}}},
                                           {"courseProgress", ValueMap{{"c1", 100.0}}},
                                           {"isStarted", ValueMap{{"c1", true}}}}
                               << QStringList{"ayse c1 1/4 100 yes", "ayse c2 0/1 - no"};
    // The finished flag follows the stored percentage and isStarted, not the lesson count: this
    // row has 100 but was not started and gives no, while "stale ids" above gives yes with 1 of 4
    // lessons.
    QTest::newRow("full but not started") << ValueMap{{"username", "ayse"}, {"courseProgress", ValueMap{{"c1", 100.0}}}}
                                          << QStringList{"ayse c1 0/4 100 no", "ayse c2 0/1 - no"};
    // The message must name the path down to the entry, 'isStarted.c1', not just the field.
    QTest::newRow("isStarted not booleans")
        << ValueMap{{"username", "ayse"}, {"isStarted", ValueMap{{"c1", "evet"}}}}
        << QStringList{"ayse error TypeError: type 'String' is not a subtype of type 'bool' of 'isStarted.c1'"};
    QTest::newRow("grade as text") << ValueMap{{"username", "ayse"}, {"grade", "7"}}
                                   << QStringList{"ayse error TypeError: type 'String' is not a subtype of type 'num?' of 'grade'"};
}

void TestProgressReport::rowsOfAProfile()
{
    QFETCH(ValueMap, profile);
    QFETCH(QStringList, rows);
    const DocumentSnapshot doc{"users/u1", "u1", true, profile};
    QCOMPARE(render(ProgressReport::rows({doc}, catalogue())), rows);
}

// One unreadable profile must neither stop the report nor drop out of it. The input runs zeynep,
// burak, ali and the rows are expected as ali, burak, zeynep, so the error row is sorted by user
// name with the rest. With a single course there is one row per profile.
void TestProgressReport::malformedProfileIsARowAmongTheOthers()
{
    const QList<DocumentSnapshot> profiles{
        {"users/u2", "u2", true, {{"username", "zeynep"}}},
        {"users/u1", "u1", true, {{"username", "burak"}, {"isStarted", "evet"}}},
        {"users/u3", "u3", true, {{"username", "ali"}}},
    };
    const QList<ProgressRow> rows = ProgressReport::rows(profiles, {{CourseData{"c2", "Satranç", ""}, {"l1"}}});
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).username, QStringLiteral("ali"));
    QCOMPARE(rows.at(1).uid, QStringLiteral("u1"));
    QVERIFY2(rows.at(1).error.contains(QStringLiteral("isStarted")), qPrintable(rows.at(1).error));
    QCOMPARE(rows.at(2).username, QStringLiteral("zeynep"));

    const QString table = ProgressReport::table(rows);
    // " +" accepts any column padding, and "[^\n]+" holds the match to one line, so the name, id
    // and message must belong to the same row.
    QVERIFY2(table.contains(QRegularExpression(QStringLiteral("\nburak +u1 +error: TypeError: [^\n]+'isStarted'\n"))),
             qPrintable(table));
}

// Each of the three rows covers its own part of the format: quoting, texts that look like
// formulas, and an error row. Comparing whole byte strings also fixes the encoding, the column
// order and the line ends.
void TestProgressReport::csvFollowsRfc4180()
{
    ProgressRow plain;
    plain.uid = "u1";
    plain.username = "Ayşe Güneş";
    plain.courseId = "c1";
    // Comma, quotes and line break each call for a quoted field. The inner quotes are doubled, and
    // the line break stays a bare LF while rows end in CRLF.
    plain.courseTitle = "Satranç, \"açılışlar\"\nve oyun sonu";
    plain.lessonsFinished = 1;
    plain.courseLessons = 3;
    // Has no exact decimal form; the expected 33.333333333333336 keeps enough digits to read back
    // the same double.
    plain.progress = 100.0 / 3.0;
    // Texts starting with "=" or "-" get a leading apostrophe so that a spreadsheet shows them as
    // text. The user name is also quoted because of its quotes, while "-1+2" needs only the
    // apostrophe. The unset percentage becomes an empty field.
    ProgressRow formula;
    formula.uid = "u2";
    formula.username = "=HYPERLINK(\"x\")";
    formula.courseId = "c1";
    formula.courseTitle = "-1+2";
    formula.courseLessons = 3;
    formula.finished = false;
    // With an error set, the six fields from course_id to finished are expected empty, not as 0 or
    // "no".
    ProgressRow broken;
    broken.uid = "u3";
    broken.username = "ışık";
    broken.error = "TypeError: bad, very";

    const QByteArray csv = ProgressReport::csv({plain, formula, broken});
    // The literal is broken after "\x9f" because a hex escape takes in all hex digits that follow,
    // and the next letter is an "e".
    const QByteArray expected =
        "uid,username,course_id,course_title,lessons_finished,course_lessons,progress,finished,error\r\n"
        "u1,Ay\xc5\x9f" "e G\xc3\xbcne\xc5\x9f,c1,\"Satran\xc3\xa7, \"\"a\xc3\xa7\xc4\xb1l\xc4\xb1\xc5\x9flar\"\"\nve oyun sonu\","
        "1,3,33.333333333333336,no,\r\n"
        "u2,\"'=HYPERLINK(\"\"x\"\")\",c1,'-1+2,0,3,,no,\r\n"
        "u3,\xc4\xb1\xc5\x9f\xc4\xb1k,,,,,,,\"TypeError: bad, very\"\r\n";
    QCOMPARE(csv, expected);
    // The output must not open with a UTF-8 byte order mark.
    QVERIFY(!csv.startsWith("\xef\xbb\xbf"));
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestProgressReport)
#include "tst_progress_report.moc"
