#include "models/course_data_model.h"

#include "models/decode.h"

namespace velnora {

CourseData CourseData::fromMap(const ValueMap &map, const QString &id)
{
    CourseData c;
    c.id = id;
    c.title = decode::optionalText(map, QStringLiteral("title"), QStringLiteral("Başlıksız Kurs"));
    c.description = decode::optionalText(map, QStringLiteral("description"), QString());
    // Kept in the document for other tools; checked but not used here.
    decode::requireTextOrNull(map, QStringLiteral("imagePath"));
    decode::requireIntegerOrNull(map, QStringLiteral("totalVideos"));
    return c;
}

}  // namespace velnora
