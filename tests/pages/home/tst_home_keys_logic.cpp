// The home screen's keyboard without a window: the order Tab and Shift+Tab
// follow over the lists' rows, where the page scrolls to show a control, which
// keys count as Tab, and what screen readers say for cards and badges.

#include "pages/home/course_card_names.h"
#include "pages/home/home_keys.h"

#include <QTest>

#include <limits>

using namespace velnora;

using Stop = HomeKeys::Stop;
using Counts = HomeKeys::Counts;

// Checks the keyboard rules and the spoken names as plain functions of their arguments, with no
// window, stage or state kept between tests. A Stop is a section and a row in it, and Counts holds
// the number of rows per section; as metatypes both can be columns of the data tables. The tables
// pin single steps, scroll positions, keys and names, while the full-round test chains step() on
// its own results to show that the single steps join into one closed circle in both directions.
Q_DECLARE_METATYPE(Stop)
Q_DECLARE_METATYPE(Counts)

namespace QTest {
// Lets a failed QCOMPARE of two stops print them. The specialisation has to stand before the first
// comparison of stops in this file, since the language forbids declaring it after the general
// template has been used for the type.
template <>
char *toString(const Stop &s)
{
    // QTest frees the text with delete[], so it must be a copy made by qstrdup. Row 9 of section 4
    // prints as 4/9.
    return qstrdup(QByteArray::number(int(s.section)) + '/' + QByteArray::number(s.row));
}
}  // namespace QTest

class TestHomeKeysLogic : public QObject {
    Q_OBJECT

private slots:
    void step_data();
    void step();
    void fullRoundVisitsEveryRowOnce_data();
    void fullRoundVisitsEveryRowOnce();
    void scrollToShow_data();
    void scrollToShow();
    void tabDirection_data();
    void tabDirection();
    void cardNames_data();
    void cardNames();
};

void TestHomeKeysLogic::step_data()
{
    QTest::addColumn<Counts>("counts");  // badges etc.; sign-out is always 1
    QTest::addColumn<Stop>("from");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<Stop>("expected");

    // In the order sign-out, badges, under way, finished, catalogue. Rows count from 0, so the
    // last stops here are badge 1, course under way 2, finished course 1 and catalogue card 9.
    const Counts all{1, 2, 3, 2, 10};
    const Counts catalogueOnly{1, 0, 0, 0, 10};
    const Counts nothing{1, 0, 0, 0, 0};
    // A default Stop stands for no control having the focus yet. Forwards it leads to the first
    // stop of the round, backwards to the last.
    const Stop none{};
    using S = HomeKeys::Section;

    QTest::newRow("from nothing: sign-out") << all << none << true << Stop{S::SignOut, 0};
    QTest::newRow("from nothing backwards: last card") << all << none << false << Stop{S::Catalogue, 9};
    QTest::newRow("sign-out to the first badge") << all << Stop{S::SignOut, 0} << true << Stop{S::Badges, 0};
    QTest::newRow("along the badges") << all << Stop{S::Badges, 0} << true << Stop{S::Badges, 1};
    QTest::newRow("last badge to the first course under way")
        << all << Stop{S::Badges, 1} << true << Stop{S::InProgress, 0};
    QTest::newRow("under way to finished") << all << Stop{S::InProgress, 2} << true << Stop{S::Completed, 0};
    QTest::newRow("finished to the catalogue") << all << Stop{S::Completed, 1} << true << Stop{S::Catalogue, 0};
    QTest::newRow("along the catalogue") << all << Stop{S::Catalogue, 4} << true << Stop{S::Catalogue, 5};
    QTest::newRow("last card round to sign-out") << all << Stop{S::Catalogue, 9} << true << Stop{S::SignOut, 0};
    QTest::newRow("sign-out back round to the last card")
        << all << Stop{S::SignOut, 0} << false << Stop{S::Catalogue, 9};
    QTest::newRow("first card back to the last finished one")
        << all << Stop{S::Catalogue, 0} << false << Stop{S::Completed, 1};
    QTest::newRow("back along the catalogue") << all << Stop{S::Catalogue, 7} << false << Stop{S::Catalogue, 6};
    QTest::newRow("first badge back to sign-out") << all << Stop{S::Badges, 0} << false << Stop{S::SignOut, 0};
    QTest::newRow("empty sections passed over") << catalogueOnly << Stop{S::SignOut, 0} << true
                                                << Stop{S::Catalogue, 0};
    QTest::newRow("empty sections passed over backwards")
        << catalogueOnly << Stop{S::Catalogue, 0} << false << Stop{S::SignOut, 0};
    // With a single stop the round leads back to the same place, so a step must end there and not
    // go on looking for another section.
    QTest::newRow("nothing but sign-out") << nothing << Stop{S::SignOut, 0} << true << Stop{S::SignOut, 0};
    QTest::newRow("nothing but sign-out, from nothing backwards") << nothing << none << false
                                                                  << Stop{S::SignOut, 0};
    // The list lost rows since the control had the focus.
    QTest::newRow("row gone: on to the next section")
        << Counts{1, 2, 1, 2, 10} << Stop{S::InProgress, 2} << true << Stop{S::Completed, 0};
    // Row 2 is remembered but only row 0 is left. Taking one from the old row would give 1, which
    // no longer exists, so the step back has to be held to the rows that remain.
    QTest::newRow("row gone: back to the list's last row")
        << Counts{1, 2, 1, 2, 10} << Stop{S::InProgress, 2} << false << Stop{S::InProgress, 0};
    QTest::newRow("list gone: on to the next section")
        << Counts{1, 2, 0, 2, 10} << Stop{S::InProgress, 1} << true << Stop{S::Completed, 0};
    // With no row left to fall back on, the step goes on to the last row of the section before,
    // badge 1 of 2.
    QTest::newRow("list gone: back to the previous section")
        << Counts{1, 2, 0, 2, 10} << Stop{S::InProgress, 1} << false << Stop{S::Badges, 1};
}

