#include "services/completion_outbox.h"

#include "core/file_lock.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace velnora {

namespace {

constexpr int kFormat = 1;
// Far more than any student finishes offline; a larger file is not ours.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
// The largest whole numbers a JSON number (a double) holds exactly.
constexpr qint64 kMaxExactCount = qint64(1) << 53;

const QString kFormatKey = QStringLiteral("format");
const QString kCompletionsKey = QStringLiteral("completions");
const QString kWritingKey = QStringLiteral("writing");
const QString kCourseIdKey = QStringLiteral("courseId");
const QString kLessonIdKey = QStringLiteral("lessonId");
const QString kTotalLessonsKey = QStringLiteral("totalLessons");
const QString kRunKey = QStringLiteral("run");

std::optional<PendingCompletion> completionFrom(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue course = o.value(kCourseIdKey);
    const QJsonValue lesson = o.value(kLessonIdKey);
    const QJsonValue total = o.value(kTotalLessonsKey);
    if (!course.isString() || !lesson.isString() || !total.isDouble())
        return std::nullopt;
    const double count = total.toDouble();
    // A lesson count: a whole number that a double holds exactly.
    if (count != std::floor(count) || std::fabs(count) > kMaxExactCount)
        return std::nullopt;
    PendingCompletion c{course.toString(), lesson.toString(), qint64(count)};
    if (c.courseId.isEmpty() || c.lessonId.isEmpty())
        return std::nullopt;
    return c;
}

bool sameLesson(const PendingCompletion &a, const PendingCompletion &b)
{
    return a.courseId == b.courseId && a.lessonId == b.lessonId;
}

bool holds(const QList<PendingCompletion> &list, const PendingCompletion &completion)
{
    return std::any_of(list.cbegin(), list.cend(),
                       [&](const PendingCompletion &c) { return sameLesson(c, completion); });
}

bool appendList(const QJsonValue &value, QList<PendingCompletion> *out)
{
    if (!value.isArray())
        return false;
    for (const QJsonValue &item : value.toArray()) {
        const std::optional<PendingCompletion> c = completionFrom(item);
        if (!c)
            return false;
        if (!holds(*out, *c))
            out->append(*c);
    }
    return true;
}

// The writes under way: each lesson once per run. A write without a run (or
// with a run that is not text) belongs to no run that goes on.
bool appendWrites(const QJsonValue &value, QList<WriteUnderWay> *out)
{
    if (!value.isArray())
        return false;
    for (const QJsonValue &item : value.toArray()) {
        const std::optional<PendingCompletion> c = completionFrom(item);
        if (!c)
            return false;
        WriteUnderWay write{*c, item.toObject().value(kRunKey).toString()};
        const bool known = std::any_of(out->cbegin(), out->cend(), [&](const WriteUnderWay &w) {
            return w.run == write.run && sameLesson(w.completion, write.completion);
        });
        if (!known)
            out->append(std::move(write));
    }
    return true;
}

QJsonObject toJson(const PendingCompletion &c)
{
    return QJsonObject{
        {kCourseIdKey, c.courseId},
        {kLessonIdKey, c.lessonId},
        {kTotalLessonsKey, double(qBound(-kMaxExactCount, c.totalLessons, kMaxExactCount))},
    };
}

QJsonArray toJson(const QList<PendingCompletion> &entries)
{
    QJsonArray list;
    for (const PendingCompletion &c : entries)
        list.append(toJson(c));
    return list;
}

QJsonArray toJson(const QList<WriteUnderWay> &writes)
{
    QJsonArray list;
    for (const WriteUnderWay &w : writes) {
        QJsonObject o = toJson(w.completion);
        if (!w.run.isEmpty())
            o.insert(kRunKey, w.run);
        list.append(o);
    }
    return list;
}

QByteArray fileBytes(const QList<PendingCompletion> &waiting, const QList<WriteUnderWay> &writing)
{
    QJsonObject root{{kFormatKey, kFormat}, {kCompletionsKey, toJson(waiting)}};
    if (!writing.isEmpty())
        root.insert(kWritingKey, toJson(writing));
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// The two lists of an outbox file, or false when the bytes are not one.
bool parseParts(const QByteArray &bytes, QList<PendingCompletion> *waiting, QList<WriteUnderWay> *writing)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    if (root.value(kFormatKey).toInt(-1) != kFormat)
        return false;
    if (root.contains(kWritingKey) && !appendWrites(root.value(kWritingKey), writing))
        return false;
    return appendList(root.value(kCompletionsKey), waiting);
}

enum class FileState { Missing, Read, Unreadable };

// Reads the outbox file at path.
FileState readFile(const QString &path, QList<PendingCompletion> *waiting, QList<WriteUnderWay> *writing)
{
    QFile file(path);
    if (!file.exists())
        return FileState::Missing;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return FileState::Unreadable;
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    return parseParts(bytes, waiting, writing) ? FileState::Read : FileState::Unreadable;
}

// A run's id: 32 hex digits, a fresh random number for each outbox object.
QString newRunId()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(words.data()), int(sizeof(words))).toHex());
}

