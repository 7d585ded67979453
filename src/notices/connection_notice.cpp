/*
 * Follows the connection status of one provider container and turns it into a single line of text.
 * Both a new container and a status signal end in update, which composes the line and announces it
 * only when it differs.
 */
#include "notices/connection_notice.h"

namespace velnora {

const QString ConnectionNotice::offlineText = QStringLiteral("Çevrimdışı: son kaydedilen bilgiler gösteriliyor");

ConnectionNotice::ConnectionNotice(QObject *parent) : ConnectionNotice(nullptr, parent) {}

ConnectionNotice::ConnectionNotice(AppProviders *providers, QObject *parent) : QObject(parent)
{
    setProviders(providers);
}

void ConnectionNotice::setProviders(AppProviders *providers)
{
    if (providers == m_providers)
        return;
    // Cut first, so that a status no longer followed cannot trigger an update.
    disconnect(m_statusConnection);
    m_providers = providers;
    m_status = providers ? providers->connectionStatus() : nullptr;
    if (m_status)
        m_statusConnection = connect(m_status, &ConnectionStatus::changed, this, &ConnectionNotice::update);
    emit providersChanged();
    update();
}

QString ConnectionNotice::textFor(bool reachable, int waiting)
{
    QStringList parts;
    if (!reachable)
        parts << offlineText;
    // With reachable false and waiting 2 both parts are joined; with true and 0 the empty list
    // joins to an empty text, which hides the line.
    if (waiting > 0)
        parts << QStringLiteral("%1 ders kaydedilmeyi bekliyor").arg(waiting);
    return parts.join(QStringLiteral(" · "));
}

void ConnectionNotice::update()
{
    const QString text = m_status ? textFor(m_status->isReachable(), m_status->waitingCompletions()) : QString();
    if (text == m_text)
        return;
    m_text = text;
    emit changed();
}

}  // namespace velnora
