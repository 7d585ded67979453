/*
 * Passes notices through a single display slot. show appends to the waiting list, showNext moves
 * the head into the slot and starts the duration timer, and closeCurrent empties the slot, retires
 * the notice and, if others wait, starts the switch timer that leads back to showNext. Notices are
 * children of the queue and are deleted with a delay once closed.
 */
#include "notices/notice_queue.h"

#include <QCoreApplication>
#include <QJSEngine>

namespace velnora {

namespace {
QPointer<NoticeQueue> g_instance;
// A closed bar is kept this long for the host's exit animation.
constexpr int retireDelayMs = 1000;
}  // namespace

NoticeQueue::NoticeQueue(QObject *parent) : QObject(parent)
{
    m_durationTimer.setSingleShot(true);
    // A bar that counts down with a timer of its asker ends with it.
    m_durationTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_durationTimer, &QTimer::timeout, this, [this] { closeCurrent(Notice::CloseReason::Timeout); });
    m_switchTimer.setSingleShot(true);
    m_switchTimer.setInterval(switchDelayMs);
    connect(&m_switchTimer, &QTimer::timeout, this, &NoticeQueue::showNext);
}

NoticeQueue::~NoticeQueue() = default;

Notice *NoticeQueue::show(const NoticeOptions &options)
{
    auto *notice = new Notice(options, this);
    m_waiting.append(notice);
    emit waitingChanged();
    // While the switch timer runs the slot is empty but the pause still holds; its timeout will
    // reach this notice in turn.
    if (!m_current && !m_switchTimer.isActive())
        showNext();
    return notice;
}

Notice *NoticeQueue::show(const QVariantMap &options)
{
    Notice *notice = show(NoticeOptions::fromMap(options));
    // Leaves deletion to retire instead of the script engine's garbage collector.
    QJSEngine::setObjectOwnership(notice, QJSEngine::CppOwnership);
    return notice;
}

void NoticeQueue::hideCurrent()
{
    closeCurrent(Notice::CloseReason::Hidden);
}

void NoticeQueue::clear()
{
    // The list is emptied before any notice is retired, so a listener that hides another of these
    // notices finds nothing left to remove.
    const QList<Notice *> waiting = std::exchange(m_waiting, {});
    for (Notice *n : waiting)
        retire(n, Notice::CloseReason::Hidden);
    emit waitingChanged();
    m_switchTimer.stop();
    closeCurrent(Notice::CloseReason::Hidden);
    m_switchTimer.stop();
}

void NoticeQueue::remove(Notice *notice, Notice::CloseReason reason)
{
    if (notice == m_current) {
        closeCurrent(reason);
    } else if (m_waiting.removeOne(notice)) {
        emit waitingChanged();
        retire(notice, reason);
    }
}

void NoticeQueue::closeCurrent(Notice::CloseReason reason)
{
    if (!m_current)
        return;
    m_durationTimer.stop();
    // The slot is cleared before any signal goes out, so a handler that hides this notice again no
    // longer matches the current one.
    Notice *closing = std::exchange(m_current, nullptr);
    emit currentChanged();
    retire(closing, reason);
    // Without waiting notices no pause is started, and a show that comes right after the last bar
    // closed displays at once.
    if (!m_waiting.isEmpty())
        m_switchTimer.start();
}

void NoticeQueue::showNext()
{
    if (m_current || m_waiting.isEmpty())
        return;
    m_current = m_waiting.takeFirst();
    emit waitingChanged();
    emit currentChanged();
    // A negative duration counts as 0, which closes the bar as soon as the event loop gets to the
    // timer; it does not keep the bar up.
    m_durationTimer.start(qMax(0, m_current->duration()));
}

void NoticeQueue::retire(Notice *notice, Notice::CloseReason reason)
{
    notice->markClosed(reason);
    // The notice is the timer's context, so the call lapses if the notice is destroyed earlier,
    // for instance along with the queue.
    QTimer::singleShot(retireDelayMs, notice, &QObject::deleteLater);
}

NoticeQueue *NoticeQueue::instance()
{
    if (!g_instance)
        g_instance = new NoticeQueue(QCoreApplication::instance());
    return g_instance;
}

NoticeQueue *NoticeQueue::create(QQmlEngine *, QJSEngine *)
{
    NoticeQueue *queue = instance();
    QJSEngine::setObjectOwnership(queue, QJSEngine::CppOwnership);
    return queue;
}

}  // namespace velnora