void TestHomeKeysLogic::step()
{
    QFETCH(Counts, counts);
    QFETCH(Stop, from);
    QFETCH(bool, forward);
    QFETCH(Stop, expected);
    QCOMPARE(HomeKeys::step(counts, from, forward), expected);
}

// Tab from sign-out comes back to it after every row of every list, in
// order; Shift+Tab takes the same way back.
void TestHomeKeysLogic::fullRoundVisitsEveryRowOnce_data()
{
    QTest::addColumn<Counts>("counts");
    QTest::newRow("all sections") << Counts{1, 3, 2, 3, 7};
    QTest::newRow("only the catalogue") << Counts{1, 0, 0, 0, 4};
    QTest::newRow("under way and catalogue") << Counts{1, 0, 5, 0, 1};
}

void TestHomeKeysLogic::fullRoundVisitsEveryRowOnce()
{
    QFETCH(Counts, counts);
    QList<Stop> expected;
    // Builds the expected round from the counts alone, section by section; an empty section adds
    // nothing.
    for (int section = 0; section < HomeKeys::kSections; ++section)
        for (int row = 0; row < counts[section]; ++row)
            expected << Stop{HomeKeys::Section(section), row};

    // Starts from no focus, so the first entry is sign-out. One stop more than the round holds is
    // collected: {1, 0, 0, 0, 4} has 5 stops, and the 6th must be sign-out again.
    QList<Stop> forward{HomeKeys::step(counts, {}, true)};
    while (forward.size() <= expected.size())
        forward << HomeKeys::step(counts, forward.last(), true);
    QCOMPARE(forward.mid(0, expected.size()), expected);
    QCOMPARE(forward.last(), expected.first());

    // Starts at sign-out and also takes one stop too many. Reversed, the list begins with the
    // sign-out reached at the end of the way back, so comparing it with the forward order also
    // proves that this round closes.
    QList<Stop> backward{expected.first()};
    while (backward.size() <= expected.size())
        backward << HomeKeys::step(counts, backward.last(), false);
    std::reverse(backward.begin(), backward.end());
    QCOMPARE(backward.mid(0, expected.size()), expected);
}

void TestHomeKeysLogic::scrollToShow_data()
{
    QTest::addColumn<double>("contentY");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("expected");

    // A view 700 high over content 5000 high.
    QTest::newRow("in view: stays") << 100.0 << 300.0 << 320.0 << 100.0;
    // Both edges touch the view's edges, 100 and 800, which still counts as shown.
    QTest::newRow("exactly in view: stays") << 100.0 << 100.0 << 700.0 << 100.0;
    // The control ends at 900 + 320 = 1220, and 1220 - 700 gives 520.
    QTest::newRow("below: its bottom at the view's bottom") << 0.0 << 900.0 << 320.0 << 520.0;
    QTest::newRow("partly below") << 0.0 << 600.0 << 320.0 << 220.0;
    QTest::newRow("above: its top at the view's top") << 2000.0 << 1500.0 << 320.0 << 1500.0;
    QTest::newRow("partly above") << 2000.0 << 1900.0 << 320.0 << 1900.0;
    // Lining up the bottom would give 900 + 800 - 700 = 1000 and hide the first 100 of the
    // control, so the top wins.
    QTest::newRow("higher than the view: its top") << 0.0 << 900.0 << 800.0 << 900.0;
    // Lining up the bottom would ask for 4900 + 330 - 700 = 4530, but the furthest position is
    // 5000 - 700 = 4300.
    QTest::newRow("near the end: no further than the end") << 0.0 << 4900.0 << 330.0 << 4300.0;
    // The control is already in view, from 10 to 110 in a view that spans -40 to 660, yet the
    // position is still brought back to 0.
    QTest::newRow("overshot above the start: back within") << -40.0 << 10.0 << 100.0 << 0.0;
}

