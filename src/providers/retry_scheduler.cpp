#include "providers/retry_scheduler.h"

#include <QPointer>
#include <QTimer>

namespace velnora {

Subscription TimerRetryScheduler::schedule(int delayMs, std::function<void()> fire)
{
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fire = std::move(fire)] {
        timer->deleteLater();
        fire();
    });
    timer->start(delayMs);
    QPointer<QTimer> guard(timer);
    // Cancelling may happen inside fire itself, so the timer is only ever
    // deleted later.
    return Subscription([guard] {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    });
}

}  // namespace velnora
