#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace velnora::test {

// One local stand-in for a hosted service (tools/emulators/*.js), run as a
// child process on 127.0.0.1 and stopped by its process id when the object
// goes. start() waits for the script's "READY <port>" line.
class EmulatorProcess {
public:
    // TokenEndpoint: a service account's token service (token_endpoint.js).
    enum class Kind { Auth, Firestore, TokenEndpoint };

    explicit EmulatorProcess(Kind kind);
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess &) = delete;
    EmulatorProcess &operator=(const EmulatorProcess &) = delete;

    // Starts the emulator on the given port (0: any free port). Returns false
    // and sets *error when it did not come up within the timeout.
    bool start(quint16 port = 0, QString *error = nullptr, int timeoutMs = 60000);
    // Stops it (SIGTERM, then SIGKILL) and waits for the process to end.
    void stop();
    // Starts it again on the port it had.
    bool restart(QString *error = nullptr) { stop(); return start(m_port, error); }
    // Further options for the script, from the next start() on (such as the
    // Firestore emulator's --abort-commits-while FILE).
    void setArguments(const QStringList &arguments) { m_arguments = arguments; }

    // Freezes the emulator (SIGSTOP) and lets it go on (SIGCONT): while it is
    // frozen the system still accepts connections to its port, but nothing
    // answers them.
    void freeze();
    void thaw();
    // Connections made to its port so far, as this machine's TCP table shows
    // them: one per connection attempt of a client, also once closed.
    int connectionsSeen() const;

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    quint16 port() const { return m_port; }
    // "127.0.0.1:<port>", as FIREBASE_AUTH_EMULATOR_HOST / FIRESTORE_EMULATOR_HOST take it.
    QString hostAndPort() const;
    QString output() const { return m_output; }

    // Whether the emulators are installed (tools/setup.sh installs them).
    static bool available(QString *why = nullptr);
    // Runs another script of tools/emulators with node and waits for it
    // (a client such as write_documents.js). extraEnv holds NAME=value pairs.
    static bool runScript(const QString &script, const QStringList &args, const QStringList &extraEnv,
                          QString *output = nullptr, int timeoutMs = 60000);

private:
    Kind m_kind;
    QStringList m_arguments;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_output;
};

}  // namespace velnora::test
