// Packing a catalogue's groups of writes into the hosted store's commits.
#include "admin/commit_batches.h"

#include <QTest>

using namespace velnora;

// packs tests the limit on the number of writes alone; packsByBytes adds a limit on bytes and a
// function that gives the size of a write.
class TestCommitBatches : public QObject {
    Q_OBJECT
private slots:
    void packs_data();
    void packs();
    void packsByBytes_data();
    void packsByBytes();
};

void TestCommitBatches::packs_data()
{
    QTest::addColumn<QList<int>>("groups");   // sizes of the groups, in order
    QTest::addColumn<int>("limit");
    QTest::addColumn<QList<int>>("commits");  // sizes of the commits, in order

    QTest::newRow("all in one") << QList<int>{2, 2, 1} << 5 << QList<int>{5};
    // The first two groups make 4; the third would make 6, over the limit of 5, so it moves on
    // whole.
    QTest::newRow("a group that does not fit starts the next") << QList<int>{2, 2, 2} << 5 << QList<int>{4, 2};
    QTest::newRow("exactly full") << QList<int>{5, 1} << 5 << QList<int>{5, 1};
    // The group of 12 is cut into 5, 5 and 2. Its neighbours do not share its commits, although a
    // write would fit beside the 2.
    QTest::newRow("a large group alone") << QList<int>{1, 12, 1} << 5 << QList<int>{1, 5, 5, 2, 1};
    // Empty groups must not produce empty commits.
    QTest::newRow("empty groups") << QList<int>{0, 3, 0} << 5 << QList<int>{3};
    // The first group of 601 splits into 500 and 101. The 11 that follow would fit beside the 101
    // but start a new commit, which the 400 then join to make 411.
    QTest::newRow("the service's limit") << QList<int>{1 + 600, 1 + 10, 400} << kMaxWritesPerCommit
                                         << QList<int>{500, 101, 411};
}

void TestCommitBatches::packs()
{
    QFETCH(QList<int>, groups);
    QFETCH(int, limit);
    QFETCH(QList<int>, commits);

    QList<QList<WriteOp>> input;
    QStringList order;
    for (int g = 0; g < groups.size(); ++g) {
        QList<WriteOp> group;
        for (int i = 0; i < groups.at(g); ++i) {
            // The path records group and position, so order and grouping can be read back from the
            // packed commits.
            group << WriteOp::remove(QStringLiteral("g%1/d%2").arg(g).arg(i));
            order << group.last().path;
        }
        input << group;
    }
    const QList<QList<WriteOp>> packed = packCommits(input, limit);

    QList<int> sizes;
    QStringList packedOrder;
    for (const QList<WriteOp> &commit : packed) {
        sizes << int(commit.size());
        for (const WriteOp &op : commit)
            packedOrder << op.path;
    }
    QCOMPARE(sizes, commits);
    QCOMPARE(packedOrder, order);
    // A group that fits a commit is never split.
    for (int g = 0; g < groups.size(); ++g) {
        // Empty groups appear in no commit and oversized ones in several, so the check for exactly
        // one leaves them out.
        if (groups.at(g) == 0 || groups.at(g) > limit)
            continue;
        // The slash keeps "g1/" from matching the paths of a group 10.
        const QString prefix = QStringLiteral("g%1/").arg(g);
        int holding = 0;
        for (const QList<WriteOp> &commit : packed)
            holding += std::any_of(commit.begin(), commit.end(), [&](const WriteOp &op) { return op.path.startsWith(prefix); });
        QCOMPARE(holding, 1);
    }
}

// The byte limit is the constant 8 in packsByBytes; the limit column still counts writes.
void TestCommitBatches::packsByBytes_data()
{
    QTest::addColumn<QList<QList<int>>>("groups");  // bytes of each write, by group
    QTest::addColumn<int>("limit");
    QTest::addColumn<QList<int>>("commits");        // writes of the commits, in order

    // 3 + 3 + 3 = 9 is over 8, so the second group moves on; in the next row 4 + 4 = 8 just fits.
    QTest::newRow("bytes fill a commit") << QList<QList<int>>{{3, 3}, {3}} << 10 << QList<int>{2, 1};
    QTest::newRow("exactly the bytes") << QList<QList<int>>{{4, 4}, {1}} << 10 << QList<int>{2, 1};
    // 12 bytes are split into 4 + 4 and 4. The last write of 1 byte stays apart, though 4 + 1
    // would fit.
    QTest::newRow("a group over the bytes alone")
        << QList<QList<int>>{{1}, {4, 4, 4}, {1}} << 10 << QList<int>{1, 2, 1, 1};
    QTest::newRow("a write larger than a commit") << QList<QList<int>>{{1}, {20}, {1}} << 10 << QList<int>{1, 1, 1};
    // The first group has only 3 bytes but 3 writes, so the limit of 2 writes splits it.
    QTest::newRow("the count still counts") << QList<QList<int>>{{1, 1, 1}, {1}} << 2 << QList<int>{2, 1, 1};
}

void TestCommitBatches::packsByBytes()
{
    QFETCH(QList<QList<int>>, groups);
    QFETCH(int, limit);
    QFETCH(QList<int>, commits);

    constexpr qsizetype maxBytes = 8;
    QList<QList<WriteOp>> input;
    // Sizes are looked up by path because the writes here are plain removals; each path is unique,
    // so no size overwrites another.
    QHash<QString, int> bytes;
    QStringList order;
    for (int g = 0; g < groups.size(); ++g) {
        QList<WriteOp> group;
        for (int i = 0; i < groups.at(g).size(); ++i) {
            group << WriteOp::remove(QStringLiteral("g%1/d%2").arg(g).arg(i));
            bytes.insert(group.last().path, groups.at(g).at(i));
            order << group.last().path;
        }
        input << group;
    }
    const QList<QList<WriteOp>> packed =
        packCommits(input, limit, maxBytes, [&](const WriteOp &op) { return qsizetype(bytes.value(op.path)); });

    QList<int> sizes;
    QStringList packedOrder;
    for (const QList<WriteOp> &commit : packed) {
        sizes << int(commit.size());
        qsizetype commitBytes = 0;
        for (const WriteOp &op : commit) {
            packedOrder << op.path;
            commitBytes += bytes.value(op.path);
        }
        // A write that is larger than the limit by itself cannot be split, so it may exceed it,
        // but only alone.
        QVERIFY(commitBytes <= maxBytes || commit.size() == 1);
    }
    QCOMPARE(sizes, commits);
    QCOMPARE(packedOrder, order);
}

QTEST_GUILESS_MAIN(TestCommitBatches)
#include "tst_commit_batches.moc"
