#pragma once

#include <QString>
#include <QStringList>

namespace velnora {

// Slash-separated paths of the document store. A document path has an even
// number of segments ("courses/c1"), a collection path an odd number
// ("courses", "courses/c1/lessons"). Segments are never empty and never "."
// or "..".
namespace docpath {

bool isValidDocument(const QString &path);
bool isValidCollection(const QString &path);

// The last segment: the document's (or collection's) id.
QString lastSegment(const QString &path);
// The collection a document belongs to ("courses/c1/lessons/l1" gives
// "courses/c1/lessons").
QString parentOf(const QString &path);

QString join(const QString &collection, const QString &id);

}  // namespace docpath
}  // namespace velnora
