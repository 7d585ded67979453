#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace velnora {

// The countdown bar the course player shows when a lesson has ended and a
// next one follows: a progress ring, "Sonraki derse geçiliyor..." and an
// "İPTAL" button on a floating bar of the countdown kind (the host draws it
// dark, ring and button in brand gold), shown by the app-wide notice host for
// `durationMs`. `onCancel` runs when "İPTAL" is pressed; it may
// outlive the page that asked for the bar, so it must check that page itself.
// Pressing "İPTAL" does not close the bar by itself: onCancel closes it while
// the page is shown; once the page is gone the bar stays until its time is
// over.
// The returned object is the bar (null once it is gone).
QPointer<QObject> showNextLessonNotice(int durationMs, std::function<void()> onCancel);

// Closes the bar the notice host shows now, whichever it is.
void hideCurrentNotice();

}  // namespace velnora
