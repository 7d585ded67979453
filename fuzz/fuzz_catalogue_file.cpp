// velnora-admin's catalogue file: any text, read as the catalogue of a file
// in a fixed folder. It is refused with a message naming the file, or read
// into courses and lessons with usable, distinct ids, the keys the importer
// writes, and video addresses it can hand to the player.

#include "admin/catalogue_file.h"

#include "fuzz/fuzz_support.h"

#include <QSet>
#include <QUrl>

using namespace velnora;

namespace {

const QString kFile = QStringLiteral("katalog.json");

void checkLesson(const CatalogueLesson &lesson, QSet<QString> *ids)
{
    fuzz::check(isValidDocumentId(lesson.id), "a lesson id is usable", lesson.id);
    fuzz::check(!ids->contains(lesson.id), "lesson ids are distinct", lesson.id);
    ids->insert(lesson.id);
    fuzz::check(lesson.data.keys() == QStringList{"title", "videoUrl", "duration", "order"},
                "a lesson has its four keys", lesson.data.keys().join(u','));
    fuzz::check(lesson.data.value(QStringLiteral("order")).isInteger(), "a lesson's order is an integer");
    const QString address = lesson.data.value(QStringLiteral("videoUrl")).toString();
    const QString scheme = QUrl(address).scheme().toLower();
    fuzz::check(scheme == QStringLiteral("file") || scheme == QStringLiteral("http")
                    || scheme == QStringLiteral("https"),
                "a video address is a file, http or https address", address);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString error;
    const std::optional<Catalogue> catalogue =
        Catalogue::parse(fuzz::bytesOf(data, size), kFile, QDir(QStringLiteral("/srv/velnora/katalog")), &error);
    if (!catalogue) {
        fuzz::check(error.startsWith(kFile + u':'), "a refusal names the file", error);
        return 0;
    }
    QSet<QString> courseIds;
    for (const CatalogueCourse &course : catalogue->courses) {
        fuzz::check(isValidDocumentId(course.id), "a course id is usable", course.id);
        fuzz::check(!courseIds.contains(course.id), "course ids are distinct", course.id);
        courseIds.insert(course.id);
        fuzz::check(course.data.value(QStringLiteral("totalVideos")) == Value(qint64(course.lessons.size())),
                    "a course counts its lessons");
        QSet<QString> lessonIds;
        for (const CatalogueLesson &lesson : course.lessons)
            checkLesson(lesson, &lessonIds);
    }
    return 0;
}
