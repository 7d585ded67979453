/*
 * Reads a notice's options from a QML map and handles its side of closing. triggerAction and hide
 * do not close the bar themselves: they ask the parent queue to remove it, and the queue calls
 * markClosed back, which sets the flag and emits the signals once. Under a parent that is not a
 * NoticeQueue, neither call closes anything.
 */
#include "notices/notice.h"

#include "notices/notice_queue.h"

namespace velnora {

namespace {

// Only a missing key yields the fallback; a key that is present goes through toReal, which gives 0
// for a value that is no number.
qreal lengthOr(const QVariantMap &map, const char *key, qreal fallback)
{
    const auto it = map.constFind(QLatin1String(key));
    return it == map.cend() ? fallback : it->toReal();
}

}  // namespace

Notice::Options Notice::Options::fromMap(const QVariantMap &map)
{
    // The struct's own defaults serve as fallbacks, so a map with just "text" gives a Default bar
    // of 4000 ms that closes on its action.
    Options o;
    o.kind = Kind(map.value(QStringLiteral("kind"), int(o.kind)).toInt());
    o.text = map.value(QStringLiteral("text")).toString();
    o.textWeight = map.value(QStringLiteral("textWeight"), o.textWeight).toInt();
    o.floating = map.value(QStringLiteral("floating"), o.floating).toBool();
    o.durationMs = map.value(QStringLiteral("duration"), o.durationMs).toInt();
    o.actionLabel = map.value(QStringLiteral("actionLabel")).toString();
    o.actionCloses = map.value(QStringLiteral("actionCloses"), o.actionCloses).toBool();
    o.actionWeight = map.value(QStringLiteral("actionWeight"), o.actionWeight).toInt();
    o.actionPadding = lengthOr(map, "actionPadding", o.actionPadding);
    const QVariant leading = map.value(QStringLiteral("leading"));
    // A string can only pick the built-in item, and one other than "progressRing" leaves the bar
    // without any. Another non-null value is taken as the component.
    if (leading.metaType() == QMetaType::fromType<QString>()) {
        if (leading.toString() == QStringLiteral("progressRing"))
            o.leading = Leading::ProgressRing;
    } else if (leading.isValid() && !leading.isNull()) {
        o.leadingComponent = leading;
    }
    o.margin = lengthOr(map, "margin", o.margin);
    o.radius = lengthOr(map, "radius", o.radius);
    o.elevation = lengthOr(map, "elevation", o.elevation);
    return o;
}

Notice::Notice(Options options, QObject *parent) : QObject(parent), m_options(std::move(options)) {}

QString Notice::leading() const
{
    switch (m_options.leading) {
    case Options::Leading::ProgressRing:
        return QStringLiteral("progressRing");
    case Options::Leading::None:
        break;
    }
    return {};
}

void Notice::triggerAction()
{
    if (m_closed)
        return;
    // Emitted while the bar still counts as open. If a listener hides it here, the remove below
    // finds it neither current nor waiting and does nothing.
    emit actionTriggered();
    if (!m_options.actionCloses)
        return;
    if (auto *queue = qobject_cast<NoticeQueue *>(parent()))
        queue->remove(this, CloseReason::Action);
}

void Notice::hide()
{
    if (m_closed)
        return;
    if (auto *queue = qobject_cast<NoticeQueue *>(parent()))
        queue->remove(this, CloseReason::Hidden);
}

void Notice::markClosed(CloseReason reason)
{
    if (m_closed)
        return;
    // Set before the signals, so that a listener calling hide or triggerAction from them returns
    // at once.
    m_closed = true;
    emit closedChanged();
    emit finished(reason);
}

}  // namespace velnora
