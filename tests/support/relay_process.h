#pragma once

#include <QProcess>
#include <QString>

#include <optional>

namespace velnora::testing {

// A link between the app and a local server that a test can cut: the relay
// program (velnora_test_relay) run as a child process on 127.0.0.1, which
// forwards every connection to the target port there, both ways. Each
// change of the link returns once the relay reports that it holds, so a
// test waits for the state, not for time; the relay keeps forwarding while
// the test's own thread is busy. The process is stopped by its process id
// when the object goes.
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
//
// Each returns false, with the reason in problem(), when the relay did not
// confirm the change.
class RelayProcess {
public:
    explicit RelayProcess(quint16 targetPort);
    ~RelayProcess();
    RelayProcess(const RelayProcess &) = delete;
    RelayProcess &operator=(const RelayProcess &) = delete;

    // Starts the relay on a free port and waits until it listens.
    [[nodiscard]] bool start();
    // Stops it (SIGTERM, then SIGKILL) and waits for the process to end.
    void stop();
    quint16 port() const { return m_port; }

    [[nodiscard]] bool cut();
    [[nodiscard]] bool stall();
    [[nodiscard]] bool restore();
    [[nodiscard]] bool setLatency(int milliseconds);
    bool isCut() const { return m_cut; }

    QString problem() const { return m_problem; }

private:
    // The next line of the relay's output, or none when none came in time
    // (or the relay ended).
    std::optional<QString> nextLine();
    // Sends one command and waits for the relay's "OK <command>".
    bool command(const QString &line);

    quint16 m_targetPort;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_cut = false;
    QString m_problem;
};

}  // namespace velnora::testing
