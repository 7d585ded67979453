#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace velnora {

// The countdown bar the course player shows when a lesson has ended and a
// next one follows: a gold progress ring, "Sonraki derse geçiliyor..." and a
// gold "İPTAL" button on a dark floating bar, shown by the app-wide notice
// host for `durationMs`. `onCancel` runs when "İPTAL" is pressed; it may
// outlive the page that asked for the bar, so it must check that page itself.
// The returned object is the bar (null once it is gone).
QPointer<QObject> showNextLessonNotice(int durationMs, std::function<void()> onCancel);

// Closes the bar the notice host shows now, whichever it is.
void hideCurrentNotice();

}  // namespace velnora
