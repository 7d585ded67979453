#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace velnora {

class FileLock;

// One finished lesson that still has to reach the profile: the arguments of
// CourseService::markLessonAsCompleted.
struct PendingCompletion {
    QString courseId;
    QString lessonId;
    qint64 totalLessons = 0;
    friend bool operator==(const PendingCompletion &, const PendingCompletion &) = default;
};

// A write under way as the outbox file has it: the completion, and the run
// (one CompletionOutbox of one process) that is writing it.
struct WriteUnderWay {
    PendingCompletion completion;
    QString run;
    friend bool operator==(const WriteUnderWay &, const WriteUnderWay &) = default;
};

// The finished lessons of one account that could not be written yet, in the
// order they were finished, kept in a file so that they survive the run.
// Lessons whose write is under way are kept there too (as "writing", with the
// run that writes them) until it has ended, so that a run that ends meanwhile
// (the window closed, the program killed) loses none: the next change, in
// this process or another, finds that the run has ended and puts them back
// to wait, first. A write under way in a run that still goes on (another
// window of the same account) is left to that run.
//
// A run shows that it goes on by holding a lock (FileLock) on its mark, a
// file beside the outbox ("<file>.run-<32 hex digits>"), for as long as it has
// writes under way; the system lets the lock go when the process ends,
// however it ends. The mark is removed when the run's writes have ended.
//
// The file lives in the given directory, one per account; its name is made
// from a hash of the user id (never the id itself), it is readable by the
// user alone (0600) and every change replaces it whole (QSaveFile), so a
// crash leaves either the old list or the new one. Each change is made under
// the directory's lock and starts by reading the file again, so that two
// processes of the same account keep each other's completions; what one
// reads from entries() may lag behind the other's changes until its own
// next change. An empty outbox has no file. A file that cannot be read as an
// outbox is moved aside (its name with ".corrupt-" and the time appended) and
// the outbox starts empty; problem() then says what happened.
class CompletionOutbox {
public:
    // The outbox of the account uid in directory, read from its file if
    // there is one.
    CompletionOutbox(QString directory, QString uid);
    // Ends the run: its writes still under way wait for the next one.
    ~CompletionOutbox();
    CompletionOutbox(const CompletionOutbox &) = delete;
    CompletionOutbox &operator=(const CompletionOutbox &) = delete;

    // Where the app keeps its outboxes: "outbox" in its data directory.
    static QString defaultDirectory();
    // The file name of uid's outbox: "completions-" and the SHA-256 of the
    // id in hex, ".json".
    static QString fileNameFor(const QString &uid);

    // The file's contents: the completions of an outbox file, those that
    // were being written first, each lesson once; none when the bytes are
    // not an outbox file.
    static std::optional<QList<PendingCompletion>> parse(const QByteArray &bytes);
    static QByteArray serialise(const QList<PendingCompletion> &waiting, const QList<PendingCompletion> &writing = {});

    const QString &uid() const { return m_uid; }
    QString filePath() const;

    // The completions waiting to be written, in order. Those that were
    // being written when an earlier run ended come first.
    const QList<PendingCompletion> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }
    // The completions whose write is under way in this run.
    const QList<PendingCompletion> &writing() const { return m_writing; }

    // Adds a completion at the end, unless the same lesson of the same
    // course is waiting already, and saves. False when the file could not be
    // written: the completion is still kept for this run.
    bool append(const PendingCompletion &completion);
    // Drops the first completion and saves; false as for append.
    bool removeFirst();

    // A write of completion starts / has committed or been refused for good
    // / failed and must wait: each saves, and is false as for append.
    bool begin(const PendingCompletion &completion);
    bool finish(const PendingCompletion &completion);
    bool postpone(const PendingCompletion &completion);

    // What went wrong at the last read or write, for the log; empty when all
    // went well.
    const QString &problem() const { return m_problem; }

private:
    class Change;

    void load();
    // Takes in what other processes put on file since this one last looked.
    void reread();
    // Takes the lists read from the file as this run's view: the writes of
    // runs that have ended wait again, first. True when there were such.
    bool takeIn(const QList<PendingCompletion> &waiting, const QList<WriteUnderWay> &writing);
    bool runHasEnded(const QString &run) const;
    QString runMarkPath(const QString &run) const;
    // Holds / lets go of this run's mark (see above).
    void markRun();
    void unmarkRun();
    bool save();
    bool saveFile();
    bool makeDirectory();

    QString m_directory;
    QString m_uid;
    QList<PendingCompletion> m_entries;
    QList<PendingCompletion> m_writing;
    // Writes under way in other runs that go on, as on file.
    QList<WriteUnderWay> m_othersWriting;
    // This run: its id in the file, and the lock on its mark while it has
    // writes under way.
    QString m_run;
    std::unique_ptr<FileLock> m_runMark;
    bool m_unsaved = false;
    QString m_problem;
};

}  // namespace velnora
