/*
 * Turns a JSON text into courses with their lessons, each held as the field map of a document, and
 * refuses the whole text at the first problem met. Control runs from Catalogue::readFile to
 * Catalogue::parse and down through Reader: top level, course, lesson. A problem at any depth is
 * thrown as a Fault whose message already names the place; parse turns it into the error text and
 * an empty result, so no partial catalogue gets out. An id is read before its object's other keys,
 * so that later messages can name it.
 */
#include "admin/catalogue_file.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

#include <cmath>

namespace velnora {

namespace {

// Catalogue::parse catches exactly this type, so anything else thrown during a read passes on to
// the caller.
struct Fault {
    QString message;
};

QString quoted(const QString &s)
{
    return u'"' + s + u'"';
}

// The hosted store keeps documents of at most 1 MiB, counted its way: a text
// is its UTF-8 bytes and one more, a number 8 bytes, a key as a text; the
// name counts each collection and document id of the path as a text, and 16
// more; the document 32 more.
constexpr qsizetype kMaxDocumentBytes = 1024 * 1024;

// QString counts UTF-16 units, not bytes: "ş" is one unit but two UTF-8 bytes, so it counts 3
// here.
qsizetype textBytes(const QString &text)
{
    return text.toUtf8().size() + 1;
}

// Taking each non-text value as 8 bytes holds because the only ones stored are the integers
// "totalVideos" and "order"; a field of another type needs its own count. A course "kurs-1" with
// title "A", an empty description and 2 lessons starts at 48 + 8 + 7, and its fields add 8 + 13 +
// 20: 104.
qsizetype documentBytes(const QStringList &pathSegments, const ValueMap &data)
{
    qsizetype bytes = 16 + 32;
    for (const QString &segment : pathSegments)
        bytes += textBytes(segment);
    for (const auto &[key, value] : data)
        bytes += textBytes(key) + (value.isString() ? textBytes(value.toString()) : 8);
    return bytes;
}

void checkSize(const QStringList &pathSegments, const ValueMap &data, const QString &where, const QString &what)
{
    const qsizetype bytes = documentBytes(pathSegments, data);
    // Exactly 1048576 bytes still passes. The place is joined on after the arg() calls, so a
    // percent sign in an id is not taken for a placeholder.
    if (bytes > kMaxDocumentBytes)
        throw Fault{where + QStringLiteral(": the %1 comes to %2 bytes as a document, more than the %3 a document "
                                           "of the hosted store may hold")
                                .arg(what)
                                .arg(bytes)
                                .arg(kMaxDocumentBytes)};
}

class Reader {
public:
    Reader(QString fileName, QDir baseDir) : m_file(std::move(fileName)), m_base(std::move(baseDir)) {}

    Catalogue read(const QByteArray &json)
    {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw Fault{QStringLiteral("%1: not valid JSON at offset %2: %3")
                            .arg(m_file)
                            .arg(parseError.offset)
                            .arg(parseError.errorString())};
        if (!doc.isObject())
            throw Fault{m_file + QStringLiteral(": the top level must be an object with a \"courses\" list")};
        const QJsonObject top = doc.object();
        checkKeys(top, {QStringLiteral("courses")}, m_file);
        // A missing "courses" fails here too, since an undefined value is no array. An empty list
        // passes and gives an empty catalogue.
        if (!top.value(QStringLiteral("courses")).isArray())
            throw Fault{m_file + QStringLiteral(": key \"courses\" must be a list")};

        Catalogue catalogue;
        QSet<QString> courseIds;
        const QJsonArray courses = top.value(QStringLiteral("courses")).toArray();
        for (qsizetype i = 0; i < courses.size(); ++i) {
            CatalogueCourse course = readCourse(courses.at(i), i);
            // The course has been read in full by now, so a fault inside a repeated course is
            // reported ahead of the repetition.
            if (courseIds.contains(course.id))
                throw Fault{place(i, course.id) + QStringLiteral(": the course id is used twice")};
            courseIds.insert(course.id);
            catalogue.courses << course;
        }
        return catalogue;
    }

private:
    // Positions count from 0, and an id not yet known is left out: katalog.json: courses[0]
    // "kurs-1".
    QString place(qsizetype course, const QString &courseId) const
    {
        QString p = QStringLiteral("%1: courses[%2]").arg(m_file).arg(course);
        if (!courseId.isEmpty())
            p += u' ' + quoted(courseId);
        return p;
    }

