#pragma once

#include "providers/app_providers.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velnora {

// The quiet line at the top of the window while the backend's service
// cannot be reached or finished lessons wait to be written:
//   "Çevrimdışı: son kaydedilen bilgiler gösteriliyor"
//   "N ders kaydedilmeyi bekliyor"
// (both, joined by " · ", when both hold). Hidden otherwise, also while it
// has no provider container to follow.
class ConnectionNotice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Whose connection status the line tells.
    Q_PROPERTY(velnora::AppProviders *providers READ providers WRITE setProviders NOTIFY providersChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
public:
    static const QString offlineText;

    explicit ConnectionNotice(QObject *parent = nullptr);
    ConnectionNotice(AppProviders *providers, QObject *parent);

    AppProviders *providers() const { return m_providers; }
    void setProviders(AppProviders *providers);

    bool shown() const { return !m_text.isEmpty(); }
    QString text() const { return m_text; }

    // The line for a link state and a count of waiting lessons; empty when
    // there is nothing to say.
    static QString textFor(bool reachable, int waiting);

signals:
    void changed();
    void providersChanged();

private:
    void update();

    QPointer<AppProviders> m_providers;
    QPointer<ConnectionStatus> m_status;
    QMetaObject::Connection m_statusConnection;
    QString m_text;
};

}  // namespace velnora
