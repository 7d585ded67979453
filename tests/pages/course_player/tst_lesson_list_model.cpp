// The lesson list's rows: what each row shows, and that updates touch only
// the rows that change.

#include "pages/course_player/lesson_list_model.h"

#include <QSignalSpy>
#include <QTest>

using namespace velnora;

namespace {
VideoModel lesson(const QString &id, const QString &title = QStringLiteral("Ders"))
{
    return VideoModel{id, title, QStringLiteral("file:///clips/") + id + QStringLiteral(".mp4"), QStringLiteral("00:10")};
}

// The first and last row of each dataChanged, and its roles.
struct Change {
    int first;
    int last;
    QList<int> roles;
};

QList<Change> changes(const QSignalSpy &spy)
{
    QList<Change> out;
    for (const auto &args : spy)
        out.append({args.at(0).toModelIndex().row(), args.at(1).toModelIndex().row(), args.at(2).value<QList<int>>()});
    return out;
}
}  // namespace

class TestLessonListModel : public QObject {
    Q_OBJECT
private slots:
    void rowsShowLessonCurrentAndCompleted()
    {
        LessonListModel model;
        model.setLessons({lesson("a", "Giriş"), lesson("b"), lesson("c")});
        model.setCompletedIds({"b", "x"});
        QCOMPARE(model.rowCount(), 3);
        const QModelIndex first = model.index(0);
        QCOMPARE(model.data(first, LessonListModel::TitleRole).toString(), QStringLiteral("Giriş"));
        QCOMPARE(model.data(first, LessonListModel::VideoUrlRole).toString(), QStringLiteral("file:///clips/a.mp4"));
        // Row 0 is current from the start.
        QVERIFY(model.data(first, LessonListModel::CurrentRole).toBool());
        QVERIFY(!model.data(first, LessonListModel::CompletedRole).toBool());
        QVERIFY(model.data(model.index(1), LessonListModel::CompletedRole).toBool());
        QVERIFY(!model.data(model.index(1), LessonListModel::CurrentRole).toBool());
        QCOMPARE(model.roleNames().value(LessonListModel::CompletedRole), QByteArray("completed"));
    }

    void updatesTouchOnlyChangedRows()
    {
        LessonListModel model;
        model.setLessons({lesson("a"), lesson("b"), lesson("c")});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

        // One lesson renamed: one row changes.
        model.setLessons({lesson("a"), lesson("b", "Yeni"), lesson("c")});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changes(changed).first().first, 1);

        // The current row moves: the old and the new row, current role only.
        changed.clear();
        model.setCurrentIndex(2);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changes(changed).at(0).first, 0);
        QCOMPARE(changes(changed).at(1).first, 2);
        QCOMPARE(changes(changed).at(1).roles, QList<int>{LessonListModel::CurrentRole});

        // A lesson finished: its row only; the same set again: nothing.
        changed.clear();
        model.setCompletedIds({"c"});
        model.setCompletedIds({"c"});
        QCOMPARE(changed.count(), 1);
        // What a screen reader says of the row changes with it.
        QCOMPARE(changes(changed).first().roles,
                 (QList<int>{LessonListModel::CompletedRole, LessonListModel::SpokenRole}));
        QCOMPARE(model.data(model.index(2), LessonListModel::SpokenRole).toString(),
                 QStringLiteral("Ders, 00:10, tamamlandı"));
        QCOMPARE(model.data(model.index(1), LessonListModel::SpokenRole).toString(), QStringLiteral("Yeni, 00:10"));

        // Lessons added and taken away at the end.
        model.setLessons({lesson("a"), lesson("b", "Yeni"), lesson("c"), lesson("d")});
        QCOMPARE(inserted.count(), 1);
        model.setLessons({lesson("a")});
        QCOMPARE(removed.count(), 1);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(reset.count(), 0);
        // The current index now lies beyond the list: no row is current.
        QVERIFY(!model.data(model.index(0), LessonListModel::CurrentRole).toBool());
    }
};

QTEST_GUILESS_MAIN(TestLessonListModel)

#include "tst_lesson_list_model.moc"
