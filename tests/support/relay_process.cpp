/*
 * Runs the relay program as a child process and drives it over its standard input and output, one
 * line each way. Starting waits for a "PORT" line, and each later command waits for its own echo
 * after "OK". Both go through one blocking reader, so commands and answers stay in step. Failures
 * leave their reason in m_problem, which the reader fills when no line came.
 */
#include "support/relay_process.h"

#include "support/test_support.h"

#include <QDeadlineTimer>

namespace velnora::testing {

RelayProcess::RelayProcess(quint16 targetPort) : m_targetPort(targetPort)
{
    // Its complaints go to the test's output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

RelayProcess::~RelayProcess()
{
    stop();
}

bool RelayProcess::start()
{
    m_problem.clear();
    m_process.start(QStringLiteral(VELNORA_TEST_RELAY), {QString::number(m_targetPort), QStringLiteral("0")});
    if (!m_process.waitForStarted(kSlow)) {
        m_problem = QStringLiteral("the relay did not start: ") + m_process.errorString();
        return false;
    }
    const std::optional<QString> line = nextLine();
    // Without a line, value_or falls back to the reason nextLine() has just stored in m_problem.
    // With an unexpected line, that line is the reason.
    if (!line || !line->startsWith(QStringLiteral("PORT "))) {
        m_problem = QStringLiteral("the relay did not listen: ") + line.value_or(m_problem);
        stop();
        return false;
    }
    // "PORT 40123" gives 40123. Text that is not a number converts to 0, which the check below
    // rejects.
    m_port = quint16(line->mid(5).toUInt());
    m_cut = false;
    if (m_port == 0) {
        m_problem = QStringLiteral("the relay named no port: ") + *line;
        stop();
        return false;
    }
    return true;
}

void RelayProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

std::optional<QString> RelayProcess::nextLine()
{
    // Blocks the test's thread without running its event loop: a change of
    // the link reaches the app in one step, as it would from the network.
    const QDeadlineTimer deadline(kSlow);
    // The buffer is looked at before the process state, so a full line that arrived before the
    // relay ended is still returned.
    while (!m_process.canReadLine()) {
        if (m_process.state() != QProcess::Running) {
            m_problem = QStringLiteral("the relay ended");
            return std::nullopt;
        }
        if (deadline.hasExpired()) {
            m_problem = QStringLiteral("the relay did not answer");
            return std::nullopt;
        }
        // Waits at most a second at a time, so the process state and the deadline are looked at
        // again even when nothing arrives.
        m_process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000)));
    }
    return QString::fromUtf8(m_process.readLine()).trimmed();
}

bool RelayProcess::command(const QString &line)
{
    m_problem.clear();
    if (m_process.state() != QProcess::Running) {
        m_problem = QStringLiteral("the relay is not running");
        return false;
    }
    m_process.write((line + u'\n').toUtf8());
    m_process.waitForBytesWritten(kSlow);
    const std::optional<QString> answer = nextLine();
    // The answer must repeat the whole command: "latency 250" is confirmed only by "OK latency
    // 250". A missing answer compares unequal too.
    if (answer != QStringLiteral("OK ") + line) {
        m_problem = QStringLiteral("'%1' answered with '%2'").arg(line, answer.value_or(m_problem));
        return false;
    }
    return true;
}

bool RelayProcess::cut()
{
    if (!command(QStringLiteral("cut")))
        return false;
    m_cut = true;
    return true;
}

bool RelayProcess::stall()
{
    if (!command(QStringLiteral("stall")))
        return false;
    // m_cut stands for a cut link only, so a confirmed stall after a cut clears it. An unconfirmed
    // command leaves it as it was.
    m_cut = false;
    return true;
}

bool RelayProcess::restore()
{
    if (!command(QStringLiteral("restore")))
        return false;
    m_cut = false;
    return true;
}

bool RelayProcess::setLatency(int milliseconds)
{
    return command(QStringLiteral("latency %1").arg(milliseconds));
}

}  // namespace velnora::testing
