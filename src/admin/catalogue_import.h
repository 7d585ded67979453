#pragma once

#include "admin/catalogue_file.h"

#include <QString>

namespace velnora {

class AdminStore;
class DocumentDatabase;

// Writes a catalogue into a document store.
//  - Merge: the file's courses and lessons are added or overwritten; all
//    else stays.
//  - Replace: afterwards the store's catalogue is exactly the file: courses
//    and lessons not in it are deleted.
// Profiles are never touched.
//
// The writes come in groups, one per course: a course of the file is written
// before its lessons (and, on Replace, its lessons that the file lacks are
// deleted after them); a course that the file lacks loses its lessons before
// the course itself. So a course document exists whenever lessons written by
// an import exist below it, and a later Replace finds everything by listing
// the courses. Every write replaces or deletes a whole document and the plan
// is made afresh from what the store holds, so running an import again after
// a failure finishes the job.
class CatalogueImport {
public:
    enum class Mode { Merge, Replace };

    struct Result {
        bool ok = false;
        QString error;
        int coursesWritten = 0;
        int lessonsWritten = 0;
        int documentsDeleted = 0;
        int writesApplied = 0;  // of writesPlanned, when ok is false
        int writesPlanned = 0;
        bool outcomeUnknown = false;  // the failed commit may have been applied
    };

    static Result run(AdminStore &store, const Catalogue &catalogue, Mode mode);
    // On the embedded store: one transaction.
    static Result run(DocumentDatabase &db, const Catalogue &catalogue, Mode mode);
};

}  // namespace velnora
