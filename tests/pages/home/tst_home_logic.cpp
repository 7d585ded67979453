/*
 * Checks the plain logic behind the home screen without a window: the picture a title selects, the
 * split into finished and under-way courses, what a card shows, and how the grid divides its
 * width. Three checks are table-driven: Qt Test runs the slot ending in _data first, then calls
 * its partner once per row, where QFETCH reads the columns by name. The sections check builds one
 * profile by hand instead. The checks share no state, so each can run alone.
 */
#include "pages/home/home_sections.h"
#include "pages/home/unified_course_card.h"

#include <QTest>

using namespace velnora;

namespace {
CourseData course(const QString &id)
{
    return CourseData{id, "Kurs " + id, ""};
}

QStringList ids(const QList<CourseData> &courses)
{
    QStringList out;
    for (const auto &c : courses)
        out << c.id;
    return out;
}
}  // namespace

class TestHomeLogic : public QObject {
    Q_OBJECT
private slots:
    void imagePath_data();
    void imagePath();
    void sectionsFollowStartedAndProgress();
    void cardStates_data();
    void cardStates();
    void gridLayout_data();
    void gridLayout();
};

void TestHomeLogic::imagePath_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("path");
    QTest::newRow("arduino any case") << "ARDUINO Atölyesi" << "assets/arduinovelnora.png";
    QTest::newRow("satranç") << "Satranç Dersleri" << "assets/chessOne.png";
    // Both chess and kodlama occur in this title and the chess picture must win, so the order in
    // which keywords are tried is part of the result.
    QTest::newRow("chess before kodlama") << "Kodlama ve chess" << "assets/chessOne.png";
    QTest::newRow("inside a word") << "The chessboard" << "assets/chessOne.png";
    QTest::newRow("kodlama") << "Python ile Kodlama" << "assets/programing.png";
    QTest::newRow("yazılım") << "Yazılım Mimarisi" << "assets/programing.png";
    QTest::newRow("YAZILIM lower-cases to yazilim") << "YAZILIM" << "assets/design.png";
    QTest::newRow("programlama") << "Programlama 101" << "assets/programing.png";
    QTest::newRow("none") << "Etkili İletişim" << "assets/design.png";
    QTest::newRow("empty") << "" << "assets/design.png";
}

void TestHomeLogic::imagePath()
{
    QFETCH(QString, title);
    QFETCH(QString, path);
    QCOMPARE(UnifiedCourseCard::_getImagePath(title), path);
}

void TestHomeLogic::sectionsFollowStartedAndProgress()
{
    UserModel profile;
    profile.isStarted = {{"a", true}, {"b", true}, {"c", true}, {"d", false}, {"f", true}};
    profile.courseProgress = {{"a", 100.0}, {"b", 99.99}, {"d", 100.0}, {"e", 100.0}, {"f", 150.0}};
    // c is started without progress: in progress at 0. d and e are not started.
    const QList<CourseData> catalogue{course("f"), course("e"), course("d"), course("c"), course("b"), course("a")};
    // The catalogue is given in reverse, so the expected lists prove that courses keep catalogue
    // order, not the sorted key order of the profile's maps. f at 150 counts as finished like a at
    // 100, while b at 99.99 stays under way.
    const HomeSections s = HomeSections::derive(profile, catalogue);
    QCOMPARE(ids(s.completed), (QStringList{"f", "a"}));
    QCOMPARE(ids(s.inProgress), (QStringList{"c", "b"}));

    QVERIFY(HomeSections::derive(UserModel{}, catalogue).completed.isEmpty());
    QVERIFY(HomeSections::derive(profile, {}).inProgress.isEmpty());
}

void TestHomeLogic::cardStates_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<double>("progress");  // negative: no entry
    QTest::addColumn<bool>("completed");
    QTest::addColumn<CourseCardState::State>("state");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<double>("bar");
    const auto underWay = CourseCardState::UnderWay, fresh = CourseCardState::New, finished = CourseCardState::Finished;
    QTest::newRow("under way 45.7") << true << 45.7 << false << underWay << "Devam Et" << "%45" << 0.457;
    QTest::newRow("started, no progress") << true << -1.0 << false << underWay << "Devam Et" << "%0" << 0.0;
    QTest::newRow("not started, 60") << false << 60.0 << false << fresh << "Başla" << "%60" << 0.6;
    QTest::newRow("completed flag wins") << false << -1.0 << true << finished << "Tekrar İzle" << "%0" << 0.0;
    // Progress of 100 alone does not finish a card: without the completed flag it stays under way,
    // with a full bar.
    QTest::newRow("100 in the grid") << true << 100.0 << false << underWay << "Devam Et" << "%100" << 1.0;
    QTest::newRow("99.99 drops fraction") << true << 99.99 << false << underWay << "Devam Et" << "%99" << 0.9999;
    // Only the bar is capped: the text still reads %130, while the fraction stops at 1.0 instead
    // of 1.3.
    QTest::newRow("over 100 full bar") << true << 130.0 << false << underWay << "Devam Et" << "%130" << 1.0;
}

void TestHomeLogic::cardStates()
{
    QFETCH(bool, started);
    QFETCH(double, progress);
    QFETCH(bool, completed);
    QFETCH(CourseCardState::State, state);
    QFETCH(QString, label);
    QFETCH(QString, percent);
    QFETCH(double, bar);
    UserModel profile;
    if (started)
        profile.isStarted.insert("c1", true);
    if (progress >= 0)
        profile.courseProgress.insert("c1", progress);
    const CourseCardView card = UnifiedCourseCard::viewData(course("c1"), profile, completed);
    QCOMPARE(card.state, state);
    QCOMPARE(card.buttonLabel, label);
    QCOMPARE(card.progressText, percent);
    QCOMPARE(card.progressFraction, bar);
    QCOMPARE(card.showCheck(), completed);
    QCOMPARE(card.showProgress(), state == CourseCardState::UnderWay);
}

void TestHomeLogic::gridLayout_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("tileWidth");
    // With gaps of 16, four columns leave (1000 - 3 * 16) / 4 = 238 each. Past 266 a second column
    // appears: 267 gives (267 - 16) / 2 = 125.5. A width of zero still has one column.
    QTest::newRow("1000") << 1000.0 << 4 << 238.0;
    QTest::newRow("exactly 266") << 266.0 << 1 << 266.0;
    QTest::newRow("267") << 267.0 << 2 << 125.5;
    QTest::newRow("narrow") << 100.0 << 1 << 100.0;
    QTest::newRow("zero") << 0.0 << 1 << 0.0;
}

void TestHomeLogic::gridLayout()
{
    QFETCH(double, width);
    QFETCH(int, columns);
    QFETCH(double, tileWidth);
    const auto g = CatalogueGridLayout::forWidth(width);
    QCOMPARE(g.columns, columns);
    QCOMPARE(g.tileWidth, tileWidth);
    QCOMPARE(g.tileHeight, tileWidth / 0.72);
}

QTEST_GUILESS_MAIN(TestHomeLogic)
#include "tst_home_logic.moc"
