#include "admin/commit_batches.h"

namespace velnora {

QList<QList<WriteOp>> packCommits(const QList<QList<WriteOp>> &groups, int limit)
{
    QList<QList<WriteOp>> commits;
    QList<WriteOp> current;
    const auto close = [&] {
        if (!current.isEmpty())
            commits << std::exchange(current, {});
    };
    for (const QList<WriteOp> &group : groups) {
        if (group.isEmpty())
            continue;
        if (current.size() + group.size() > limit)
            close();
        if (group.size() <= limit) {
            current += group;
            continue;
        }
        for (qsizetype i = 0; i < group.size(); i += limit)
            commits << group.mid(i, limit);
    }
    close();
    return commits;
}

}  // namespace velnora
