#pragma once

#include "backend/backend.h"

namespace velnora {

// The hosted document store's ordering of values: null < booleans < numbers
// (integers and reals compared by value) < text < lists < maps. Returns
// <0, 0 or >0.
int compareValues(const Value &a, const Value &b);

// Orders document ids as the hosted store does: by their UTF-8 bytes.
int compareDocumentIds(const QString &a, const QString &b);

// Applies a query's order to the documents of one collection: sorted by id
// without an order; with one, documents lacking the field are left out and
// ties are broken by id.
QList<DocumentSnapshot> applyQueryOrder(QList<DocumentSnapshot> docs, const std::optional<OrderBy> &orderBy);

}  // namespace velnora
