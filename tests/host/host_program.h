#pragma once

#include <QByteArrayList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>

namespace hosttest {

// The built program copied into a folder of its own, with an app library of
// the test's choice in data/ beside it, run as a child with a private
// environment. The fake library records what it got in a file read back by
// records().
class HostProgram final {
public:
    enum class Library { fake, real, none };

    explicit HostProgram(Library library = Library::fake);
    ~HostProgram();
    HostProgram(const HostProgram &) = delete;
    HostProgram &operator=(const HostProgram &) = delete;

    [[nodiscard]] bool ready() const { return _ready; }
    [[nodiscard]] QString folder() const { return _dir.path(); }
    [[nodiscard]] QString programPath() const;

    // The environment the program gets; change it before start().
    QProcessEnvironment env;
    // The working folder of the program; its own folder unless changed.
    QString workingFolder;

    void start(const QStringList &arguments = {});
    // Starts it with the arguments and then one that is the single byte 0xFF,
    // which no QString can carry (a shell passes it on).
    void startWithInvalidLastArgument(const QStringList &arguments);
    // Runs the program to its end (bounded); false when it did not end in time.
    [[nodiscard]] bool waitForExit(std::chrono::milliseconds timeout);
    // Waits until the fake library has recorded a line that starts with the prefix.
    [[nodiscard]] bool waitForRecord(const QByteArray &prefix, std::chrono::milliseconds timeout);

    [[nodiscard]] QByteArrayList records() const;
    [[nodiscard]] int exitCode() const;
    [[nodiscard]] bool crashed() const { return _process.exitStatus() == QProcess::CrashExit; }
    [[nodiscard]] QByteArray standardError();
    QProcess &process() { return _process; }

    // The path of the fake library as built.
    [[nodiscard]] static QString fakeLibraryPath();

private:
    QTemporaryDir _dir;
    QProcess _process;
    QByteArray _stderr;
    bool _ready = false;
};

// The byte arguments as the fake records its entry: "entry N STATE [hex]...".
QByteArray entryRecord(const QByteArrayList &arguments, const QByteArray &windowState = "hidden quorvel");

} // namespace hosttest
