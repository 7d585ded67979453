#pragma once

#include "admin/catalogue_file.h"

#include <QString>

namespace velnora {

class DocumentDatabase;

// Writes a catalogue into the embedded store in one transaction.
//  - Merge: the file's courses and lessons are added or overwritten; all
//    else stays.
//  - Replace: afterwards the store's catalogue is exactly the file: courses
//    and lessons not in it are deleted.
// Profiles are never touched.
class CatalogueImport {
public:
    enum class Mode { Merge, Replace };

    struct Result {
        bool ok = false;
        QString error;
        int coursesWritten = 0;
        int lessonsWritten = 0;
        int documentsDeleted = 0;
    };

    static Result run(DocumentDatabase &db, const Catalogue &catalogue, Mode mode);
};

}  // namespace velnora
