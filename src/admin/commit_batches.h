#pragma once

#include "backend/embedded/document_database.h"

#include <QList>

namespace velnora {

// The hosted document store commits at most this many writes at once.
inline constexpr int kMaxWritesPerCommit = 500;

// Packs groups of writes into commits of at most limit writes, in order. A
// group that fits into the commit being filled joins it; one that does not
// starts the next commit; a group larger than limit fills whole commits of
// its own, in its order. So a group of at most limit writes is always
// committed whole, at once.
QList<QList<WriteOp>> packCommits(const QList<QList<WriteOp>> &groups, int limit = kMaxWritesPerCommit);

}  // namespace velnora
