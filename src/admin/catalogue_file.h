#pragma once

#include "core/value.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>

#include <optional>

namespace velnora {

struct CatalogueLesson {
    QString id;
    ValueMap data;  // title, videoUrl, duration, order
};

struct CatalogueCourse {
    QString id;
    ValueMap data;  // title, description, imagePath (when given), totalVideos
    QList<CatalogueLesson> lessons;
};

// A course catalogue as velnora-admin imports it, read from a JSON file:
//
//   { "courses": [ { "id": "arduino", "title": "...", "description": "...",
//                    "imagePath": "...",                       (optional)
//                    "lessons": [ { "id": "ders-1", "title": "...",
//                                   "videoUrl": "clips/a1.mp4",
//                                   "duration": "00:32",       (optional)
//                                   "order": 1 } ] } ] }      (optional)
//
// A lesson's order defaults to its place in the list (from 1); a course's
// totalVideos is the number of its lessons. A videoUrl without a scheme is a
// path relative to the catalogue file's folder and becomes a file URL; other
// addresses must be file:, http: or https:. Unknown keys are refused, so a
// misspelt key cannot pass unnoticed. A course or lesson that would be a
// larger document than the hosted store keeps (1 MiB, counted its way) is
// refused on both stores, so that a file either fits both or neither.
struct Catalogue {
    QList<CatalogueCourse> courses;

    // Reads and checks a catalogue. On a fault returns nothing and sets
    // *error to one message naming the place: file, course, lesson and key.
    static std::optional<Catalogue> parse(const QByteArray &json, const QString &fileName, const QDir &baseDir,
                                          QString *error);
    static std::optional<Catalogue> readFile(const QString &path, QString *error);
};

// Whether text can be a document id: not empty, no slash, not "." or "..",
// not of the reserved form __name__.
bool isValidDocumentId(const QString &id);

}  // namespace velnora
