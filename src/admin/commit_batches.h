#pragma once

#include "backend/embedded/document_database.h"

#include <QList>

#include <functional>

namespace velnora {

// The hosted document store commits at most this many writes at once.
inline constexpr int kMaxWritesPerCommit = 500;
// ... and takes requests of a few MiB (10 MiB for the service, 4 MiB for a
// usual gRPC server such as an emulator); the writes of one commit stay
// under this many bytes as sent.
inline constexpr qsizetype kMaxCommitBytes = 4'000'000;

// Packs groups of writes into commits of at most limit writes and, when
// sizeOf is given, at most maxBytes bytes by its measure, in order. A group
// that fits into the commit being filled joins it; one that does not starts
// the next commit; a group larger than a commit fills whole commits of its
// own, in its order. So a group that fits into one commit is always
// committed whole, at once. A single write larger than maxBytes is a commit
// of its own.
QList<QList<WriteOp>> packCommits(const QList<QList<WriteOp>> &groups, int limit = kMaxWritesPerCommit,
                                  qsizetype maxBytes = kMaxCommitBytes,
                                  const std::function<qsizetype(const WriteOp &)> &sizeOf = {});

}  // namespace velnora