bool isRunId(const QString &run)
{
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{32}$"));
    return shape.match(run).hasMatch();
}

// How long a change waits for another process of the same account to
// finish its own.
constexpr int kLockWaitMs = 5000;

}  // namespace

std::optional<QList<PendingCompletion>> CompletionOutbox::parse(const QByteArray &bytes)
{
    QList<PendingCompletion> waiting;
    QList<WriteUnderWay> writing;
    if (!parseParts(bytes, &waiting, &writing))
        return std::nullopt;
    // Those that were being written first, each lesson once.
    QList<PendingCompletion> all;
    for (const WriteUnderWay &w : std::as_const(writing)) {
        if (!holds(all, w.completion))
            all.append(w.completion);
    }
    for (const PendingCompletion &c : std::as_const(waiting)) {
        if (!holds(all, c))
            all.append(c);
    }
    return all;
}

QByteArray CompletionOutbox::serialise(const QList<PendingCompletion> &waiting, const QList<PendingCompletion> &writing)
{
    QList<WriteUnderWay> writes;
    for (const PendingCompletion &c : writing)
        writes.append({c, QString()});
    return fileBytes(waiting, writes);
}

// One change of the file: the directory's lock, held from the reading of the
// file to its saving, so that the changes of two processes of one account
// follow each other. A change takes milliseconds; one that cannot get the
// lock in time is made all the same, as it was before there was a lock:
// keeping the lesson matters more than the order of two processes' writes,
// and a lock held this long belongs to a process that hangs.
class CompletionOutbox::Change {
public:
    explicit Change(CompletionOutbox &outbox) : m_lock(preparedDirectory(outbox)) { m_lock.lock(kLockWaitMs); }

private:
    static QString preparedDirectory(CompletionOutbox &outbox)
    {
        outbox.makeDirectory();
        return outbox.m_directory;
    }
    FileLock m_lock;
};

CompletionOutbox::CompletionOutbox(QString directory, QString uid)
    : m_directory(std::move(directory)), m_uid(std::move(uid)), m_run(newRunId())
{
    load();
}

CompletionOutbox::~CompletionOutbox()
{
    // The writes still under way stay on file; without the mark, the next
    // change of any run takes them back to wait.
    unmarkRun();
}

QString CompletionOutbox::defaultDirectory()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("outbox"));
}

