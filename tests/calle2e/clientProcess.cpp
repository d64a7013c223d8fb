/*
 * Runs a client as a child process and turns its line protocol into calls a test can make.
 * command() writes a numbered line to standard input and runs the event loop, while readOutput()
 * sorts standard output into answers by number, bus messages by stream, and console text. Since
 * signals drive the reading, waits have to keep events flowing. stop(), which the destructor also
 * calls, ends the child and gathers the rest of its console.
 */
#include "tests/calle2e/clientProcess.h"

#include "tests/support/private_bus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

ClientProcess::ClientProcess(QString name, QObject *parent) : QObject(parent), _name(std::move(name))
{
    connect(&_process, &QProcess::readyReadStandardOutput, this, &ClientProcess::readOutput);
    connect(&_process, &QProcess::readyReadStandardError, this,
            [this] { _console.append(_process.readAllStandardError()); });
}

ClientProcess::~ClientProcess()
{
    stop();
}

bool ClientProcess::start(const QProcessEnvironment &env)
{
    // Cleared before the launch, so stop() does its work even after a failed start; on an object
    // never started it returns at once.
    _stopped = false;
    testsupport::endWithParent(_process);
    _process.setProcessEnvironment(env);
    _process.setProcessChannelMode(QProcess::SeparateChannels);
    _process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/calle2e_client"), {});
    return _process.waitForStarted(10000);
}

bool ClientProcess::startGroup(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    _stopped = false;
    _group = true;
    // Runs in the child before the program does. setsid() makes the child's pid its group id too,
    // which lets stop() signal the group as -pid. The parent-death signal reaches the leader only.
    _process.setChildProcessModifier([] {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    _process.setProcessEnvironment(env);
    _process.setProcessChannelMode(QProcess::SeparateChannels);
    _process.start(program, arguments);
    return _process.waitForStarted(10000);
}

void ClientProcess::stop()
{
    if (_stopped)
        return;
    _stopped = true;
    // Taken before the wait, because QProcess reports 0 once the process has ended.
    const pid_t group = _group ? static_cast<pid_t>(_process.processId()) : 0;
    if (_process.state() != QProcess::NotRunning) {
        _process.write(QByteArray::number(++_next) + " quit\n");
        if (!_process.waitForFinished(group ? 15000 : 5000))
            testsupport::stopProcess(_process);
    }
    // Signal 0 only probes: the wait ends once the group can no longer be signalled, or after 5 s,
    // and SIGKILL follows.
    if (group > 0) {
        // Whatever of the group is left (the leader's children that outlived it).
        ::kill(-group, SIGTERM);
        (void)QTest::qWaitFor([group] { return ::kill(-group, 0) != 0; }, 5000);
        ::kill(-group, SIGKILL);
    }
    _console.append(_process.readAllStandardError());
    // For a look at a whole run: QUORVEL_E2E_CONSOLE_DIR=folder keeps each client's console there.
    const QString folder = qEnvironmentVariable("QUORVEL_E2E_CONSOLE_DIR");
    if (!folder.isEmpty()) {
        QFile file(folder + QLatin1Char('/') + _name + QStringLiteral(".log"));
        if (file.open(QIODevice::WriteOnly))
            file.write(_console);
    }
}

std::optional<int> ClientProcess::waitForExit(int timeoutMs)
{
    if (!QTest::qWaitFor([this] { return _process.state() == QProcess::NotRunning; }, timeoutMs))
        return std::nullopt;
    // A crash or kill gives -1, distinct from nullopt, which means still running.
    if (_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return _process.exitCode();
}

void ClientProcess::readOutput()
{
    _buffer.append(_process.readAllStandardOutput());
    qsizetype end;
    // A read may hold several lines or part of one; the unfinished tail stays buffered. Cutting
    // before decoding keeps UTF-8 characters whole.
    while ((end = _buffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(_buffer.left(end));
        _buffer.remove(0, end + 1);
        if (!line.startsWith(QLatin1String("@e2e "))) {
            // What a program around the client prints (scripts/run.sh) is console too.
            _console.append(line.toUtf8() + '\n');
            continue;
        }
        const QString rest = line.mid(5);
        if (rest.startsWith(QLatin1String("bus "))) {
            // For "bus main hello there" blank is 8: the stream is "main", the text "hello there".
            const qsizetype blank = rest.indexOf(QLatin1Char(' '), 4);
            if (blank > 0)
                _bus[rest.mid(4, blank - 4)] << rest.mid(blank + 1);
            continue;
        }
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        if (blank > 0) {
            // Unreadable JSON is stored as an error, so command() returns without waiting out its
            // timeout.
            const Json answer = parseJsonOrDiscarded(rest.mid(blank + 1).toUtf8());
            _answers.insert(rest.left(blank), answer.is_discarded() ? Json{{"error", "unreadable answer"}} : answer);
        }
    }
}

Json ClientProcess::command(const QString &line, int timeoutMs)
{
    if (_process.state() != QProcess::Running)
        return Json{{"error", "the client is not running"}};
    // Numbers are not reused, so a late answer to a timed-out command can't pass for a newer one.
    const QString id = QString::number(++_next);
    _process.write((id + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8());
    (void)QTest::qWaitFor([&] { return _answers.contains(id) || _process.state() != QProcess::Running; }, timeoutMs);
    // Checked before the process state, as a client may answer and then exit.
    if (_answers.contains(id))
        return _answers.take(id);
    if (_process.state() != QProcess::Running)
        return Json{{"error", "the client ended"}};
    return Json{{"error", ss(QStringLiteral("no answer to ") + line)}};
}

bool ClientProcess::waitFor(const std::function<bool(const Json &)> &done, int timeoutMs, Json *last)
{
    const QDeadlineTimer deadline(timeoutMs);
    Json s;
    for (;;) {
        // One poll may take command()'s whole default timeout, so the wait can overrun timeoutMs;
        // done gets a look even when timeoutMs is 0.
        s = state();
        if (!s.contains("error") && done(s))
            break;
        if (deadline.hasExpired() || !isRunning()) {
            if (last)
                *last = s;
            return false;
        }
        QTest::qWait(100);
    }
    if (last)
        *last = s;
    return true;
}

QString ClientProcess::consoleTail(int lines) const
{
    // With 100 pieces and lines = 60 the tail starts at 40; a final newline adds an empty piece
    // that counts.
    const QStringList all = QString::fromUtf8(_console).split(QLatin1Char('\n'));
    return _name + QStringLiteral(" console:\n") +
           all.mid(std::max<qsizetype>(0, all.size() - lines)).join(QLatin1Char('\n'));
}

namespace e2e {

const Json *window(const Json &state, int index)
{
    const auto it = state.find("windows");
    if (it == state.end() || !it->is_array() || index < 0 || std::size_t(index) >= it->size())
        return nullptr;
    // Points into state, so the report must outlive its use.
    return &(*it)[std::size_t(index)];
}

QStringList buttons(const Json &window)
{
    QStringList out;
    for (const Json &row : window.value("rows", Json::array()))
        for (const Json &t : row)
            out << qs(t.get<std::string>());
    return out;
}

bool registered(const Json &state, const QString &exten)
{
    // One registered entry is enough; missing keys count as empty and unregistered.
    for (const Json &a : state.value("accounts", Json::array()))
        if (qs(a.value("exten", std::string())) == exten && a.value("registered", false))
            return true;
    return false;
}

} // namespace e2e