    QString place(qsizetype course, const QString &courseId, qsizetype lesson, const QString &lessonId) const
    {
        QString p = place(course, courseId) + QStringLiteral(": lessons[%1]").arg(lesson);
        if (!lessonId.isEmpty())
            p += u' ' + quoted(lessonId);
        return p;
    }

    // Without this, a misspelt optional key would be dropped silently and its default used.
    static void checkKeys(const QJsonObject &o, const QStringList &allowed, const QString &where)
    {
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!allowed.contains(it.key()))
                throw Fault{where + QStringLiteral(": unknown key ") + quoted(it.key())};
    }

    // JSON null counts as missing. An empty text counts as present even when required, so id and
    // videoUrl test for it themselves, while an empty title passes.
    static QString text(const QJsonObject &o, const QString &key, const QString &where, bool required)
    {
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull()) {
            if (required)
                throw Fault{where + QStringLiteral(": key %1 is missing").arg(quoted(key))};
            return {};
        }
        if (!v.isString())
            throw Fault{where + QStringLiteral(": key %1 must be text").arg(quoted(key))};
        return v.toString();
    }

    static QString id(const QJsonObject &o, const QString &where)
    {
        const QString value = text(o, QStringLiteral("id"), where, true);
        if (!isValidDocumentId(value))
            throw Fault{where + QStringLiteral(": %1 is not a usable id (no slash, not empty, not \".\" or \"..\")")
                                    .arg(quoted(value))};
        return value;
    }

    CatalogueCourse readCourse(const QJsonValue &value, qsizetype index)
    {
        const QString where = place(index, {});
        if (!value.isObject())
            throw Fault{where + QStringLiteral(": a course must be an object")};
        const QJsonObject o = value.toObject();
        CatalogueCourse course;
        course.id = id(o, where);
        const QString at = place(index, course.id);
        checkKeys(o, {"id", "title", "description", "imagePath", "lessons"}, at);

        course.data.insert(QStringLiteral("title"), text(o, QStringLiteral("title"), at, true));
        course.data.insert(QStringLiteral("description"), text(o, QStringLiteral("description"), at, false));
        // Unlike "description", which is stored as empty text when absent, this field exists only
        // if the file has the key; a null is stored as empty text.
        if (o.contains(QStringLiteral("imagePath")))
            course.data.insert(QStringLiteral("imagePath"), text(o, QStringLiteral("imagePath"), at, false));

        const QJsonValue lessons = o.value(QStringLiteral("lessons"));
        // An absent key means no lessons, as toArray then gives an empty list. A null is refused
        // here, unlike in the text keys.
        if (!lessons.isUndefined() && !lessons.isArray())
            throw Fault{at + QStringLiteral(": key \"lessons\" must be a list")};
        // Made anew for each course: two courses may use the same lesson id, since the course id
        // is part of a lesson's path.
        QSet<QString> lessonIds;
        const QJsonArray list = lessons.toArray();
        for (qsizetype j = 0; j < list.size(); ++j) {
            CatalogueLesson lesson = readLesson(list.at(j), index, course.id, j);
            if (lessonIds.contains(lesson.id))
                throw Fault{place(index, course.id, j, lesson.id) + QStringLiteral(": the lesson id is used twice")};
            lessonIds.insert(lesson.id);
            course.lessons << lesson;
        }
        // The file cannot set this count itself, because checkKeys refuses the key. It goes in
        // before checkSize so that its bytes are counted.
        course.data.insert(QStringLiteral("totalVideos"), qint64(course.lessons.size()));
        checkSize({QStringLiteral("courses"), course.id}, course.data, at, QStringLiteral("course"));
        return course;
    }

