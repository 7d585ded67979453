#include "next_lesson_notice.h"

namespace velnora {

// Until the app-wide notice host is part of this build, the bar is not
// drawn; the countdown itself runs in the page state either way.
QPointer<QObject> showNextLessonNotice(int durationMs, std::function<void()> onCancel)
{
    Q_UNUSED(durationMs);
    Q_UNUSED(onCancel);
    return {};
}

void hideCurrentNotice() {}

}  // namespace velnora
