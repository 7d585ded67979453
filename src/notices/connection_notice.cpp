#include "notices/connection_notice.h"

#include "providers/app_providers.h"

namespace velnora {

const QString ConnectionNotice::offlineText = QStringLiteral("Çevrimdışı: son kaydedilen bilgiler gösteriliyor");

ConnectionNotice::ConnectionNotice(QObject *parent) : ConnectionNotice(AppProviders::instance(), parent) {}

ConnectionNotice::ConnectionNotice(AppProviders *providers, QObject *parent)
    : QObject(parent), m_status(providers ? providers->connectionStatus() : nullptr)
{
    if (m_status)
        connect(m_status, &ConnectionStatus::changed, this, &ConnectionNotice::update);
    update();
}

QString ConnectionNotice::textFor(bool reachable, int waiting)
{
    QStringList parts;
    if (!reachable)
        parts << offlineText;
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
