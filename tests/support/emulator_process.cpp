/*
 * Runs the scripts of tools/emulators through bash and node.sh, either as a long-lived child that
 * start() launches and stop() ends, or once to completion in runScript(). start() gathers the
 * child's output until the ready line gives the port. hostAndPort() and connectionsSeen() build on
 * that port, and it outlives stop(), so restart() can ask for it again.
 */
#include "support/emulator_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <csignal>

#include <sys/types.h>

namespace velnora::test {

namespace {

QString emulatorsDir()
{
    return QStringLiteral(VELNORA_SOURCE_DIR "/tools/emulators");
}

QString launcher()
{
    return emulatorsDir() + QStringLiteral("/node.sh");
}

}  // namespace

EmulatorProcess::EmulatorProcess(Kind kind) : m_kind(kind)
{
    // Standard error joins the same stream, so the message of a failed start() also carries what
    // the script complained about.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

EmulatorProcess::~EmulatorProcess()
{
    stop();
}

bool EmulatorProcess::available(QString *why)
{
    QProcess dir;
    dir.start(QStringLiteral("bash"), {emulatorsDir() + QStringLiteral("/dir.sh")});
    dir.waitForFinished(10000);
    const QString path = QString::fromUtf8(dir.readAllStandardOutput()).trimmed();
    // An empty path is refused first, since the marker would otherwise be looked up as
    // "/.installed" in the root directory.
    if (path.isEmpty() || !QFileInfo::exists(path + QStringLiteral("/.installed"))) {
        if (why)
            *why = QStringLiteral("emulators not installed in '%1': run tools/setup.sh").arg(path);
        return false;
    }
    return true;
}

bool EmulatorProcess::start(quint16 port, QString *error, int timeoutMs)
{
    const QString script = m_kind == Kind::Auth        ? QStringLiteral("auth_emulator.js")
                           : m_kind == Kind::Firestore ? QStringLiteral("firestore_emulator.js")
                                                       : QStringLiteral("token_endpoint.js");
    // Without this, a restart would match the ready line of the previous run before the new
    // process listens.
    m_output.clear();
    m_process.start(QStringLiteral("bash"),
                    QStringList{launcher(), script, QStringLiteral("--port"), QString::number(port)} + m_arguments);
    if (!m_process.waitForStarted(10000)) {
        if (error)
            *error = m_process.errorString();
        return false;
    }
    static const QRegularExpression ready(QStringLiteral("READY (\\d+)"));
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // False means either a quiet second or an ended process; the state tells them apart, so a
        // script that dies early does not use up the whole timeout.
        if (!m_process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000)))) {
            if (m_process.state() != QProcess::Running)
                break;
            continue;
        }
        m_output += QString::fromUtf8(m_process.readAll());
        const auto match = ready.match(m_output);
        if (match.hasMatch()) {
            // Read from the line, not the argument: with port 0 the argument does not say which
            // port is in use.
            m_port = quint16(match.captured(1).toUInt());
            return true;
        }
    }
    m_output += QString::fromUtf8(m_process.readAll());
    if (error)
        *error = QStringLiteral("emulator %1 did not start: %2").arg(script, m_output);
    stop();
    return false;
}

void EmulatorProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // node.sh execs node, so the process id is the emulator's own.
    thaw();
    // SIGTERM stays pending while a process is stopped, so without the thaw() a frozen emulator
    // would sit out the five seconds and be killed.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    m_output += QString::fromUtf8(m_process.readAll());
}

void EmulatorProcess::freeze()
{
    // The state check matters: processId() is 0 without a process, and kill(0, ...) would stop the
    // test's own process group.
    if (m_process.state() == QProcess::Running)
        ::kill(pid_t(m_process.processId()), SIGSTOP);
}

void EmulatorProcess::thaw()
{
    if (m_process.state() == QProcess::Running)
        ::kill(pid_t(m_process.processId()), SIGCONT);
}

int EmulatorProcess::connectionsSeen() const
{
    // Lines of /proc/net/tcp: "sl local_address rem_address st ...", the
    // addresses as hex "0100007F:1F90". The emulator's end of a connection
    // has its port as the local one (and is not the listening socket, state
    // 0A); the client's port tells the attempts apart. A frozen emulator
    // keeps them all, closed by the client or not.
    QFile table(QStringLiteral("/proc/net/tcp"));
    // -1 keeps an unreadable table apart from 0, no connections.
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    // Padded to four upper-case digits as in the table: port 80 becomes ":0050".
    const QString port = QStringLiteral(":%1").arg(m_port, 4, 16, QLatin1Char('0')).toUpper();
    QSet<QString> clientEnds;
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QStringList fields = QString::fromLatin1(line).simplified().split(u' ');
        if (fields.size() > 3 && fields.at(1).endsWith(port) && fields.at(3) != QStringLiteral("0A"))
            clientEnds.insert(fields.at(2));
    }
    return int(clientEnds.size());
}

QString EmulatorProcess::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

bool EmulatorProcess::runScript(const QString &script, const QStringList &args, const QStringList &extraEnv,
                                QString *output, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &pair : extraEnv) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        // Split at the first '=', so "A=b=c" sets A to "b=c".
        env.insert(pair.left(eq), pair.mid(eq + 1));
    }
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("bash"), QStringList{launcher(), script} + args);
    const bool finished = process.waitForFinished(timeoutMs);
    if (!finished)
        process.kill();
    // Filled after a failure or timeout too, so the caller can show what the script printed.
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace velnora::test
