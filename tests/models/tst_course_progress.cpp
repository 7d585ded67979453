/*
 * Checks how finishing a lesson changes a user's progress, and when a course counts as finished.
 * The same rules are tested on two forms of the data: applyCompletion works on the stored map and
 * returns the fields to write, while withCompletedLesson works on a decoded profile and returns a
 * changed copy. In both, progress is completed lessons divided by total lessons times 100, capped
 * at 100, and a lesson already on record changes nothing. hasFinished and isFullProgress then
 * cover the reading side, where the limit is 100. The tests look at the course "c1"; entries for
 * "c2" show that other courses are left alone.
 */
#include "models/course_progress.h"
#include "core/failure.h"

#include <QTest>

#include <limits>

using namespace velnora;

// Test columns hold their values through QMetaType, so a type used in addColumn and QFETCH has to
// be known to it.
Q_DECLARE_METATYPE(velnora::ValueMap)

namespace {
// Marks rows where the lesson is already on record. It can't be an empty string, because an empty
// outcome already means that a write is expected.
const QString kNothing = QStringLiteral("<nothing to write>");

// The three fields a completion writes.
ValueMap written(const ValueMap &completed, const ValueMap &progress, const ValueMap &started)
{
    // The keys are the ones applyCompletion has to return. Each argument is the full map for its
    // key, other courses included, because whole maps are compared.
    return ValueMap{{"completedLessons", completed}, {"courseProgress", progress}, {"isStarted", started}};
}

QString typeFailure(const QString &found, const QString &expected, const QString &key)
{
    // Builds the exact message a type failure must carry, for example "type 'String' is not a
    // subtype of type 'Map<String, dynamic>?' of 'completedLessons'". The three-argument arg()
    // fills the places in one pass, so a percent sign in a value would not be taken for a place
    // marker.
    return QStringLiteral("type '%1' is not a subtype of type '%2' of '%3'").arg(found, expected, key);
}

// Sets just the started flags and the progress, the two maps the hasFinished rows vary. Passing {}
// leaves a map without any entry for the course.
UserModel profileWith(const QMap<QString, bool> &started, const QMap<QString, double> &progress)
{
    UserModel u;
    u.uid = "u1";
    u.isStarted = started;
    u.courseProgress = progress;
    return u;
}
}  // namespace

class TestCourseProgress : public QObject {
    Q_OBJECT

private slots:
    void applyCompletion_data();
    void applyCompletion();
    void withCompletedLesson_data();
    void withCompletedLesson();
    void hasFinished_data();
    void hasFinished();
    void isFullProgress_data();
    void isFullProgress();
};

