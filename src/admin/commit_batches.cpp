/*
 * Fills one open commit with group after group and closes it when the next group would pass either
 * limit.
 */
#include "admin/commit_batches.h"

namespace velnora {

QList<QList<WriteOp>> packCommits(const QList<QList<WriteOp>> &groups, int limit, qsizetype maxBytes,
                                  const std::function<qsizetype(const WriteOp &)> &sizeOf)
{
    // Without sizeOf a write counts as 0 bytes, so the number of writes alone decides.
    const auto size = [&](const WriteOp &op) -> qsizetype { return sizeOf ? sizeOf(op) : 0; };
    QList<QList<WriteOp>> commits;
    QList<WriteOp> current;
    qsizetype currentBytes = 0;
    const auto close = [&] {
        if (!current.isEmpty())
            commits << std::exchange(current, {});
        currentBytes = 0;
    };
    const auto add = [&](const WriteOp &op, qsizetype bytes) {
        if (!current.isEmpty() && (current.size() + 1 > limit || currentBytes + bytes > maxBytes))
            close();
        current << op;
        currentBytes += bytes;
    };
    for (const QList<WriteOp> &group : groups) {
        if (group.isEmpty())
            continue;
        QList<qsizetype> sizes;
        qsizetype groupBytes = 0;
        for (const WriteOp &op : group) {
            sizes << size(op);
            groupBytes += sizes.last();
        }
        const bool fitsOneCommit = group.size() <= limit && groupBytes <= maxBytes;
        // With a limit of 500 and 300 writes open, a group of 250 starts the next commit. A group
        // too large for one commit also closes the open one here; 1200 small writes then go out as
        // 500, 500 and 200.
        if (current.size() + group.size() > limit || currentBytes + groupBytes > maxBytes)
            close();
        if (fitsOneCommit) {
            current += group;
            currentBytes += groupBytes;
            continue;
        }
        // Too large for one commit: whole commits of its own, in its order.
        for (qsizetype i = 0; i < group.size(); ++i)
            add(group.at(i), sizes.at(i));
        // Closed even when partly filled, so the next group does not join the tail.
        close();
    }
    close();
    return commits;
}

}  // namespace velnora
