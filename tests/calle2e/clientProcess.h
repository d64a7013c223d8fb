#pragma once

#include "base/json_read.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One end-to-end client (calle2e_client) in a process of its own: commands go
// to its standard input, answers and bus messages come back on its standard
// output, its console is kept for the test's failure messages.
class ClientProcess final : public QObject {
    Q_OBJECT
public:
    explicit ClientProcess(QString name, QObject *parent = nullptr);
    ~ClientProcess() override;

    [[nodiscard]] bool start(const QProcessEnvironment &env);
    // The same with another program that runs the client (scripts/run.sh),
    // in a process group of its own: stop() ends the whole group.
    [[nodiscard]] bool startGroup(const QString &program, const QStringList &arguments, const QProcessEnvironment &env);
    // Asks it to quit, then stops it (SIGTERM, SIGKILL) if it does not; a
    // group started by startGroup is ended whole.
    void stop();
    [[nodiscard]] bool isRunning() const { return _process.state() == QProcess::Running; }
    // The process started (the group's leader for startGroup).
    [[nodiscard]] qint64 processId() const { return _process.processId(); }
    // Waits (running the event loop) until the client has ended by itself:
    // its exit code, or none when it still runs after timeoutMs.
    [[nodiscard]] std::optional<int> waitForExit(int timeoutMs);

    // Sends a command and waits for its answer: the answer's JSON, or
    // {"error": …} when the client refuses, dies or stays silent.
    Json command(const QString &line, int timeoutMs = 15000);
    Json state() { return command(QStringLiteral("state")); }
    // Asks for the state until done holds it (true), or until timeoutMs ran
    // out (false, with the last state in *last when given).
    bool waitFor(const std::function<bool(const Json &)> &done, int timeoutMs, Json *last = nullptr);

    // Every message of a stream ("main", "home") the client delivered so far.
    [[nodiscard]] QStringList bus(const QString &stream) const { return _bus.value(stream); }
    // Everything the client printed so far.
    [[nodiscard]] QString console() const { return QString::fromUtf8(_console); }
    // The end of the client's console, for a failure message.
    [[nodiscard]] QString consoleTail(int lines = 60) const;
    [[nodiscard]] const QString &name() const { return _name; }

private:
    void readOutput();

    QString _name;
    QProcess _process;
    QByteArray _buffer;
    QByteArray _console;
    QMap<QString, Json> _answers;
    QMap<QString, QStringList> _bus;
    int _next = 0;
    bool _stopped = true;
    bool _group = false;
};

namespace e2e {

// The call window of a state report (the first, or the one of callId), or null.
const Json *window(const Json &state, int index = 0);
// The titles of a window's buttons, all rows joined.
QStringList buttons(const Json &window);
// Whether an account of the report is registered.
bool registered(const Json &state, const QString &exten);

} // namespace e2e