// The outcome column selects one of three results: empty for a write, kNothing when there is
// nothing to write, or the message of the expected type failure. Lesson counts are wrapped in
// qint64 because the type of a streamed value must match its column exactly; a plain 4 would be an
// int.
void TestCourseProgress::applyCompletion_data()
{
    QTest::addColumn<ValueMap>("stored");
    QTest::addColumn<QString>("lessonId");
    QTest::addColumn<qint64>("totalLessons");
    // The fields written; empty when a failure or nothing is expected.
    QTest::addColumn<ValueMap>("expected");
    // kNothing, the expected type failure's message, or empty for a write.
    QTest::addColumn<QString>("outcome");

    // Every row completes a lesson of the course "c1".
    const ValueMap others{
        {"name", "Ali"},
        {"completedLessons", ValueMap{{"c2", ValueList{"x"}}}},
        {"courseProgress", ValueMap{{"c2", 50.0}}},
        {"isStarted", ValueMap{{"c2", true}}},
    };
    // One of four lessons gives 1 / 4 * 100 = 25. The entries of c2 must come back in the written
    // maps, since a map holding only c1 would drop them when written.
    QTest::newRow("first of four, other courses kept")
        << others << "l1" << qint64(4)
        << written({{"c2", ValueList{"x"}}, {"c1", ValueList{"l1"}}}, {{"c2", 50.0}, {"c1", 25.0}},
                   {{"c2", true}, {"c1", true}})
        << QString();
    QTest::newRow("profile without the three maps")
        << ValueMap{{"name", "Ali"}} << "l1" << qint64(4)
        << written({{"c1", ValueList{"l1"}}}, {{"c1", 25.0}}, {{"c1", true}}) << QString();
    QTest::newRow("null maps count as empty")
        << ValueMap{{"completedLessons", nullptr}, {"courseProgress", nullptr}, {"isStarted", nullptr}} << "l1"
        << qint64(2) << written({{"c1", ValueList{"l1"}}}, {{"c1", 50.0}}, {{"c1", true}}) << QString();
    QTest::newRow("null list of the course counts as empty")
        << ValueMap{{"completedLessons", ValueMap{{"c1", nullptr}}}} << "l1" << qint64(2)
        << written({{"c1", ValueList{"l1"}}}, {{"c1", 50.0}}, {{"c1", true}}) << QString();
    // The new lesson goes to the end of the list, and the share is worked out from the list: two
    // of two gives 100, not the stored 50 plus something.
    QTest::newRow("last lesson reaches 100")
        << ValueMap{{"completedLessons", ValueMap{{"c1", ValueList{"l1"}}}}, {"courseProgress", ValueMap{{"c1", 50.0}}}}
        << "l2" << qint64(2) << written({{"c1", ValueList{"l1", "l2"}}}, {{"c1", 100.0}}, {{"c1", true}})
        << QString();
    // Two of three is about 66.667. The expected value is computed instead of typed as a decimal,
    // which would be a slightly different double.
    QTest::newRow("a third is not rounded")
        << ValueMap{{"completedLessons", ValueMap{{"c1", ValueList{"l1"}}}}} << "l2" << qint64(3)
        << written({{"c1", ValueList{"l1", "l2"}}}, {{"c1", 2.0 / 3.0 * 100.0}}, {{"c1", true}}) << QString();
    // The course may have lost lessons since they were completed. Four on record out of two would
    // be 200, so the cap gives 100, while the list itself keeps all four.
    QTest::newRow("more on record than lessons: capped at 100")
        << ValueMap{{"completedLessons", ValueMap{{"c1", ValueList{"a", "b", "c"}}}}} << "d" << qint64(2)
        << written({{"c1", ValueList{"a", "b", "c", "d"}}}, {{"c1", 100.0}}, {{"c1", true}}) << QString();
    // A total of zero must not reach the division; the lesson and the started flag are still
    // written.
    QTest::newRow("no lessons known gives 0")
        << ValueMap{} << "l1" << qint64(0) << written({{"c1", ValueList{"l1"}}}, {{"c1", 0.0}}, {{"c1", true}})
        << QString();
    QTest::newRow("negative lesson count gives 0")
        << ValueMap{} << "l1" << qint64(-3) << written({{"c1", ValueList{"l1"}}}, {{"c1", 0.0}}, {{"c1", true}})
        << QString();
    // The old elements count although they are not texts: 7, null and l1 make three of four, which
    // is 75. They are also written back unchanged, so no stored data is lost.
    QTest::newRow("elements of other kinds kept and counted")
        << ValueMap{{"completedLessons", ValueMap{{"c1", ValueList{7, nullptr}}}}} << "l1" << qint64(4)
        << written({{"c1", ValueList{7, nullptr, "l1"}}}, {{"c1", 75.0}}, {{"c1", true}}) << QString();
    // The comparison looks at the kind as well as the content. The integer 7 does not count as the
    // lesson "7", so the lesson is added and two of two gives 100.
    QTest::newRow("an integer is not the same lesson id as its text")
        << ValueMap{{"completedLessons", ValueMap{{"c1", ValueList{7}}}}} << "7" << qint64(2)
        << written({{"c1", ValueList{7, "7"}}}, {{"c1", 100.0}}, {{"c1", true}}) << QString();
    QTest::newRow("a started flag of false is set")
        << ValueMap{{"isStarted", ValueMap{{"c1", false}}}} << "l1" << qint64(1)
        << written({{"c1", ValueList{"l1"}}}, {{"c1", 100.0}}, {{"c1", true}}) << QString();

    QTest::newRow("lesson already on record")
        << ValueMap{{"completedLessons", ValueMap{{"c1", ValueList{"l1"}}}}} << "l1" << qint64(4) << ValueMap()
        << kNothing;
    // The other two maps hold wrong types that would fail if they were read. The record check
    // therefore has to come first and end the work before they are decoded.
    QTest::newRow("already on record: the other maps are not read")
        << ValueMap{{"completedLessons", ValueMap{{"c1", ValueList{"l1"}}}}, {"courseProgress", "x"}, {"isStarted", 1}}
        << "l1" << qint64(4) << ValueMap() << kNothing;

    // From here on a wrong type makes the whole completion fail. The question mark in the expected
    // type fits the rows above, where null is accepted as empty.
    QTest::newRow("completedLessons not a map")
        << ValueMap{{"completedLessons", "x"}} << "l1" << qint64(4) << ValueMap()
        << typeFailure("String", "Map<String, dynamic>?", "completedLessons");
    // For a value inside a map, the failure names the path with a dot, here completedLessons.c1,
    // so the message tells which course is damaged.
    QTest::newRow("course's lessons not a list")
        << ValueMap{{"completedLessons", ValueMap{{"c1", ValueMap{{"l1", true}}}}}} << "l1" << qint64(4)
        << ValueMap() << typeFailure("Map", "List<dynamic>?", "completedLessons.c1");
    QTest::newRow("course's lessons a text")
        << ValueMap{{"completedLessons", ValueMap{{"c1", "l1"}}}} << "l1" << qint64(4) << ValueMap()
        << typeFailure("String", "List<dynamic>?", "completedLessons.c1");
    QTest::newRow("courseProgress not a map")
        << ValueMap{{"courseProgress", ValueList{25.0}}} << "l1" << qint64(4) << ValueMap()
        << typeFailure("List", "Map<String, dynamic>?", "courseProgress");
    QTest::newRow("isStarted not a map")
        << ValueMap{{"isStarted", true}} << "l1" << qint64(4) << ValueMap()
        << typeFailure("bool", "Map<String, dynamic>?", "isStarted");
}