void TestHomeKeysLogic::scrollToShow()
{
    QFETCH(double, contentY);
    QFETCH(double, top);
    QFETCH(double, height);
    QFETCH(double, expected);
    QCOMPARE(HomeKeys::scrollToShow(contentY, 700, top, height, 5000), expected);
    // Content shorter than the view never scrolls.
    QCOMPARE(HomeKeys::scrollToShow(0, 700, top / 10, height / 10, 600), 0.0);
    // Content that starts before 0 (a strip's leading margin), shifted.
    QCOMPARE(HomeKeys::scrollToShow(contentY - 20, 700, top - 20, height, 5000, -20), expected - 20);
}

void TestHomeKeysLogic::tabDirection_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expected");

    // 1 means forwards, -1 backwards and 0 that the key does not move the focus.
    QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << 1;
    // Qt usually reports Shift+Tab as Backtab with Shift still held, so both forms have to give
    // -1.
    QTest::newRow("Backtab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << -1;
    QTest::newRow("Shift+Tab") << int(Qt::Key_Tab) << int(Qt::ShiftModifier) << -1;
    // Tab with Ctrl or Alt is not a focus step.
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << 0;
    QTest::newRow("Alt+Tab") << int(Qt::Key_Tab) << int(Qt::AltModifier) << 0;
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << 0;
    QTest::newRow("Down") << int(Qt::Key_Down) << int(Qt::NoModifier) << 0;
}

void TestHomeKeysLogic::tabDirection()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, expected);
    QCOMPARE(HomeKeys::tabDirection(key, modifiers), expected);
}

void TestHomeKeysLogic::cardNames_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("name");

    QTest::newRow("new") << int(CourseCardState::New) << 0.0 << "Web Programlama, başlanmadı";
    // A course not yet started is named without a percentage, even when it has a progress of 60.
    QTest::newRow("new, with a progress entry") << int(CourseCardState::New) << 60.0
                                                << "Web Programlama, başlanmadı";
    // The percentage is cut off, not rounded: 45.7 is read as 45, and 99.99 below as 99, so a
    // course just short of the end is not announced as 100.
    QTest::newRow("under way") << int(CourseCardState::UnderWay) << 45.7
                               << "Web Programlama, devam ediyor, yüzde 45";
    QTest::newRow("under way, just short of 100") << int(CourseCardState::UnderWay) << 99.99
                                                  << "Web Programlama, devam ediyor, yüzde 99";
    QTest::newRow("under way, no progress") << int(CourseCardState::UnderWay) << 0.0
                                            << "Web Programlama, devam ediyor, yüzde 0";
    // Converting NaN to an integer is undefined in C++, so this value needs its own case; it is
    // read as 0.
    QTest::newRow("under way, not a number") << int(CourseCardState::UnderWay)
                                             << std::numeric_limits<double>::quiet_NaN()
                                             << "Web Programlama, devam ediyor, yüzde 0";
    QTest::newRow("finished") << int(CourseCardState::Finished) << 100.0 << "Web Programlama, tamamlandı";
}

void TestHomeKeysLogic::cardNames()
{
    QFETCH(int, state);
    QFETCH(double, progress);
    QFETCH(QString, name);

    CourseCardView card;
    card.courseId = QStringLiteral("c5");
    card.title = QStringLiteral("Web Programlama");
    card.state = CourseCardState::State(state);
    card.progress = progress;
    QCOMPARE(CourseCardNames::forCard(card), name);
    // A badge's name is made from the title alone and matches that of a finished card, whatever
    // state the row gives the card.
    QCOMPARE(CourseCardNames::forBadge(card.title), QStringLiteral("Web Programlama, tamamlandı"));
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestHomeKeysLogic)

#include "tst_home_keys_logic.moc"
