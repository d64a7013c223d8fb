/*
 * Runs a node program as a child process that drives the browser, and talks to it in JSON, one
 * object per line over its standard input and output. Requests go out with an id; readLines()
 * sorts what comes back into readiness, page events and replies. The waiting methods watch that
 * shared state through QTest::qWaitFor, which keeps the event loop running so that readLines()
 * gets called at all. start() must succeed before open() or call() can do anything. Events gather
 * for the life of the object, so counts keep growing from one call to the next.
 */
#include "tests/interop/browser_peer.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace interop {

namespace {

// Chromium's processes get the driver's process group, so that stop() ends
// all of them, and the driver dies with the test.
void ownGroupAndDieWithParent()
{
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// The driver and its page, in the source tree.
QString browserFolder()
{
    return QStringLiteral(QUORVEL_INTEROP_BROWSER_DIR);
}

} // namespace

BrowserPeer::BrowserPeer()
{
    // The modifier runs in the child between fork and exec, so it may only make async-signal-safe
    // system calls.
    _process.setChildProcessModifier(ownGroupAndDieWithParent);
    connect(&_process, &QProcess::readyReadStandardOutput, this, &BrowserPeer::readLines);
    connect(&_process, &QProcess::readyReadStandardError, this, [this] { _log += _process.readAllStandardError(); });
}

BrowserPeer::~BrowserPeer()
{
    // The processes must be gone before the members are destroyed: the QProcess destructor would
    // kill node alone, and _dir deletes the folder they work in.
    stop();
}

QString BrowserPeer::engine()
{
    return qEnvironmentVariable("QUORVEL_BROWSER") == QLatin1String("firefox") ? QStringLiteral("firefox")
                                                                               : QStringLiteral("chromium");
}

QString BrowserPeer::executable()
{
    const bool firefox = engine() == QLatin1String("firefox");
    const QString set = qEnvironmentVariable(firefox ? "QUORVEL_FIREFOX" : "QUORVEL_CHROMIUM");
    // A path set by hand is final: if it is not executable the result is empty, with no fallback
    // to PATH.
    if (!set.isEmpty())
        return QFileInfo(set).isExecutable() ? set : QString();
    return QStandardPaths::findExecutable(firefox ? QStringLiteral("firefox-esr") : QStringLiteral("chromium"));
}

QString BrowserPeer::modules()
{
    QString dir = qEnvironmentVariable("QUORVEL_BROWSER_MODULES");
    if (dir.isEmpty())
        dir = QStringLiteral("/usr/local/share/quorvel/interop-browser/node_modules");
    // Both packages must be there, so a half-finished install counts as missing and start()
    // refuses before it launches node.
    return QFileInfo::exists(dir + QStringLiteral("/puppeteer-core/package.json")) &&
                   QFileInfo::exists(dir + QStringLiteral("/jssip/package.json"))
               ? dir
               : QString();
}

bool BrowserPeer::start(const QString &trustedCert, std::chrono::milliseconds bound)
{
    const QString browser = executable();
    const QString nodeModules = modules();
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (browser.isEmpty() || nodeModules.isEmpty() || node.isEmpty()) {
        _error = QStringLiteral("the browser peer needs %1, node and the packages of tests/interop/browser "
                                "(scripts/setup.sh installs them)")
                     .arg(engine());
        return false;
    }
    if (!_dir.isValid()) {
        _error = QStringLiteral("no temporary folder");
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets the driver load packages that lie outside its own folder; the rest of the environment
    // passes through unchanged.
    env.insert(QStringLiteral("NODE_PATH"), nodeModules);
    _process.setProcessEnvironment(env);
    _process.start(node, {browserFolder() + QStringLiteral("/driver.cjs"), QStringLiteral("--browser"), engine(),
                          QStringLiteral("--executable"), browser, QStringLiteral("--trust"), trustedCert,
                          QStringLiteral("--work"), _dir.path()});
    if (!_process.waitForStarted(10000)) {
        _error = QStringLiteral("node did not start: ") + _process.errorString();
        return false;
    }
    // Also ends when the driver exits, so a crash at start is reported at once instead of after
    // the whole bound. With _ready still false, a true result means the driver ended and a false
    // one that time ran out.
    const bool up = QTest::qWaitFor([this] { return _ready || _process.state() == QProcess::NotRunning; },
                                    static_cast<int>(bound.count()));
    if (!_ready) {
        _error = (up ? QStringLiteral("the browser driver ended at start:\n")
                     : QStringLiteral("the browser did not come up in time:\n")) +
                 log().right(3000);
        return false;
    }
    return true;
}

void BrowserPeer::stop()
{
    if (_process.state() == QProcess::NotRunning)
        return;
    // Read now, because processId() is 0 once the process has finished. The child made itself
    // group leader, so this pid is also the group's id, and its negative addresses the whole
    // group. The checks for group > 0 matter: kill() with 0 would signal the test's own group.
    const qint64 group = _process.processId();
    _process.write("{\"op\":\"quit\"}\n");
    _process.closeWriteChannel();
    if (!_process.waitForFinished(10000)) {
        if (group > 0)
            ::kill(static_cast<pid_t>(-group), SIGKILL);
        _process.waitForFinished(5000);
    }
    // Chromium's helpers that outlived the browser process go too.
    if (group > 0)
        ::kill(static_cast<pid_t>(-group), SIGKILL);
}

void BrowserPeer::readLines()
{
    // Output comes in arbitrary pieces. A tail without a newline stays in _buffer until the rest
    // arrives: after {"id":1}, a newline and {"id" one message is handled and {"id" is kept.
    _buffer += _process.readAllStandardOutput();
    for (qsizetype end = _buffer.indexOf('\n'); end >= 0; end = _buffer.indexOf('\n')) {
        const QByteArray line = _buffer.left(end);
        _buffer.remove(0, end + 1);
        // A line that is not a JSON object gives an empty one, matches no key below and ends up in
        // the log.
        const QJsonObject message = QJsonDocument::fromJson(line).object();
        if (message.contains(QStringLiteral("ready"))) {
            _ready = true;
            _version = message.value(QStringLiteral("version")).toString();
            _toneHz = message.value(QStringLiteral("toneHz")).toDouble();
        } else if (message.contains(QStringLiteral("event"))) {
            _events.append(
                {message.value(QStringLiteral("page")).toString(), message.value(QStringLiteral("event")).toObject()});
        } else if (message.contains(QStringLiteral("id"))) {
            _replies.insert(message.value(QStringLiteral("id")).toInt(), message);
        } else {
            _log += "unread from the driver: " + line + '\n';
        }
    }
}

BrowserReply BrowserPeer::request(QJsonObject message, std::chrono::milliseconds bound, const QString &what)
{
    BrowserReply reply;
    if (!_ready || _process.state() != QProcess::Running) {
        reply.error = QStringLiteral("%1: the browser is not running").arg(what);
        return reply;
    }
    // Ids are not reused, so a late answer to a request that timed out cannot be taken for the
    // answer to a later one.
    const int id = _nextId++;
    message.insert(QStringLiteral("id"), id);
    _process.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    // The wait also ends when the process dies, hence the second look for the reply.
    if (!QTest::qWaitFor([&] { return _replies.contains(id) || _process.state() != QProcess::Running; },
                         static_cast<int>(bound.count())) ||
        !_replies.contains(id)) {
        reply.error = QStringLiteral("%1: no answer from the browser within %2 ms").arg(what).arg(bound.count());
        return reply;
    }
    const QJsonObject answer = _replies.take(id);
    reply.ok = answer.value(QStringLiteral("ok")).toBool();
    reply.value = answer.value(QStringLiteral("value"));
    // Filled on success too, as "open a: " for example, so callers must test ok and not whether
    // the error is empty.
    reply.error = what + QStringLiteral(": ") + answer.value(QStringLiteral("error")).toString();
    return reply;
}

BrowserReply BrowserPeer::open(const QString &page, std::chrono::milliseconds bound)
{
    return request({{QStringLiteral("op"), QStringLiteral("open")}, {QStringLiteral("page"), page}}, bound,
                   QStringLiteral("open %1").arg(page));
}

BrowserReply BrowserPeer::call(const QString &page, const QString &fn, const QJsonArray &args,
                               std::chrono::milliseconds bound)
{
    return request({{QStringLiteral("op"), QStringLiteral("call")},
                    {QStringLiteral("page"), page},
                    {QStringLiteral("fn"), fn},
                    {QStringLiteral("args"), args}},
                   bound, QStringLiteral("%1.%2").arg(page, fn));
}

QList<BrowserEvent> BrowserPeer::events(const QString &page) const
{
    QList<BrowserEvent> out;
    for (const BrowserEvent &e : _events)
        if (e.page == page)
            out.append(e);
    return out;
}

// A confirmed event of call 0 followed by its end with cause "Busy" reads "a: confirmed@0,
// ended@0(Busy)"; an event without a call number gets no "@".
QString BrowserPeer::summary(const QString &page) const
{
    QStringList parts;
    for (const BrowserEvent &e : events(page)) {
        QString part = e.type();
        if (e.call() >= 0)
            part += QLatin1Char('@') + QString::number(e.call());
        const QString cause = e.data.value(QStringLiteral("cause")).toString();
        if (!cause.isEmpty())
            part += QStringLiteral("(%1)").arg(cause);
        parts << part;
    }
    return page + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

// A negative call matches any event of the type, also one that carries no call number.
int BrowserPeer::count(const QString &page, const QString &type, int call) const
{
    int n = 0;
    for (const BrowserEvent &e : _events)
        if (e.page == page && e.type() == type && (call < 0 || e.call() == call))
            ++n;
    return n;
}

// Events from before the wait count as well, so it may return at once. To wait for a new one, take
// count() first and pass that plus one: with 2 seen, times is 3.
bool BrowserPeer::waitFor(const QString &page, const QString &type, int call, int times,
                          std::chrono::milliseconds bound)
{
    return QTest::qWaitFor([&] { return count(page, type, call) >= times; }, static_cast<int>(bound.count()));
}

QJsonObject BrowserPeer::last(const QString &page, const QString &type, int call) const
{
    // Events are appended as they arrive, so the search from the back finds the newest match
    // first.
    for (auto it = _events.crbegin(); it != _events.crend(); ++it)
        if (it->page == page && it->type() == type && (call < 0 || it->call() == call))
            return it->data;
    return {};
}

} // namespace interop
