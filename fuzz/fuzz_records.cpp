// The three records decoded from arbitrary stored data: the map comes from
// the fuzz bytes through the embedded store's value codec (CBOR). Decoding
// either succeeds or raises a type failure; a decoded student's profile
// written back to a map decodes to the same profile.

#include "backend/embedded/value_codec.h"
#include "core/failure.h"
#include "models/course_data_model.h"
#include "models/user_model.h"
#include "models/video_model.h"

#include "fuzz/fuzz_support.h"

using namespace velnora;

namespace {

template <class Decode>
void decodeOrTypeFailure(Decode decode)
{
    try {
        decode();
    } catch (const Failure &failure) {
        fuzz::check(failure.isType(), "a record that does not decode raises a type failure", failure.toString());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<ValueMap> map = valuecodec::decode(fuzz::bytesOf(data, size));
    if (!map)
        return 0;

    decodeOrTypeFailure([&] {
        const UserModel user = UserModel::fromMap(*map);
        const ValueMap written = user.toMap();
        // Compared as maps: their equality takes NaN progress as equal.
        fuzz::check(UserModel::fromMap(written).toMap() == written, "a profile reads back as written",
                    Value(written).textForm());
        user.completedLessonsVariant();
        user.courseProgressVariant();
        user.isStartedVariant();
    });
    decodeOrTypeFailure([&] {
        const CourseData course = CourseData::fromMap(*map, QStringLiteral("kurs-1"));
        fuzz::check(course.id == QStringLiteral("kurs-1"), "a course keeps its id");
    });
    decodeOrTypeFailure([&] {
        const VideoModel video = VideoModel::fromMap(*map, QStringLiteral("ders-1"));
        fuzz::check(video.id == QStringLiteral("ders-1"), "a lesson keeps its id");
    });
    return 0;
}
