#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velnora {

class AppProviders;
class ConnectionStatus;

// The quiet line at the top of the window while the backend's service
// cannot be reached or finished lessons wait to be written:
//   "Çevrimdışı: son kaydedilen bilgiler gösteriliyor"
//   "N ders kaydedilmeyi bekliyor"
// (both, joined by " · ", when both hold). Hidden otherwise.
class ConnectionNotice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
public:
    static const QString offlineText;

    explicit ConnectionNotice(QObject *parent = nullptr);
    ConnectionNotice(AppProviders *providers, QObject *parent);

    bool shown() const { return !m_text.isEmpty(); }
    QString text() const { return m_text; }

    // The line for a link state and a count of waiting lessons; empty when
    // there is nothing to say.
    static QString textFor(bool reachable, int waiting);

signals:
    void changed();

private:
    void update();

    QPointer<ConnectionStatus> m_status;
    QString m_text;
};

}  // namespace velnora
