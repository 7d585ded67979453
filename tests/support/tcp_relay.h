#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace velnora::testing {

// A link between the app and a local server that a test can cut: listens on
// 127.0.0.1 and forwards every connection to the target port there, both
// ways, on the thread that owns it. It runs in its own process, the relay
// program (velnora_test_relay.cpp), which tests drive through RelayProcess.
//
// - cut(): every connection is closed and new ones are closed as soon as
//   they come (the network is down);
// - stall(): connections stay open but nothing goes through any more, in
//   either direction (a link that died without a word: the machine slept,
//   a NAT forgot it);
// - restore(): new connections go through again (stalled ones are closed,
//   as a peer that has gone away would be found to be);
// - setLatency(): every byte arrives that much later, in order, in either
//   direction (a slow link: a satellite, a crowded classroom network).
class TcpRelay : public QObject {
    Q_OBJECT
public:
    explicit TcpRelay(quint16 targetPort, QObject *parent = nullptr);
    ~TcpRelay() override;

    // Listens on port (0: any free port).
    bool start(quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }

    void cut();
    void stall();
    void restore();
    void setLatency(int milliseconds) { m_latencyMs = milliseconds; }
    bool isCut() const { return m_mode == Mode::Cut; }

private:
    enum class Mode { Open, Cut, Stalled };
    struct Pair {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> target;
    };

    void accept();
    void closeAll();

    quint16 m_targetPort;
    QTcpServer m_server;
    Mode m_mode = Mode::Open;
    int m_latencyMs = 0;
    QList<Pair> m_pairs;
};

}  // namespace velnora::testing
