/*
 * Checks how catalogue JSON is turned into courses and lessons, and which message each kind of bad
 * input gives. Most tests feed literals to Catalogue::parse; the last one reads the demo catalogue
 * from the source tree through Catalogue::readFile. Two of the tests are table driven: Qt Test
 * runs the slot once for each row that the slot of the same name with "_data" adds. QFETCH finds a
 * column by its name, so names and types must agree between the two.
 */
#include "admin/catalogue_file.h"

#include <QTest>

using namespace velnora;

class TestCatalogueFile : public QObject {
    Q_OBJECT
private slots:
    void readsCoursesAndLessons();
    void refusesBadInput_data();
    void refusesBadInput();
    void documentSizeLimit_data();
    void documentSizeLimit();
    void demoCatalogueIsValid();
};

// The fixture mixes given and absent optional keys: one lesson has an order but no duration, the
// other a duration but no order, and the second course has only an id and a title.
void TestCatalogueFile::readsCoursesAndLessons()
{
    const QByteArray json = R"({"courses": [
        {"id": "arduino", "title": "Arduino", "description": "Devreler",
         "lessons": [
            {"id": "l2", "title": "İkinci", "videoUrl": "clips/a 2.mp4", "order": 5},
            {"id": "l1", "title": "Birinci", "videoUrl": "https://example.invalid/v.mp4", "duration": "00:31"}
         ]},
        {"id": "bos", "title": "Boş kurs"}
    ]})";
    QString error;
    // The QDir is the base for relative video addresses. "clips/a 2.mp4" is expected to come out
    // as a file URL below /data/demo with its space written as %20, while the https address stays
    // as it is.
    const auto catalogue = Catalogue::parse(json, "cat.json", QDir("/data/demo"), &error);
    // A failed check returns from the slot, so the optional is dereferenced below only when it
    // holds a catalogue.
    QVERIFY2(catalogue, qPrintable(error));
    QCOMPARE(catalogue->courses.size(), 2);

    const CatalogueCourse &a = catalogue->courses[0];
    QCOMPARE(a.id, QStringLiteral("arduino"));
    QCOMPARE(a.data.value("title"), Value("Arduino"));
    // totalVideos is not in the JSON; it has to equal the number of lessons, 2 here and 0 for the
    // course without any.
    QCOMPARE(a.data.value("totalVideos"), Value(2));
    // An absent image leaves no key at all, unlike an absent description, which becomes empty text
    // (checked on the second course).
    QVERIFY(!a.data.contains("imagePath"));
    QCOMPARE(a.lessons.size(), 2);
    QCOMPARE(a.lessons[0].data.value("videoUrl"), Value("file:///data/demo/clips/a%202.mp4"));
    // Lessons stay in file order: "l2" with order 5 comes before "l1", whose order 2 is derived.
    QCOMPARE(a.lessons[0].data.value("order"), Value(5));
    QCOMPARE(a.lessons[0].data.value("duration"), Value("00:00"));
    QCOMPARE(a.lessons[1].data.value("order"), Value(2));  // its place in the list
    QCOMPARE(a.lessons[1].data.value("videoUrl"), Value("https://example.invalid/v.mp4"));

    const CatalogueCourse &b = catalogue->courses[1];
    QCOMPARE(b.data.value("description"), Value(""));
    QCOMPARE(b.data.value("totalVideos"), Value(0));
}

// The message column holds only a part of the expected text. Rows starting with "cat.json:" also
// pin down how the place is named: by index alone while no id is known, by index and id after
// that.
void TestCatalogueFile::refusesBadInput_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");
    // Stops before the number, so the row does not depend on where the JSON parser gives up.
    QTest::newRow("malformed JSON") << QByteArray(R"({"courses": [)") << "cat.json: not valid JSON at offset";
    QTest::newRow("top level list") << QByteArray("[]") << "cat.json: the top level must be an object";
    QTest::newRow("unknown top key") << QByteArray(R"({"courses": [], "kurslar": []})")
                                     << "cat.json: unknown key \"kurslar\"";
    QTest::newRow("courses not a list") << QByteArray(R"({"courses": {}})") << "key \"courses\" must be a list";
    QTest::newRow("course without id") << QByteArray(R"({"courses": [{"title": "x"}]})")
                                       << "cat.json: courses[0]: key \"id\" is missing";
    QTest::newRow("id with slash") << QByteArray(R"({"courses": [{"id": "a/b", "title": "x"}]})")
                                   << "\"a/b\" is not a usable id";
    QTest::newRow("title a number") << QByteArray(R"({"courses": [{"id": "c", "title": 5}]})")
                                    << "cat.json: courses[0] \"c\": key \"title\" must be text";
    QTest::newRow("misspelt key") << QByteArray(R"({"courses": [{"id": "c", "title": "x", "lesons": []}]})")
                                  << "courses[0] \"c\": unknown key \"lesons\"";
    QTest::newRow("lesson without videoUrl")
        << QByteArray(R"({"courses": [{"id": "c", "title": "x", "lessons": [{"id": "l1", "title": "a"}]}]})")
        << "cat.json: courses[0] \"c\": lessons[0] \"l1\": key \"videoUrl\" is missing";
    // A single space has to count as empty.
    QTest::newRow("empty videoUrl")
        << QByteArray(R"({"courses": [{"id": "c", "title": "x", "lessons": [{"id": "l1", "title": "a", "videoUrl": " "}]}]})")
        << "lessons[0] \"l1\": key \"videoUrl\" is empty";
    QTest::newRow("other scheme")
        << QByteArray(R"({"courses": [{"id": "c", "title": "x", "lessons": [{"id": "l1", "title": "a", "videoUrl": "ytdl://x"}]}]})")
        << "key \"videoUrl\" must be a file, http or https address";
    // 1.5 has the right JSON type and must be refused for its value; the next row has a whole
    // number of the wrong type. Both expect the same message.
    QTest::newRow("order not whole")
        << QByteArray(R"({"courses": [{"id": "c", "title": "x", "lessons": [{"id": "l1", "title": "a", "videoUrl": "v.mp4", "order": 1.5}]}]})")
        << "key \"order\" must be a whole number";
    QTest::newRow("order as text")
        << QByteArray(R"({"courses": [{"id": "c", "title": "x", "lessons": [{"id": "l1", "title": "a", "videoUrl": "v.mp4", "order": "1"}]}]})")
        << "key \"order\" must be a whole number";
    // The fault is placed at the second use, courses[1], even though the titles differ.
    QTest::newRow("duplicate course")
        << QByteArray(R"({"courses": [{"id": "c", "title": "x"}, {"id": "c", "title": "y"}]})")
        << "courses[1] \"c\": the course id is used twice";
    QTest::newRow("duplicate lesson")
        << QByteArray(R"({"courses": [{"id": "c", "title": "x", "lessons": [{"id": "l", "title": "a", "videoUrl": "v"}, {"id": "l", "title": "b", "videoUrl": "w"}]}]})")
        << "lessons[1] \"l\": the lesson id is used twice";
}

