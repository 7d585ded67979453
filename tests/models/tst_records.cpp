/*
 * Checks how stored maps are decoded into user profiles, courses and lessons, and how a profile is
 * turned back into a map. Missing and null top-level keys give defaults in all three records, but
 * wrong types are treated differently from key to key: some are converted, some dropped, and some
 * make the whole decode fail with a type failure. Decoding that may fail runs inside
 * decodeFailure, which turns the exception into an optional, so one test body serves both good and
 * bad rows. The round trip at the end of the profile tests ties toMap to fromMap.
 */
#include "models/course_data_model.h"
#include "models/user_model.h"
#include "models/video_model.h"
#include "core/failure.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace velnora;

// Both types are used as test columns, which store their values through QMetaType.
Q_DECLARE_METATYPE(velnora::Value)
Q_DECLARE_METATYPE(velnora::ValueMap)

namespace {
// Stands in the title column of the course and lesson rows that must fail. The angle brackets keep
// it apart from the titles the other rows expect.
const QString kTypeFails = QStringLiteral("<fails>");

// Runs f, returning the type failure's text or an empty optional.
template <class F>
std::optional<Failure> decodeFailure(F f)
{
    // The Failure itself is handed back, so that callers can ask for its kind with isType(). Only
    // Failure is caught; any other exception passes through and ends the test.
    try {
        f();
    } catch (const Failure &failure) {
        return failure;
    }
    return std::nullopt;
}
}  // namespace

class TestRecords : public QObject {
    Q_OBJECT
private slots:
    void emptyProfileDecodesToDefaults();
    void gradeDecoding_data();
    void gradeDecoding();
    void textKeysUseTextForm_data();
    void textKeysUseTextForm();
    void completedLessonsIsLenient();
    void courseProgressIsLenient();
    void isStartedIsStrict_data();
    void isStartedIsStrict();
    void toMapOfNewProfile();
    void toMapRoundTrip();
    void courseDecoding_data();
    void courseDecoding();
    void lessonDecoding_data();
    void lessonDecoding();
};

void TestRecords::emptyProfileDecodesToDefaults()
{
    const UserModel u = UserModel::fromMap({});
    // QString's == treats null and empty strings as equal, so these lines accept either.
    QCOMPARE(u.uid, QString());
    QCOMPARE(u.username, QString());
    QCOMPARE(u.name, QString());
    QCOMPARE(u.surname, QString());
    QCOMPARE(u.grade, 0);
    QVERIFY(u.completedLessons.isEmpty());
    QVERIFY(u.courseProgress.isEmpty());
    QVERIFY(u.isStarted.isEmpty());

    // Null counts as missing, key by key.
    const UserModel n = UserModel::fromMap({{"uid", nullptr}, {"grade", nullptr}, {"completedLessons", nullptr},
                                            {"courseProgress", nullptr}, {"isStarted", nullptr}});
    QCOMPARE(n, u);
}

// A grade may be stored as an integer or a real. In the failing rows the grade column is only a
// filler, since the decode throws before it is compared.
void TestRecords::gradeDecoding_data()
{
    QTest::addColumn<Value>("stored");
    QTest::addColumn<qint64>("grade");
    QTest::addColumn<bool>("fails");
    QTest::newRow("integer") << Value(12) << qint64(12) << false;
    QTest::newRow("real 7.9 truncates") << Value(7.9) << qint64(7) << false;
    // The fraction is cut off, not rounded down: -2.5 gives -2, where rounding down would give -3.
    QTest::newRow("real -2.5 toward zero") << Value(-2.5) << qint64(-2) << false;
    // 2 to the power of 60 does not fit in 32 bits, so a narrowing step on the way would show
    // here.
    QTest::newRow("large integer") << Value(qint64(1) << 60) << (qint64(1) << 60) << false;
    // Text is not parsed, even when it holds nothing but digits.
    QTest::newRow("text fails") << Value("7") << qint64(0) << true;
    QTest::newRow("bool fails") << Value(true) << qint64(0) << true;
    QTest::newRow("list fails") << Value(ValueList{1}) << qint64(0) << true;
    // NaN is a real, but no integer corresponds to it, so it is refused instead of being
    // converted; in C++ that conversion is undefined.
    QTest::newRow("NaN fails") << Value(std::nan("")) << qint64(0) << true;
}

