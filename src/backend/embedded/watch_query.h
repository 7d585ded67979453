#pragma once

#include "backend/backend.h"

#include <optional>
#include <variant>

namespace velnora {

// What a live query watches: one document, or the documents of one
// collection in the query's order.
struct WatchQuery {
    enum class Kind { Document, Collection };
    Kind kind = Kind::Document;
    QString path;
    std::optional<OrderBy> orderBy;
};
using WatchResult = std::variant<DocumentSnapshot, QuerySnapshot>;

}  // namespace velnora
