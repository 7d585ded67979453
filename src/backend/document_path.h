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

// The catalogue's courses, each with its lessons under courses/{id}/lessons.
inline const QString kCourses = QStringLiteral("courses");

// The students' profiles, one document per account, named by its user id.
inline const QString kUsers = QStringLiteral("users");
// The profile document of the account with this user id: users/{uid}. Not
// checked: a uid that cannot be one segment gives an invalid document path.
QString userProfile(const QString &uid);

}  // namespace docpath
}  // namespace velnora
