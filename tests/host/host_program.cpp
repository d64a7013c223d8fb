/*
 * Lays out a throwaway copy of the program in a temporary folder and runs it as a child with an
 * environment of its own. The constructor copies the files, fills the environment and sets _ready
 * last, so an early return leaves the object not ready. Both start methods read env and
 * workingFolder at the moment of the call, so tests change them before that. The waits keep the
 * event loop turning, collect standard error and poll the record file.
 */
#include "tests/host/host_program.h"

#include "tests/support/private_bus.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace hosttest {

namespace {

const QString recordName = QStringLiteral("record.txt");

bool copyExecutable(const QString &from, const QString &to)
{
    // QFile::copy() does not overwrite, so an existing target has to go first.
    QFile::remove(to);
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

QString HostProgram::fakeLibraryPath()
{
    return QStringLiteral(QUORVEL_FAKE_APP_LIBRARY);
}

HostProgram::HostProgram(Library library) : _dir(QDir::tempPath() + QStringLiteral("/quorvel-host-XXXXXX"))
{
    if (!_dir.isValid())
        return;
    const QString binaries = qEnvironmentVariable("QUORVEL_BINARY_DIR") + QStringLiteral("/bin");
    if (!copyExecutable(binaries + QStringLiteral("/quorvel"), programPath()))
        return;
    if (library != Library::none) {
        QDir(_dir.path()).mkpath(QStringLiteral("data"));
        const QString from = library == Library::fake ? fakeLibraryPath() : binaries + QStringLiteral("/data/app.so");
        if (!QFile::copy(from, _dir.filePath(QStringLiteral("data/app.so"))))
            return;
        // The real app opens its media module beside itself when calls need it.
        if (library == Library::real &&
            !QFile::copy(binaries + QStringLiteral("/data/media.so"), _dir.filePath(QStringLiteral("data/media.so"))))
            return;
    }
    env = testsupport::PrivateBus::environmentWithoutBus(_dir.filePath(QStringLiteral("private")));
    for (const char *name : {"home", "config", "data", "run"})
        QDir(_dir.filePath(QStringLiteral("private"))).mkpath(QString::fromLatin1(name));
    // mkpath() leaves the mode to the umask, so the folder is narrowed to its owner afterwards.
    QFile::setPermissions(_dir.filePath(QStringLiteral("private/run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // No session bus: one that nobody serves, so that none is launched for the display either.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + _dir.filePath(QStringLiteral("private/no-bus")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A test that assigns a whole new env loses this entry and must insert it again if it wants to
    // read records().
    env.insert(QStringLiteral("QUORVEL_FAKE_APP_RECORD"), _dir.filePath(recordName));
    workingFolder = _dir.path();
    _ready = true;
}

HostProgram::~HostProgram()
{
    // Runs before the members are destroyed, so the child is stopped while its temporary folder
    // still exists.
    testsupport::stopProcess(_process);
}

QString HostProgram::programPath() const
{
    return _dir.filePath(QStringLiteral("quorvel"));
}

void HostProgram::start(const QStringList &arguments)
{
    testsupport::endWithParent(_process);
    _process.setProcessEnvironment(env);
    _process.setWorkingDirectory(workingFolder);
    _process.setProcessChannelMode(QProcess::SeparateChannels);
    _process.setStandardOutputFile(_dir.filePath(QStringLiteral("stdout.txt")));
    _process.start(programPath(), arguments);
}

void HostProgram::startWithInvalidLastArgument(const QStringList &arguments)
{
    // The first word after the script becomes $0, here the program, and "$@" passes the rest on
    // unsplit, so "a b" stays one argument. Octal 377 is the byte 0xFF. Because of exec the
    // program takes the shell's place, and _process reports the program's own exit code.
    QStringList shellArguments = {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" \"$(printf '\\377')\""),
                                  programPath()};
    shellArguments += arguments;
    testsupport::endWithParent(_process);
    _process.setProcessEnvironment(env);
    _process.setWorkingDirectory(workingFolder);
    _process.setStandardOutputFile(_dir.filePath(QStringLiteral("stdout.txt")));
    _process.start(QStringLiteral("/bin/sh"), shellArguments);
}

bool HostProgram::waitForExit(std::chrono::milliseconds timeout)
{
    const bool ended = QTest::qWaitFor(
        [&] {
            _stderr += _process.readAllStandardError();
            return _process.state() == QProcess::NotRunning;
        },
        static_cast<int>(timeout.count()));
    // Catches what arrived after the last poll, also when the wait timed out.
    _stderr += _process.readAllStandardError();
    return ended;
}

bool HostProgram::waitForRecord(const QByteArray &prefix, std::chrono::milliseconds timeout)
{
    return QTest::qWaitFor(
        [&] {
            _stderr += _process.readAllStandardError();
            for (const QByteArray &line : records()) {
                if (line.startsWith(prefix))
                    return true;
            }
            return false;
        },
        static_cast<int>(timeout.count()));
}

QByteArrayList HostProgram::records() const
{
    QFile file(_dir.filePath(recordName));
    // No file means that nothing was recorded, which is a valid result when no library was loaded.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList lines = file.readAll().split('\n');
    // Each record ends in a newline, so "a\nb\n" splits into "a", "b" and an empty piece, which is
    // dropped.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

int HostProgram::exitCode() const
{
    return _process.exitCode();
}

QByteArray HostProgram::standardError()
{
    _stderr += _process.readAllStandardError();
    return _stderr;
}

QByteArray entryRecord(const QByteArrayList &arguments, const QByteArray &windowState)
{
    // The single argument "a b" in the default window state gives "entry 1 hidden quorvel
    // [612062]"; an empty argument gives "[]".
    QByteArray line = "entry " + QByteArray::number(arguments.size()) + " " + windowState;
    for (const QByteArray &argument : arguments)
        line += " [" + argument.toHex() + "]";
    return line;
}

} // namespace hosttest
