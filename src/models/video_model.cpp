#include "models/video_model.h"

#include "models/decode.h"

namespace velnora {

VideoModel VideoModel::fromMap(const ValueMap &map, const QString &id)
{
    VideoModel v;
    v.id = id;
    v.title = decode::optionalText(map, QStringLiteral("title"), QStringLiteral("İsimsiz Ders"));
    v.videoUrl = decode::optionalText(map, QStringLiteral("videoUrl"), QString());
    v.duration = decode::optionalText(map, QStringLiteral("duration"), QStringLiteral("00:00"));
    // The lesson query sorts by it; checked but not kept.
    decode::requireIntegerOrNull(map, QStringLiteral("order"));
    return v;
}

}  // namespace velnora
