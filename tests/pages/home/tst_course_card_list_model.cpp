// The home screen's list model merges a new list by course id: it announces
// removals, insertions, moves and changed rows, never a reset, and ends up
// holding exactly the new list.
#include "pages/home/course_card_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace velnora;

namespace {

// "a b c" gives cards a, b and c; "b*" is card b with another title.
QList<CourseCardView> cardsOf(const QString &list)
{
    QList<CourseCardView> cards;
    // Empty parts are skipped, so "" gives no cards. The id is a copy because the star is cut off
    // it.
    for (QString id : list.split(u' ', Qt::SkipEmptyParts)) {
        CourseCardView card;
        const bool changed = id.endsWith(u'*');
        if (changed)
            id.chop(1);
        card.courseId = id;
        // "b" gets the title "B" and "b*" the title "B yeni", both under the id b, so a merge sees
        // the same course with new content.
        card.title = changed ? id.toUpper() + QStringLiteral(" yeni") : id.toUpper();
        cards << card;
    }
    return cards;
}

QStringList idsOf(const QAbstractItemModel &model)
{
    QStringList ids;
    // Reads through data() as a view would, so that the rows are checked apart from what cards()
    // returns.
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.data(model.index(row, 0), CourseCardListModel::ViewRole).value<CourseCardView>().courseId;
    return ids;
}

}  // namespace

class TestCourseCardListModel : public QObject {
    Q_OBJECT

private slots:
    void mergesByCourseId_data();
    void mergesByCourseId();
    void theSameListAnnouncesNothing();
};

void TestCourseCardListModel::mergesByCourseId_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // Signals are counted, not rows: filling an empty list with "a b c" is one insertion of three
    // rows.
    QTest::addColumn<int>("inserted");  // rowsInserted signals
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("moved");
    // Rows are numbered as in the new list: in "moved and changed", c ends up first, so its change
    // is at row 0.
    QTest::addColumn<QList<int>>("changedRows");  // rows reported by dataChanged

    QTest::newRow("first fill") << "" << "a b c" << 1 << 0 << 0 << QList<int>{};
    QTest::newRow("emptied") << "a b c" << "" << 0 << 1 << 0 << QList<int>{};
    QTest::newRow("one changed") << "a b c d" << "a b* c d" << 0 << 0 << 0 << QList<int>{1};
    QTest::newRow("two runs changed") << "a b c d e" << "a* b c* d* e" << 0 << 0 << 0 << QList<int>{0, 2, 3};
    QTest::newRow("inserted in the middle") << "a b e" << "a b c d e" << 1 << 0 << 0 << QList<int>{};
    // a, c and e are not next to each other in the new list, so each needs its own insertion.
    QTest::newRow("inserted in two places") << "b d" << "a b c d e" << 3 << 0 << 0 << QList<int>{};
    QTest::newRow("removed from two places") << "a b c d e" << "b d" << 0 << 3 << 0 << QList<int>{};
    QTest::newRow("a run removed") << "a b c d e" << "a e" << 0 << 1 << 0 << QList<int>{};
    QTest::newRow("one moved up") << "a b c d" << "d a b c" << 0 << 0 << 1 << QList<int>{};
    QTest::newRow("moved and changed") << "a b c" << "c* a b" << 0 << 0 << 1 << QList<int>{0};
    // d and e go as one run and f and g come in separately. Turning a b c into c b a takes two
    // moves, such as c to the front and then b before a. The changed b ends at row 2.
    QTest::newRow("everything at once") << "a b c d e" << "f c b* g a" << 2 << 1 << 2 << QList<int>{2};
}

void TestCourseCardListModel::mergesByCourseId()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, inserted);
    QFETCH(int, removed);
    QFETCH(int, moved);
    QFETCH(QList<int>, changedRows);

    CourseCardListModel model;
    // The first list goes in before the tester and the spies are attached, so only the merge is
    // checked and counted.
    model.setCards(cardsOf(before));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy insertedSpy(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removedSpy(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy movedSpy(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changedSpy(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);
    QSignalSpy countSpy(&model, &CourseCardListModel::countChanged);

    // The return value tells whether anything changed; before and after differ in each data row,
    // so it must be true here.
    QVERIFY(model.setCards(cardsOf(after)));

    QCOMPARE(model.cards(), cardsOf(after));
    QStringList expectedIds;
    for (const CourseCardView &card : cardsOf(after))
        expectedIds << card.courseId;
    QCOMPARE(idsOf(model), expectedIds);
    QCOMPARE(resetSpy.size(), 0);
    QCOMPARE(int(insertedSpy.size()), inserted);
    QCOMPARE(int(removedSpy.size()), removed);
    QCOMPARE(int(movedSpy.size()), moved);
    // Spreads each reported range into its rows, in signal order: ranges 0 to 0 and 2 to 3 give 0,
    // 2, 3. How the rows are grouped into signals is left open, but their order counts.
    QList<int> rows;
    for (const QList<QVariant> &args : changedSpy) {
        for (int row = args.at(0).toModelIndex().row(); row <= args.at(1).toModelIndex().row(); ++row)
            rows << row;
    }
    QCOMPARE(rows, changedRows);
    // The count is announced once per merge, and only if the size differs: "b d" to "a b c d e"
    // gives one signal despite three insertions, while "everything at once" keeps five cards and
    // gives none.
    QCOMPARE(countSpy.size(), cardsOf(before).size() == cardsOf(after).size() ? 0 : 1);
}

void TestCourseCardListModel::theSameListAnnouncesNothing()
{
    CourseCardListModel model;
    model.setCards(cardsOf("a b c"));
    QSignalSpy changedSpy(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy insertedSpy(&model, &QAbstractItemModel::rowsInserted);
    // The second list is built anew, so equal content, not the same list object, must be enough to
    // make setCards() return false.
    QVERIFY(!model.setCards(cardsOf("a b c")));
    QCOMPARE(changedSpy.size() + insertedSpy.size(), 0);
}

QTEST_GUILESS_MAIN(TestCourseCardListModel)
#include "tst_course_card_list_model.moc"
