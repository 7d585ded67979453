/*
 * Forwards TCP connections on the local host to a target port, and can cut, stall or delay them.
 * Each accepted client is paired with a new socket to the target, and one lambda carries bytes in
 * either direction. The mode is read whenever bytes or a close arrive, so a change takes hold on
 * connections that are already open.
 */
#include "support/tcp_relay.h"

#include <QHostAddress>
#include <QTimer>

namespace velnora::testing {

TcpRelay::TcpRelay(quint16 targetPort, QObject *parent) : QObject(parent), m_targetPort(targetPort)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TcpRelay::accept);
}

TcpRelay::~TcpRelay()
{
    closeAll();
}

bool TcpRelay::start(quint16 port)
{
    // Port 0 lets the system choose a free one.
    return m_server.listen(QHostAddress::LocalHost, port);
}

void TcpRelay::accept()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        // A connection that comes during a stall is aborted just as in a cut, and never becomes a
        // pair.
        if (m_mode != Mode::Open) {
            client->abort();
            client->deleteLater();
            continue;
        }
        auto *target = new QTcpSocket(this);
        client->setParent(this);
        const Pair pair{client, target};
        m_pairs.append(pair);
        // What arrives while the link is stalled is swallowed.
        auto forward = [this](QTcpSocket *from, QPointer<QTcpSocket> to) {
            if (m_mode == Mode::Stalled) {
                from->readAll();
                return;
            }
            // Until the other end is there, the bytes wait in from's buffer.
            if (m_mode != Mode::Open || !to || to->state() != QAbstractSocket::ConnectedState)
                return;
            if (m_latencyMs <= 0) {
                to->write(from->readAll());
                return;
            }
            // Timers of one interval fire in the order they were started.
            QTimer::singleShot(m_latencyMs, Qt::PreciseTimer, to, [this, to, bytes = from->readAll()] {
                if (m_mode == Mode::Open && to)
                    to->write(bytes);
            });
        };
        connect(client, &QTcpSocket::readyRead, this, [forward, client, target = pair.target] {
            forward(client, target);
        });
        connect(target, &QTcpSocket::readyRead, this, [forward, target, client = pair.client] {
            forward(target, client);
        });
        // Bytes the app sent before the target answered go once it does.
        connect(target, &QTcpSocket::connected, this, [forward, client, target = pair.target] {
            forward(client, target);
        });
        auto closeBoth = [this, pair] {
            if (m_mode == Mode::Stalled)
                return;  // a dead link tells nobody
            // Unlike abort(), this lets bytes already written to the socket go out before it
            // closes.
            if (pair.client)
                pair.client->disconnectFromHost();
            if (pair.target)
                pair.target->disconnectFromHost();
        };
        connect(client, &QTcpSocket::disconnected, this, closeBoth);
        connect(target, &QTcpSocket::disconnected, this, closeBoth);
        connect(target, &QTcpSocket::errorOccurred, this, closeBoth);
        target->connectToHost(QHostAddress::LocalHost, m_targetPort);
    }
}

void TcpRelay::closeAll()
{
    // The list is emptied first because abort() can emit disconnected at once and run closeBoth in
    // the middle of this loop. The sockets are deleted later, as one of their own signals may
    // still be running.
    const QList<Pair> pairs = std::exchange(m_pairs, {});
    for (const Pair &pair : pairs) {
        if (pair.client) {
            pair.client->abort();
            pair.client->deleteLater();
        }
        if (pair.target) {
            pair.target->abort();
            pair.target->deleteLater();
        }
    }
}

void TcpRelay::cut()
{
    // The mode changes before the sockets close, so delayed chunks that fall due from here on are
    // dropped.
    m_mode = Mode::Cut;
    closeAll();
}

void TcpRelay::stall()
{
    m_mode = Mode::Stalled;
}

void TcpRelay::restore()
{
    // Closing while the mode is still Stalled keeps closeBoth quiet. After a cut there is nothing
    // to close, since the pairs went then and newcomers were refused.
    if (m_mode == Mode::Stalled)
        closeAll();
    m_mode = Mode::Open;
}

}  // namespace velnora::testing