void TestCatalogueFile::refusesBadInput()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    QString error;
    QVERIFY(!Catalogue::parse(json, "cat.json", QDir("/tmp"), &error));
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TestCatalogueFile::documentSizeLimit_data()
{
    // A lesson "l" of course "c" with a title of n bytes and the address
    // below is 143 + n bytes as the hosted store counts: the path's four ids
    // (20) and 48, the keys (title 6, videoUrl 9, duration 9, order 6), the
    // texts with one byte each (n + 1, 30, 6) and the order (8).
    QTest::addColumn<int>("titleBytes");
    QTest::addColumn<bool>("accepted");
    // 1024 * 1024 - 143 = 1048433 title bytes, which makes 1048576 in all; the next row makes
    // 1048577.
    QTest::newRow("exactly 1 MiB") << (1024 * 1024 - 143) << true;
    QTest::newRow("one byte more") << (1024 * 1024 - 142) << false;
    // The title has 1048576 bytes but only 524290 characters, so a check that counted characters
    // would let it through. The document comes to 1048719 bytes.
    QTest::newRow("two-byte letters past the limit") << (1024 * 1024) << false;
}

void TestCatalogueFile::documentSizeLimit()
{
    QFETCH(int, titleBytes);
    QFETCH(bool, accepted);
    // Text of that many UTF-8 bytes: "ş" is two, the markup one each.
    QByteArray title = QByteArray("<b>") + QByteArray("\u015f").repeated((titleBytes - 3) / 2);
    // Makes up the odd byte. 1048433 - 3 = 1048430 is 524215 letters exactly; one byte more leaves
    // a remainder of 1, filled by "x".
    if ((titleBytes - 3) % 2)
        title += 'x';
    // The title goes into the JSON unescaped, which works because it holds no quote, backslash or
    // control character.
    const QByteArray json = R"({"courses": [{"id": "c", "title": "x", "lessons": [{"id": "l", "title": ")" + title
                            + R"(", "videoUrl": "https://example.invalid/v.mp4"}]}]})";
    QString error;
    const auto catalogue = Catalogue::parse(json, "cat.json", QDir("/tmp"), &error);
    QCOMPARE(catalogue.has_value(), accepted);
    if (accepted) {
        // An equal byte count shows that the "<b>" was kept and nothing was cut off.
        QCOMPARE(catalogue->courses.at(0).lessons.at(0).data.value("title").toString().toUtf8().size(), titleBytes);
    } else {
        QVERIFY2(error.startsWith(QStringLiteral("cat.json: courses[0] \"c\": lessons[0] \"l\": the lesson comes to %1 "
                                                 "bytes as a document, more than the 1048576 a document of the "
                                                 "hosted store may hold")
                                      .arg(143 + titleBytes)),
                 qPrintable(error));
    }
}

// Reads the real file, so adding a course to the demo or changing a lesson count beyond 3 to 4
// means changing this test too. VELNORA_SOURCE_DIR must be a string literal, as it is joined to
// the path at compile time.
void TestCatalogueFile::demoCatalogueIsValid()
{
    QString error;
    const auto catalogue = Catalogue::readFile(QStringLiteral(VELNORA_SOURCE_DIR "/assets/demo/catalogue.json"), &error);
    QVERIFY2(catalogue, qPrintable(error));
    QCOMPARE(catalogue->courses.size(), 4);
    for (const auto &course : catalogue->courses) {
        QVERIFY(course.lessons.size() >= 3 && course.lessons.size() <= 4);
        // Checks the form of the address only, not that the clip exists.
        for (const auto &lesson : course.lessons)
            QVERIFY(lesson.data.value("videoUrl").toString().startsWith("file:///"));
    }
}

QTEST_GUILESS_MAIN(TestCatalogueFile)
#include "tst_catalogue_file.moc"