void TestCourseProgress::applyCompletion()
{
    QFETCH(ValueMap, stored);
    QFETCH(QString, lessonId);
    QFETCH(qint64, totalLessons);
    QFETCH(ValueMap, expected);
    QFETCH(QString, outcome);

    std::optional<ValueMap> fields;
    try {
        // The namespace is needed because the test slot has the same name and would be found
        // first.
        fields = velnora::applyCompletion(stored, "c1", lessonId, totalLessons);
    } catch (const Failure &failure) {
        QVERIFY2(failure.isType(), qPrintable(failure.toString()));
        // This also catches a failure nobody expected: in a row for a write or for nothing,
        // outcome is empty or kNothing and can't match the message.
        QCOMPARE(failure.message(), outcome);
        return;
    }
    // Reached only when nothing was thrown, so a row that names a failure message must stop here.
    QVERIFY2(outcome.isEmpty() || outcome == kNothing, qPrintable("no failure, expected: " + outcome));
    // An empty optional means nothing to write, so it has to go with kNothing and a filled one
    // with an empty outcome.
    QCOMPARE(fields.has_value(), outcome.isEmpty());
    if (!fields)
        return;
    // Exactly these three keys may be written. An extra one would touch a part of the profile that
    // a completion has no business with.
    QCOMPARE(fields->keys(), (QStringList{"completedLessons", "courseProgress", "isStarted"}));
    for (const QString &key : expected.keys())
        QVERIFY2(fields->value(key) == expected.value(key), qPrintable(key + ": " + fields->value(key).textForm()));
    // The progress is written as a real, also when it is whole.
    QVERIFY(fields->value("courseProgress").toMap().value("c1").isDouble());
}

// The starting profiles differ in c1: other has no entry for it, halfway has one lesson and 50.
// Both hold c2 and some plain fields that must survive.
void TestCourseProgress::withCompletedLesson_data()
{
    QTest::addColumn<UserModel>("profile");
    QTest::addColumn<QString>("lessonId");
    QTest::addColumn<qint64>("totalLessons");
    QTest::addColumn<QStringList>("lessons");
    QTest::addColumn<double>("progress");

    UserModel other;
    other.uid = "u1";
    other.name = "Ali";
    other.grade = 5;
    other.completedLessons = {{"c2", {"x"}}};
    other.courseProgress = {{"c2", 50.0}};
    other.isStarted = {{"c2", true}};
    UserModel halfway = other;
    halfway.completedLessons.insert("c1", {"l1"});
    halfway.courseProgress.insert("c1", 50.0);
    halfway.isStarted.insert("c1", true);

    QTest::newRow("first of four") << other << "l1" << qint64(4) << QStringList{"l1"} << 25.0;
    QTest::newRow("last of two") << halfway << "l2" << qint64(2) << QStringList{"l1", "l2"} << 100.0;
    // Two lessons on record out of one would be 200, so the cap applies here too.
    QTest::newRow("capped at 100") << halfway << "l2" << qint64(1) << QStringList{"l1", "l2"} << 100.0;
    QTest::newRow("no lessons known") << other << "l1" << qint64(0) << QStringList{"l1"} << 0.0;
    // Progress stays at the stored 50. Working it out again would give 1 / 4 * 100 = 25, so this
    // row shows that a repeated lesson leaves the profile as it was.
    QTest::newRow("already on record") << halfway << "l1" << qint64(4) << QStringList{"l1"} << 50.0;
}