void TestRecords::gradeDecoding()
{
    QFETCH(Value, stored);
    QFETCH(qint64, grade);
    QFETCH(bool, fails);
    const ValueMap doc{{"grade", stored}};
    // fromMap throws before QCOMPARE gets a value, so a bad row leaves the lambda through the
    // exception. When the comparison itself fails, it returns from the lambda only and the checks
    // below still run.
    const auto failure = decodeFailure([&] { QCOMPARE(UserModel::fromMap(doc).grade, grade); });
    QCOMPARE(failure.has_value(), fails);
    if (failure)
        QVERIFY(failure->isType());
}

// The four text keys of a profile accept other kinds and take their text form, unlike the text
// keys of courses and lessons, where a number makes the decode fail.
void TestRecords::textKeysUseTextForm_data()
{
    QTest::addColumn<Value>("stored");
    QTest::addColumn<QString>("text");
    // Spaces at the ends are kept; decoding does not trim.
    QTest::newRow("text unchanged") << Value("  Ayşe ") << QStringLiteral("  Ayşe ");
    QTest::newRow("integer digits") << Value(42) << QStringLiteral("42");
    QTest::newRow("negative integer") << Value(-7) << QStringLiteral("-7");
    QTest::newRow("true") << Value(true) << QStringLiteral("true");
    QTest::newRow("false") << Value(false) << QStringLiteral("false");
    // The point stays, so the real 3.0 and the integer 3 give different texts.
    QTest::newRow("whole real keeps point") << Value(3.0) << QStringLiteral("3.0");
    QTest::newRow("real") << Value(2.5) << QStringLiteral("2.5");
    // A null at the top level gives an empty text and not the word "null", which is what a null
    // inside a lesson list becomes.
    QTest::newRow("null is missing") << Value() << QString();
}

void TestRecords::textKeysUseTextForm()
{
    QFETCH(Value, stored);
    QFETCH(QString, text);
    for (const char *key : {"uid", "username", "name", "surname"}) {
        const UserModel u = UserModel::fromMap({{key, stored}});
        // Picks the member that belongs to the key, with surname as the last case. A key added to
        // the loop needs its own branch here, or it would be compared with surname.
        const QString got = QString::fromLatin1(key) == "uid"        ? u.uid
                            : QString::fromLatin1(key) == "username" ? u.username
                            : QString::fromLatin1(key) == "name"     ? u.name
                                                                     : u.surname;
        QCOMPARE(got, text);
    }
}

void TestRecords::completedLessonsIsLenient()
{
    // Inside a list the elements are converted to their text forms, so 7 becomes "7" and null
    // becomes "null", and none is lost. An entry that is not a list is left out without a failure.
    const ValueMap doc{{"completedLessons",
                        ValueMap{{"c1", ValueList{"l1", 7, true, nullptr}},
                                 {"c2", "l9"},  // a single text, not a list: dropped
                                 {"c3", ValueList{}}}}};
    const UserModel u = UserModel::fromMap(doc);
    QCOMPARE(u.completedLessons.size(), 2);
    QCOMPARE(u.completedLessons.value("c1"), (QStringList{"l1", "7", "true", "null"}));
    QVERIFY(!u.completedLessons.contains("c2"));
    // value() also gives an empty list for a missing key. The size of 2 above, with c1 present and
    // c2 absent, is what shows that c3 was kept.
    QCOMPARE(u.completedLessons.value("c3"), QStringList());

    // A value that is not a map at all gives an empty map.
    QVERIFY(UserModel::fromMap({{"completedLessons", ValueList{"x"}}}).completedLessons.isEmpty());
    QVERIFY(UserModel::fromMap({{"completedLessons", "x"}}).completedLessons.isEmpty());
}

