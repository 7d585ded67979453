// The outbox file of finished lessons that wait to be written: any bytes,
// read as such a file. It is refused, or read into completions with a course
// and a lesson id each, every lesson once; written back, they read back the
// same, and writing them again gives the same bytes.

#include "services/completion_outbox.h"

#include "fuzz/fuzz_support.h"

#include <QSet>

using namespace velnora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QList<PendingCompletion>> read = CompletionOutbox::parse(fuzz::bytesOf(data, size));
    if (!read)
        return 0;

    QSet<QPair<QString, QString>> lessons;
    for (const PendingCompletion &c : *read) {
        fuzz::check(!c.courseId.isEmpty() && !c.lessonId.isEmpty(), "a completion names its course and lesson");
        fuzz::check(!lessons.contains({c.courseId, c.lessonId}), "every lesson waits once",
                    c.courseId + u'/' + c.lessonId);
        lessons.insert({c.courseId, c.lessonId});
    }

    const QByteArray written = CompletionOutbox::serialise(*read);
    const std::optional<QList<PendingCompletion>> again = CompletionOutbox::parse(written);
    fuzz::check(again.has_value() && *again == *read, "written completions read back the same",
                QString::fromUtf8(written));
    fuzz::check(CompletionOutbox::serialise(*again) == written, "writing again gives the same bytes");

    // Those being written come first when the file is read again.
    if (read->size() >= 2) {
        const QList<PendingCompletion> writing{read->constLast()};
        const QList<PendingCompletion> waiting = read->mid(0, read->size() - 1);
        const std::optional<QList<PendingCompletion>> split =
            CompletionOutbox::parse(CompletionOutbox::serialise(waiting, writing));
        fuzz::check(split.has_value() && split->constFirst() == read->constLast() && split->size() == read->size(),
                    "completions being written come first");
    }
    return 0;
}