void TestCourseProgress::withCompletedLesson()
{
    QFETCH(UserModel, profile);
    QFETCH(QString, lessonId);
    QFETCH(qint64, totalLessons);
    QFETCH(QStringList, lessons);
    QFETCH(double, progress);

    const UserModel after = profile.withCompletedLesson("c1", lessonId, totalLessons);
    QCOMPARE(after.completedLessons.value("c1"), lessons);
    QCOMPARE(after.courseProgress.value("c1"), progress);
    QCOMPARE(after.isStarted.value("c1"), true);
    // Nothing but the course's three entries changes.
    UserModel rest = after;
    rest.completedLessons.remove("c1");
    rest.courseProgress.remove("c1");
    rest.isStarted.remove("c1");
    // The same entries are taken out of the original, because halfway already has them. What
    // remains must be equal, which covers the plain fields and the entries of c2 in one
    // comparison.
    UserModel before = profile;
    before.completedLessons.remove("c1");
    before.courseProgress.remove("c1");
    before.isStarted.remove("c1");
    QCOMPARE(rest, before);
}

// A course is finished only if its started flag is true and its progress is at least 100. The rows
// break one condition at a time, and a missing entry counts as not met.
void TestCourseProgress::hasFinished_data()
{
    QTest::addColumn<UserModel>("profile");
    QTest::addColumn<bool>("finished");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("started at 100") << profileWith({{"c1", true}}, {{"c1", 100.0}}) << true;
    QTest::newRow("started above 100") << profileWith({{"c1", true}}, {{"c1", 120.0}}) << true;
    QTest::newRow("started just below 100") << profileWith({{"c1", true}}, {{"c1", 99.99}}) << false;
    QTest::newRow("started without progress") << profileWith({{"c1", true}}, {}) << false;
    // NaN compares false with every number, so "at least 100" rejects it. A check written as "not
    // below 100" would accept it.
    QTest::newRow("started with progress not a number") << profileWith({{"c1", true}}, {{"c1", nan}}) << false;
    QTest::newRow("at 100, started false") << profileWith({{"c1", false}}, {{"c1", 100.0}}) << false;
    QTest::newRow("at 100, no started flag") << profileWith({}, {{"c1", 100.0}}) << false;
    // The finished c2 must not answer for c1, which is only at 40.
    QTest::newRow("another course finished")
        << profileWith({{"c1", true}, {"c2", true}}, {{"c1", 40.0}, {"c2", 100.0}}) << false;
    QTest::newRow("empty profile") << UserModel() << false;
}

void TestCourseProgress::hasFinished()
{
    QFETCH(UserModel, profile);
    QFETCH(bool, finished);
    QCOMPARE(velnora::hasFinished(profile, "c1"), finished);
}

// The limit itself counts as full, and there is no rounding up: 99.99 is not enough. Values above
// 100 are accepted although a completion caps what it writes.
void TestCourseProgress::isFullProgress_data()
{
    QTest::addColumn<double>("progress");
    QTest::addColumn<bool>("full");
    QTest::newRow("0") << 0.0 << false;
    QTest::newRow("99.99") << 99.99 << false;
    QTest::newRow("100") << 100.0 << true;
    QTest::newRow("150") << 150.0 << true;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << true;
}

void TestCourseProgress::isFullProgress()
{
    QFETCH(double, progress);
    QFETCH(bool, full);
    QCOMPARE(velnora::isFullProgress(progress), full);
}

QTEST_GUILESS_MAIN(TestCourseProgress)
#include "tst_course_progress.moc"
