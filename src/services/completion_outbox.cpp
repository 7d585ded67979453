#include "services/completion_outbox.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSysInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>

#ifdef Q_OS_UNIX
#include <signal.h>
#include <sys/types.h>
#endif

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

QJsonArray toJson(const QList<PendingCompletion> &entries)
{
    QJsonArray list;
    for (const PendingCompletion &c : entries) {
        list.append(QJsonObject{
            {kCourseIdKey, c.courseId},
            {kLessonIdKey, c.lessonId},
            {kTotalLessonsKey, double(qBound(-kMaxExactCount, c.totalLessons, kMaxExactCount))},
        });
    }
    return list;
}

// The two lists of an outbox file, or false when the bytes are not one.
bool parseParts(const QByteArray &bytes, QList<PendingCompletion> *waiting, QList<PendingCompletion> *writing)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    if (root.value(kFormatKey).toInt(-1) != kFormat)
        return false;
    if (root.contains(kWritingKey) && !appendList(root.value(kWritingKey), writing))
        return false;
    return appendList(root.value(kCompletionsKey), waiting);
}

enum class FileState { Missing, Read, Unreadable };

// Reads the outbox file at path.
FileState readFile(const QString &path, QList<PendingCompletion> *waiting, QList<PendingCompletion> *writing)
{
    QFile file(path);
    if (!file.exists())
        return FileState::Missing;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return FileState::Unreadable;
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    return parseParts(bytes, waiting, writing) ? FileState::Read : FileState::Unreadable;
}

// How long a change waits for another process of the same account to
// finish its own.
constexpr int kLockWaitMs = 5000;

}  // namespace

std::optional<QList<PendingCompletion>> CompletionOutbox::parse(const QByteArray &bytes)
{
    QList<PendingCompletion> waiting;
    QList<PendingCompletion> writing;
    if (!parseParts(bytes, &waiting, &writing))
        return std::nullopt;
    // Those that were being written first, each lesson once.
    for (const PendingCompletion &c : waiting) {
        if (!holds(writing, c))
            writing.append(c);
    }
    return writing;
}

QByteArray CompletionOutbox::serialise(const QList<PendingCompletion> &waiting, const QList<PendingCompletion> &writing)
{
    QJsonObject root{{kFormatKey, kFormat}, {kCompletionsKey, toJson(waiting)}};
    if (!writing.isEmpty())
        root.insert(kWritingKey, toJson(writing));
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

CompletionOutbox::CompletionOutbox(QString directory, QString uid)
    : m_directory(std::move(directory)), m_uid(std::move(uid))
{
    load();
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
    Lock lock(*this);
    QList<PendingCompletion> waiting;
    QList<PendingCompletion> writing;
    const FileState state = readFile(filePath(), &waiting, &writing);
    if (state == FileState::Missing)
        return;
    if (state == FileState::Read) {
        // Writes that an earlier run left unfinished wait again, first. (If
        // another process of this account is writing them right now, the
        // lesson is written twice, which is harmless.)
        m_entries = writing;
        for (const PendingCompletion &c : waiting) {
            if (!holds(m_entries, c))
                m_entries.append(c);
        }
        if (!writing.isEmpty())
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
    Lock lock(*this);
    reread();
    if (holds(m_entries, completion))
        return lock.held(this);
    m_entries.append(completion);
    return save() && lock.held(this);
}

bool CompletionOutbox::begin(const PendingCompletion &completion)
{
    Lock lock(*this);
    reread();
    m_writing.append(completion);
    return save() && lock.held(this);
}

bool CompletionOutbox::finish(const PendingCompletion &completion)
{
    Lock lock(*this);
    reread();
    m_writing.removeOne(completion);
    return save() && lock.held(this);
}

bool CompletionOutbox::postpone(const PendingCompletion &completion)
{
    Lock lock(*this);
    reread();
    m_writing.removeOne(completion);
    if (!holds(m_entries, completion))
        m_entries.append(completion);
    return save();
}

bool CompletionOutbox::removeFirst()
{
    if (m_entries.isEmpty())
        return true;
    // The one this process saw first; another process may have changed the
    // order, or taken it out, since.
    const PendingCompletion first = m_entries.constFirst();
    Lock lock(*this);
    reread();
    m_entries.removeIf([&first](const PendingCompletion &c) { return sameLesson(c, first); });
    return save() && lock.held(this);
}

void CompletionOutbox::reread()
{
    QList<PendingCompletion> waiting;
    QList<PendingCompletion> writing;
    switch (readFile(filePath(), &waiting, &writing)) {
    case FileState::Unreadable:
        return;  // what this process holds stands; the next save replaces the file
    case FileState::Missing:
    case FileState::Read:
        break;
    }
    // What the last save could not put on file is still ours to keep.
    if (m_unsaved) {
        for (const PendingCompletion &c : std::as_const(m_entries)) {
            if (!holds(waiting, c))
                waiting.append(c);
        }
    }
    m_entries = waiting;
    // The writes under way in other processes stay on file as they are.
    for (const PendingCompletion &mine : std::as_const(m_writing))
        writing.removeOne(mine);
    m_othersWriting = writing;
}

CompletionOutbox::Lock::Lock(CompletionOutbox &outbox) : m_file(outbox.filePath() + QStringLiteral(".lock"))
{
    outbox.makeDirectory();
    // A change takes milliseconds: a lock this old is left over.
    m_file.setStaleLockTime(2000);
    if (m_file.tryLock(0)) {
        m_locked = true;
        return;
    }
    // A lock left by a process of this machine that has ended (killed while
    // it changed the file) is taken over at once rather than after
    // QLockFile's 30 s.
    qint64 pid = 0;
    QString host;
    QString app;
    if (m_file.getLockInfo(&pid, &host, &app) && host == QSysInfo::machineHostName() && !processRuns(pid))
        m_file.removeStaleLockFile();
    m_locked = m_file.tryLock(kLockWaitMs);
}

bool CompletionOutbox::Lock::processRuns(qint64 pid)
{
#ifdef Q_OS_UNIX
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
#else
    Q_UNUSED(pid);
    return true;  // left to QLockFile's own staleness test
#endif
}

bool CompletionOutbox::Lock::held(CompletionOutbox *) const
{
    // Not taken in time: the change is made all the same, as it was before
    // there was a lock; keeping the lesson matters more than the order of
    // two processes' writes, and a lock held this long belongs to a process
    // that hangs.
    return true;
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
    QList<PendingCompletion> writing = m_writing;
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
        const QByteArray bytes = serialise(m_entries, writing);
        ok = file.write(bytes) == bytes.size() && file.commit();
    }
    if (!ok) {
        m_problem = QStringLiteral("%1 yazılamadı: %2").arg(QDir::toNativeSeparators(filePath()), file.errorString());
        file.cancelWriting();
    }
    return ok;
}

}  // namespace velnora