void TestRecords::courseProgressIsLenient()
{
    // Numbers are kept and an integer becomes a real, so 100 gives 100.0. The text "50" is
    // dropped, not parsed, and null is dropped too, which leaves two of the four entries.
    const ValueMap doc{{"courseProgress", ValueMap{{"c1", 100}, {"c2", 33.5}, {"c3", "50"}, {"c4", nullptr}}}};
    const UserModel u = UserModel::fromMap(doc);
    QCOMPARE(u.courseProgress.size(), 2);
    QCOMPARE(u.courseProgress.value("c1"), 100.0);
    QCOMPARE(u.courseProgress.value("c2"), 33.5);
    QVERIFY(UserModel::fromMap({{"courseProgress", 5}}).courseProgress.isEmpty());
}

// Here one bad entry fails the whole profile, while the two maps tested above just skip it.
// Failing rows carry 0 entries as a filler that is never compared.
void TestRecords::isStartedIsStrict_data()
{
    QTest::addColumn<Value>("stored");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<int>("entries");
    QTest::newRow("map of booleans") << Value(ValueMap{{"c1", true}, {"c2", false}}) << false << 2;
    QTest::newRow("empty map") << Value(ValueMap{}) << false << 0;
    // Null in place of the map counts as missing, but null inside the map is no boolean and fails,
    // as the row for it shows.
    QTest::newRow("null") << Value() << false << 0;
    QTest::newRow("entry holds text") << Value(ValueMap{{"c1", true}, {"c2", "true"}}) << true << 0;
    QTest::newRow("entry holds null") << Value(ValueMap{{"c1", nullptr}}) << true << 0;
    // The integer 1 is not taken for true.
    QTest::newRow("entry holds integer") << Value(ValueMap{{"c1", 1}}) << true << 0;
    QTest::newRow("not a map: text") << Value("yes") << true << 0;
    QTest::newRow("not a map: list") << Value(ValueList{true}) << true << 0;
}

void TestRecords::isStartedIsStrict()
{
    QFETCH(Value, stored);
    QFETCH(bool, fails);
    QFETCH(int, entries);
    const auto failure = decodeFailure([&] {
        // The valid name is there to show that good keys do not save a decode whose isStarted is
        // wrong.
        const UserModel u = UserModel::fromMap({{"name", "Ali"}, {"isStarted", stored}});
        QCOMPARE(u.isStarted.size(), entries);
    });
    QCOMPARE(failure.has_value(), fails);
    if (failure)
        QVERIFY(failure->isType());
}

void TestRecords::toMapOfNewProfile()
{
    UserModel u;
    u.uid = "u1";
    u.username = "Ayse";
    const ValueMap m = u.toMap();
    // This order is not alphabetical, so the comparison checks the order in which toMap adds the
    // keys as well as their names. All eight are present even though only two members were set.
    QCOMPARE(m.keys(), (QStringList{"uid", "username", "name", "surname", "grade", "completedLessons",
                                     "courseProgress", "isStarted"}));
    QCOMPARE(m.value("uid"), Value("u1"));
    QCOMPARE(m.value("username"), Value("Ayse"));
    QCOMPARE(m.value("name"), Value(""));
    QCOMPARE(m.value("surname"), Value(""));
    // Value tells integers from reals, so the kind is checked apart from the number.
    QVERIFY(m.value("grade").isInteger());
    QCOMPARE(m.value("grade"), Value(0));
    // Unset maps are written as empty maps, not as null and not left out.
    for (const char *key : {"completedLessons", "courseProgress", "isStarted"}) {
        QVERIFY(m.value(key).isMap());
        QVERIFY(m.value(key).toMap().isEmpty());
    }
}

void TestRecords::toMapRoundTrip()
{
    UserModel u;
    u.uid = "u1";
    u.username = "ali";
    u.grade = 3;
    u.completedLessons = {{"c1", {"l1", "l2"}}};
    u.courseProgress = {{"c1", 50.0}};
    u.isStarted = {{"c1", true}};
    const ValueMap m = u.toMap();
    // A whole number such as 50 must stay a real on the way out. fromMap would accept an integer
    // as well, so the round trip alone would not notice a change of kind.
    QVERIFY(m.value("courseProgress").toMap().value("c1").isDouble());
    QCOMPARE(UserModel::fromMap(m), u);
}