QString CompletionOutbox::fileNameFor(const QString &uid)
{
    const QByteArray hash = QCryptographicHash::hash(uid.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("completions-") + QString::fromLatin1(hash) + QStringLiteral(".json");
}

QString CompletionOutbox::filePath() const
{
    return QDir(m_directory).filePath(fileNameFor(m_uid));
}

void CompletionOutbox::load()
{
    if (!QFile::exists(filePath()))
        return;
    const Change change(*this);
    QList<PendingCompletion> waiting;
    QList<WriteUnderWay> writing;
    const FileState state = readFile(filePath(), &waiting, &writing);
    if (state == FileState::Missing)
        return;
    if (state == FileState::Read) {
        if (takeIn(waiting, writing))
            save();
        return;
    }

    // Not an outbox (cut short, edited, another program's): keep it for a
    // look, out of the way, and start empty.
    const QString aside =
        filePath() + QStringLiteral(".corrupt-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
    if (QFile::rename(filePath(), aside)) {
        m_problem = QStringLiteral("bekleyen ders kayıtları okunamadı; dosya %1 olarak ayrıldı")
                        .arg(QDir::toNativeSeparators(aside));
    } else {
        QFile::remove(filePath());
        m_problem = QStringLiteral("bekleyen ders kayıtları okunamadı; dosya %1 silindi")
                        .arg(QDir::toNativeSeparators(filePath()));
    }
}

bool CompletionOutbox::append(const PendingCompletion &completion)
{
    const Change change(*this);
    reread();
    if (holds(m_entries, completion))
        return true;
    m_entries.append(completion);
    return save();
}

bool CompletionOutbox::begin(const PendingCompletion &completion)
{
    const Change change(*this);
    reread();
    // The mark is held before the write shows on file, so that no other run
    // ever takes it for the write of a run that has ended.
    markRun();
    m_writing.append(completion);
    return save();
}

bool CompletionOutbox::finish(const PendingCompletion &completion)
{
    const Change change(*this);
    reread();
    m_writing.removeOne(completion);
    const bool saved = save();
    if (m_writing.isEmpty())
        unmarkRun();
    return saved;
}

bool CompletionOutbox::postpone(const PendingCompletion &completion)
{
    const Change change(*this);
    reread();
    m_writing.removeOne(completion);
    if (!holds(m_entries, completion))
        m_entries.append(completion);
    const bool saved = save();
    if (m_writing.isEmpty())
        unmarkRun();
    return saved;
}

bool CompletionOutbox::removeFirst()
{
    if (m_entries.isEmpty())
        return true;
    // The one this process saw first; another process may have changed the
    // order, or taken it out, since.
    const PendingCompletion first = m_entries.constFirst();
    const Change change(*this);
    reread();
    m_entries.removeIf([&first](const PendingCompletion &c) { return sameLesson(c, first); });
    return save();
}

void CompletionOutbox::reread()
{
    QList<PendingCompletion> waiting;
    QList<WriteUnderWay> writing;
    switch (readFile(filePath(), &waiting, &writing)) {
    case FileState::Unreadable:
        return;  // what this process holds stands; the next save replaces the file
    case FileState::Missing:
    case FileState::Read:
        break;
    }
    // What the last save could not put on file is still ours to keep.
    const QList<PendingCompletion> unsaved = m_unsaved ? m_entries : QList<PendingCompletion>{};
    takeIn(waiting, writing);
    for (const PendingCompletion &c : unsaved) {
        if (!holds(m_entries, c))
            m_entries.append(c);
    }
}

bool CompletionOutbox::takeIn(const QList<PendingCompletion> &waiting, const QList<WriteUnderWay> &writing)
{
    QList<PendingCompletion> entries;
    m_othersWriting.clear();
    QHash<QString, bool> ended;
    for (const WriteUnderWay &w : writing) {
        // This run's own writes are the ones it holds (m_writing).
        if (!w.run.isEmpty() && w.run == m_run)
            continue;
        auto known = ended.constFind(w.run);
        if (known == ended.cend())
            known = ended.insert(w.run, runHasEnded(w.run));
        if (!*known)
            m_othersWriting.append(w);
        else if (!holds(entries, w.completion))
            entries.append(w.completion);
    }
    const bool tookOver = !entries.isEmpty();
    for (const PendingCompletion &c : waiting) {
        if (!holds(entries, c))
            entries.append(c);
    }
    m_entries = entries;
    return tookOver;
}

QString CompletionOutbox::runMarkPath(const QString &run) const
{
    return filePath() + QStringLiteral(".run-") + run;
}

bool CompletionOutbox::runHasEnded(const QString &run) const
{
    // A write of an older file has no run; and the run is part of a path
    // here, so nothing but a run's own shape is looked up.
    if (!isRunId(run))
        return true;
    const QString mark = runMarkPath(run);
    FileLock probe(mark);
    if (!probe.isOpen())
        return true;
    if (!probe.lock(0))
        return false;  // its run holds it
    // Left by a run that ended without tidying up (killed).
    QFile::remove(mark);
    return true;
}

void CompletionOutbox::markRun()
{
    if (m_runMark)
        return;
    auto mark = std::make_unique<FileLock>(runMarkPath(m_run), FileLock::Open::CreateOwnerOnly);
    // Without a mark (an unwritable folder) other runs take these writes for
    // a run that has ended, and a lesson is at worst written twice.
    if (mark->lock(0))
        m_runMark = std::move(mark);
}

void CompletionOutbox::unmarkRun()
{
    if (!m_runMark)
        return;
    QFile::remove(runMarkPath(m_run));
    m_runMark.reset();
}

bool CompletionOutbox::makeDirectory()
{
    QDir dir(m_directory);
    if (dir.exists())
        return true;
    if (!dir.mkpath(QStringLiteral(".")))
        return false;
    QFile::setPermissions(m_directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

bool CompletionOutbox::save()
{
    const bool ok = saveFile();
    m_unsaved = !ok;
    return ok;
}

bool CompletionOutbox::saveFile()
{
    m_problem.clear();
    QList<WriteUnderWay> writing;
    for (const PendingCompletion &c : std::as_const(m_writing))
        writing.append({c, m_run});
    writing.append(m_othersWriting);
    if (m_entries.isEmpty() && writing.isEmpty()) {
        QFile file(filePath());
        if (file.exists() && !file.remove()) {
            m_problem = QStringLiteral("%1 silinemedi: %2").arg(QDir::toNativeSeparators(filePath()), file.errorString());
            return false;
        }
        return true;
    }

    if (!makeDirectory()) {
        m_problem = QStringLiteral("%1 oluşturulamadı").arg(QDir::toNativeSeparators(m_directory));
        return false;
    }

    QSaveFile file(filePath());
    // The temporary file is made owner-only before anything is written to
    // it; the rename keeps that.
    bool ok = file.open(QIODevice::WriteOnly)
              && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (ok) {
        const QByteArray bytes = fileBytes(m_entries, writing);
        ok = file.write(bytes) == bytes.size() && file.commit();
    }
    if (!ok) {
        m_problem = QStringLiteral("%1 yazılamadı: %2").arg(QDir::toNativeSeparators(filePath()), file.errorString());
        file.cancelWriting();
    }
    return ok;
}

}  // namespace velnora
