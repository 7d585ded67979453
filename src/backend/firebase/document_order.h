#pragma once

#include "google/firestore/v1/document.pb.h"

#include <QString>

#include <functional>
#include <string_view>

namespace velnora::firebase {

// A three-way order (<0, 0, >0) of the documents in one watch target's
// results, the order in which the store returns them. It must be total:
// only a document compared with itself (same resource name) is equal.
using DocumentComparator =
    std::function<int(const google::firestore::v1::Document &, const google::firestore::v1::Document &)>;

// Resource names as the store orders them: segment by segment, each segment
// by its UTF-8 bytes, a name before the longer names it is a prefix of.
int compareResourceNames(std::string_view a, std::string_view b);

// By resource name only: the order of a collection without an order, where
// documents of one collection come by id, and of a single document.
DocumentComparator orderByName();

// Ascending by one top-level field (compareValues on the decoded values),
// ties broken by resource name. Such a query leaves out documents lacking
// the field; should one turn up, it sorts before all others.
DocumentComparator orderByField(const QString &field);

}  // namespace velnora::firebase
