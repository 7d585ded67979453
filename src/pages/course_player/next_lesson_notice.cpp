#include "pages/course_player/next_lesson_notice.h"

#include "notices/notice_queue.h"

namespace velnora {

QPointer<QObject> showNextLessonNotice(int durationMs, std::function<void()> onCancel)
{
    NoticeOptions options;
    options.kind = Notice::Countdown;
    options.text = QStringLiteral("Sonraki derse geçiliyor...");
    options.textWeight = 500;
    options.floating = true;
    options.margin = 20;
    options.radius = 12;
    options.elevation = 0;
    options.durationMs = durationMs;
    options.leading = NoticeOptions::Leading::ProgressRing;
    options.actionLabel = QStringLiteral("İPTAL");
    options.actionWeight = 700;
    options.actionPadding = 10;
    // "İPTAL" closes the bar only while the page that asked for it is shown
    // (onCancel does that); afterwards the bar stays for its whole time.
    options.actionCloses = false;

    Notice *notice = NoticeQueue::instance()->show(options);
    QObject::connect(notice, &Notice::actionTriggered, notice, [cancel = std::move(onCancel)] {
        if (cancel)
            cancel();
    });
    return notice;
}

void hideCurrentNotice()
{
    NoticeQueue::instance()->hideCurrent();
}

}  // namespace velnora
