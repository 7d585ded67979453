#include "services/completion_outbox.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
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

}  // namespace

std::optional<QList<PendingCompletion>> CompletionOutbox::parse(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    if (root.value(kFormatKey).toInt(-1) != kFormat)
        return std::nullopt;
    QList<PendingCompletion> out;
    if (root.contains(kWritingKey) && !appendList(root.value(kWritingKey), &out))
        return std::nullopt;
    if (!appendList(root.value(kCompletionsKey), &out))
        return std::nullopt;
    return out;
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
    QFile file(filePath());
    if (!file.exists())
        return;
    QByteArray bytes;
    bool readable = file.open(QIODevice::ReadOnly);
    if (readable) {
        readable = file.size() <= kMaxFileBytes;
        if (readable)
            bytes = file.read(kMaxFileBytes + 1);
        file.close();
    }
    const std::optional<QList<PendingCompletion>> entries =
        readable ? parse(bytes) : std::optional<QList<PendingCompletion>>();
    if (entries) {
        m_entries = *entries;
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
    if (holds(m_entries, completion))
        return true;
    m_entries.append(completion);
    return save();
}

bool CompletionOutbox::begin(const PendingCompletion &completion)
{
    m_writing.append(completion);
    return save();
}

bool CompletionOutbox::finish(const PendingCompletion &completion)
{
    m_writing.removeOne(completion);
    return save();
}

bool CompletionOutbox::postpone(const PendingCompletion &completion)
{
    m_writing.removeOne(completion);
    if (!holds(m_entries, completion))
        m_entries.append(completion);
    return save();
}

bool CompletionOutbox::removeFirst()
{
    if (m_entries.isEmpty())
        return true;
    m_entries.removeFirst();
    return save();
}

bool CompletionOutbox::save()
{
    m_problem.clear();
    if (m_entries.isEmpty() && m_writing.isEmpty()) {
        QFile file(filePath());
        if (file.exists() && !file.remove()) {
            m_problem = QStringLiteral("%1 silinemedi: %2").arg(QDir::toNativeSeparators(filePath()), file.errorString());
            return false;
        }
        return true;
    }

    QDir dir(m_directory);
    if (!dir.exists()) {
        if (!dir.mkpath(QStringLiteral("."))) {
            m_problem = QStringLiteral("%1 oluşturulamadı").arg(QDir::toNativeSeparators(m_directory));
            return false;
        }
        QFile::setPermissions(m_directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QSaveFile file(filePath());
    // The temporary file is made owner-only before anything is written to
    // it; the rename keeps that.
    bool ok = file.open(QIODevice::WriteOnly)
              && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (ok) {
        const QByteArray bytes = serialise(m_entries, m_writing);
        ok = file.write(bytes) == bytes.size() && file.commit();
    }
    if (!ok) {
        m_problem = QStringLiteral("%1 yazılamadı: %2").arg(QDir::toNativeSeparators(filePath()), file.errorString());
        file.cancelWriting();
    }
    return ok;
}

}  // namespace velnora