// A course is decoded strictly: text keys must hold text and totalVideos an integer. The test
// doesn't compare imagePath or totalVideos, but the failing rows show that their types are
// checked.
void TestRecords::courseDecoding_data()
{
    QTest::addColumn<ValueMap>("doc");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::newRow("full") << ValueMap{{"title", "Arduino"}, {"description", "Devreler"}, {"imagePath", "a.png"},
                                      {"totalVideos", 4}}
                          << "Arduino" << "Devreler";
    // A missing title gets a readable placeholder, while a missing description stays empty.
    QTest::newRow("no title") << ValueMap{} << "Başlıksız Kurs" << "";
    QTest::newRow("null title") << ValueMap{{"title", nullptr}, {"description", nullptr}} << "Başlıksız Kurs" << "";
    QTest::newRow("numeric title") << ValueMap{{"title", 5}} << kTypeFails << "";
    QTest::newRow("numeric description") << ValueMap{{"title", "x"}, {"description", 1.5}} << kTypeFails << "";
    QTest::newRow("imagePath not text") << ValueMap{{"imagePath", true}} << kTypeFails << "";
    // 4.0 is refused although it is whole; a profile's grade would accept a real.
    QTest::newRow("totalVideos as real") << ValueMap{{"totalVideos", 4.0}} << kTypeFails << "";
    QTest::newRow("totalVideos as text") << ValueMap{{"totalVideos", "4"}} << kTypeFails << "";
    QTest::newRow("unknown keys ignored") << ValueMap{{"title", "T"}, {"extra", ValueList{1}}} << "T" << "";
}

void TestRecords::courseDecoding()
{
    QFETCH(ValueMap, doc);
    QFETCH(QString, title);
    QFETCH(QString, description);
    const auto failure = decodeFailure([&] {
        const CourseData c = CourseData::fromMap(doc, "course-7");
        // The id comes from the second argument, as no row has an id in its map.
        QCOMPARE(c.id, QStringLiteral("course-7"));
        QCOMPARE(c.title, title);
        QCOMPARE(c.description, description);
    });
    // The title column doubles as the expected result: a failure must occur exactly in the rows
    // marked with kTypeFails.
    QCOMPARE(failure.has_value(), title == kTypeFails);
    if (failure)
        QVERIFY(failure->isType());
}

// Lessons follow the same strict rules as courses, with "00:00" as the default duration. The order
// key shows up only in failing rows and in those where it is valid or null, since its decoded
// value is not compared.
void TestRecords::lessonDecoding_data()
{
    QTest::addColumn<ValueMap>("doc");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("videoUrl");
    QTest::addColumn<QString>("duration");
    QTest::newRow("full") << ValueMap{{"title", "Giriş"}, {"videoUrl", "file:///v.mp4"}, {"duration", "03:20"},
                                      {"order", 1}}
                          << "Giriş" << "file:///v.mp4" << "03:20";
    QTest::newRow("defaults") << ValueMap{} << "İsimsiz Ders" << "" << "00:00";
    QTest::newRow("nulls") << ValueMap{{"title", nullptr}, {"videoUrl", nullptr}, {"duration", nullptr},
                                       {"order", nullptr}}
                           << "İsimsiz Ders" << "" << "00:00";
    QTest::newRow("order as text") << ValueMap{{"order", "1"}} << kTypeFails << "" << "";
    QTest::newRow("order as real") << ValueMap{{"order", 1.0}} << kTypeFails << "" << "";
    // The duration is text such as "03:20", so a plain number like 200 is not converted.
    QTest::newRow("duration as number") << ValueMap{{"duration", 200}} << kTypeFails << "" << "";
    QTest::newRow("videoUrl as map") << ValueMap{{"videoUrl", ValueMap{}}} << kTypeFails << "" << "";
}

void TestRecords::lessonDecoding()
{
    QFETCH(ValueMap, doc);
    QFETCH(QString, title);
    QFETCH(QString, videoUrl);
    QFETCH(QString, duration);
    const auto failure = decodeFailure([&] {
        const VideoModel v = VideoModel::fromMap(doc, "l-1");
        QCOMPARE(v.id, QStringLiteral("l-1"));
        QCOMPARE(v.title, title);
        QCOMPARE(v.videoUrl, videoUrl);
        QCOMPARE(v.duration, duration);
    });
    QCOMPARE(failure.has_value(), title == kTypeFails);
    if (failure)
        QVERIFY(failure->isType());
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