    CatalogueLesson readLesson(const QJsonValue &value, qsizetype course, const QString &courseId, qsizetype index)
    {
        const QString where = place(course, courseId, index, {});
        if (!value.isObject())
            throw Fault{where + QStringLiteral(": a lesson must be an object")};
        const QJsonObject o = value.toObject();
        CatalogueLesson lesson;
        lesson.id = id(o, where);
        const QString at = place(course, courseId, index, lesson.id);
        checkKeys(o, {"id", "title", "videoUrl", "duration", "order"}, at);

        lesson.data.insert(QStringLiteral("title"), text(o, QStringLiteral("title"), at, true));
        lesson.data.insert(QStringLiteral("videoUrl"), videoUrl(text(o, QStringLiteral("videoUrl"), at, true), at));
        const QString duration = text(o, QStringLiteral("duration"), at, false);
        lesson.data.insert(QStringLiteral("duration"), duration.isEmpty() ? QStringLiteral("00:00") : duration);

        // The default is the position counted from 1, so the first lesson gets 1; a null keeps it
        // too.
        qint64 order = index + 1;
        const QJsonValue ov = o.value(QStringLiteral("order"));
        if (!ov.isUndefined() && !ov.isNull()) {
            const double d = ov.toDouble(std::nan(""));
            // Up to 9.0e15, which is below 2^53, a double holds whole numbers exactly, so the cast
            // to qint64 loses nothing. 2.0 becomes 2, 2.5 is refused, and negative numbers pass.
            if (!ov.isDouble() || std::isnan(d) || std::trunc(d) != d || std::fabs(d) > 9.0e15)
                throw Fault{at + QStringLiteral(": key \"order\" must be a whole number")};
            order = qint64(d);
        }
        lesson.data.insert(QStringLiteral("order"), order);
        checkSize({QStringLiteral("courses"), courseId, QStringLiteral("lessons"), lesson.id}, lesson.data, at,
                  QStringLiteral("lesson"));
        return lesson;
    }

    QString videoUrl(const QString &address, const QString &at) const
    {
        if (address.trimmed().isEmpty())
            throw Fault{at + QStringLiteral(": key \"videoUrl\" is empty")};
        const QUrl url(address);
        const QString scheme = url.scheme().toLower();
        // QUrl takes the drive letter of a Windows path such as "C:/video/a.mp4" for a scheme.
        // Where that is not an absolute path, it goes on to the scheme check and is refused.
        if (scheme.isEmpty() || (scheme.size() == 1 && QDir::isAbsolutePath(address))) {
            // With the base /srv/velnora/katalog, "../video/ders 1.mp4" becomes
            // /srv/velnora/video/ders 1.mp4 once cleaned, and the file address holds the space as
            // %20.
            const QString path = QDir::isAbsolutePath(address) ? address : m_base.absoluteFilePath(address);
            return QUrl::fromLocalFile(QDir::cleanPath(path)).toString(QUrl::FullyEncoded);
        }
        if (scheme != QStringLiteral("file") && scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
            throw Fault{at + QStringLiteral(": key \"videoUrl\" must be a file, http or https address")};
        if (!url.isValid())
            throw Fault{at + QStringLiteral(": key \"videoUrl\" is not a valid address")};
        // The text is kept as written; only the comparison used the lower-case scheme.
        return address;
    }

    QString m_file;
    QDir m_base;
};

}  // namespace

bool isValidDocumentId(const QString &id)
{
    if (id.isEmpty() || id.contains(u'/') || id == QStringLiteral(".") || id == QStringLiteral(".."))
        return false;
    // The hosted store reserves ids of this form, so "__a__" is refused, while "__a" passes.
    if (id.size() > 4 && id.startsWith(QStringLiteral("__")) && id.endsWith(QStringLiteral("__")))
        return false;
    // The limit is in bytes: 750 letters "ş" just fit, 751 do not.
    return id.toUtf8().size() <= 1500;
}

std::optional<Catalogue> Catalogue::parse(const QByteArray &json, const QString &fileName, const QDir &baseDir,
                                          QString *error)
{
    // The file name only labels messages; nothing is opened here. The error text is written on a
    // refusal alone, and the pointer may be null.
    try {
        return Reader(fileName, baseDir).read(json);
    } catch (const Fault &fault) {
        if (error)
            *error = fault.message;
        return std::nullopt;
    }
}

std::optional<Catalogue> Catalogue::readFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // Relative video paths start from the catalogue's own folder, whatever the working directory
    // is.
    return parse(file.readAll(), path, QFileInfo(path).absoluteDir(), error);
}

}  // namespace velnora
