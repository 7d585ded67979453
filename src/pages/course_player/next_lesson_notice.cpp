#include "pages/course_player/next_lesson_notice.h"

#include "notices/notice_queue.h"

#include <QColor>

namespace velnora {

QPointer<QObject> showNextLessonNotice(int durationMs, std::function<void()> onCancel)
{
    const QColor brandGold(0xFD, 0xB9, 0x12);
    NoticeOptions options;
    options.text = QStringLiteral("Sonraki derse geçiliyor...");
    options.textColor = Qt::white;
    options.textWeight = 500;
    options.background = QColor(0x33, 0x33, 0x33);
    options.floating = true;
    options.margin = 20;
    options.radius = 12;
    options.elevation = 0;
    options.durationMs = durationMs;
    options.leading = NoticeOptions::Leading::ProgressRing;
    options.leadingColor = brandGold;
    options.actionLabel = QStringLiteral("İPTAL");
    options.actionColor = brandGold;
    options.actionWeight = 700;
    options.actionPadding = 10;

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
