// The link that tests cut between the app and a local server, as a process
// of its own (RelayProcess starts and stops it): a TcpRelay on 127.0.0.1.
//
//   velnora_test_relay TARGET_PORT [PORT]
//
// Listens on 127.0.0.1:PORT (0 or none: any free port), prints "PORT <port>"
// once it does, and forwards every connection to 127.0.0.1:TARGET_PORT.
// Then obeys commands read from standard input, one a line, and answers each
// with "OK <command>" once the new state holds:
//
//   cut          every connection is closed, new ones as soon as they come
//   stall        nothing goes through any more, and nothing is closed
//   restore      new connections go through again
//   latency MS   every byte arrives MS milliseconds later
//
// Anything else is answered "ERROR <line>". It ends when its standard input
// closes (the test is gone) or on SIGTERM.
#include "support/child_program.h"
#include "support/tcp_relay.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>

#include <unistd.h>

using namespace velnora;

namespace {

// Carries out one command; returns the answer.
QString obey(testing::TcpRelay &relay, const QString &line)
{
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    const QString command = words.value(0);
    if (words.size() == 1 && command == QStringLiteral("cut")) {
        relay.cut();
    } else if (words.size() == 1 && command == QStringLiteral("stall")) {
        relay.stall();
    } else if (words.size() == 1 && command == QStringLiteral("restore")) {
        relay.restore();
    } else if (words.size() == 2 && command == QStringLiteral("latency")) {
        bool ok = false;
        const int ms = words.at(1).toInt(&ok);
        if (!ok || ms < 0)
            return QStringLiteral("ERROR ") + line;
        relay.setLatency(ms);
    } else {
        return QStringLiteral("ERROR ") + line;
    }
    return QStringLiteral("OK ") + words.join(u' ');
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const testing::ChildProgram child(QStringLiteral("velnora_test_relay"));
    const QStringList args = app.arguments();
    bool targetOk = false;
    bool portOk = true;
    const uint target = args.value(1).toUInt(&targetOk);
    const uint port = args.size() > 2 ? args.at(2).toUInt(&portOk) : 0;
    if (args.size() < 2 || args.size() > 3 || !targetOk || !portOk || target == 0 || target > 65535 || port > 65535)
        return child.fail(QStringLiteral("usage: velnora_test_relay TARGET_PORT [PORT]"));

    testing::TcpRelay relay{quint16(target)};
    if (!relay.start(quint16(port)))
        return child.fail(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port));
    testing::ChildProgram::say(QStringLiteral("PORT %1").arg(relay.port()));

    QByteArray received;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        received.append(buffer, n);
        for (qsizetype end = received.indexOf('\n'); end >= 0; end = received.indexOf('\n')) {
            const QString line = QString::fromUtf8(received.left(end)).trimmed();
            received.remove(0, end + 1);
            if (!line.isEmpty())
                testing::ChildProgram::say(obey(relay, line));
        }
    });
    return app.exec();
}
