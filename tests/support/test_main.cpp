#include "base/process_reset.h"
#include "tests/support/core_test_main.h"
#include "tests/support/task_wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <utility>
#include <vector>

namespace testsupport {

void prepareEnvironment()
{
    static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/quorvel-test-XXXXXX"));
    const QString base = root.path();
    const QString runtime = base + QStringLiteral("/run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(base + QStringLiteral("/config"));
    QDir().mkpath(base + QStringLiteral("/data"));
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    qputenv("XDG_CONFIG_HOME", (base + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (base + QStringLiteral("/data")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

namespace detail {

std::string describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        int status = 0;
        char *name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        std::string text = std::string(status == 0 ? name : typeid(e).name()) + ": " + e.what();
        std::free(name);
        return text;
    } catch (...) {
        return "an exception of an unknown type";
    }
}

} // namespace detail

int runTests(QObject &tests, int argc, char *argv[])
{
    try {
        const int failed = QTest::qExec(&tests, argc, argv);
        // What the last test left paused or running ends before the process
        // does, as every earlier test's did at the next reset: a frame left
        // suspended at exit is never freed.
        processReset::settle(std::chrono::seconds(5));
        return failed;
    } catch (const WaitFailed &failed) {
        // The wait has reported itself in the test log already.
        std::fprintf(stderr, "FAIL: %s\n", failed.what());
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const std::string text = error == detail::lastRethrown.error
                                     ? detail::lastRethrown.what
                                     : "an exception left the test function: " + detail::describe(error);
        std::fprintf(stderr, "FAIL: %s\n", text.c_str());
    }
    std::fflush(stderr);
    return 1;
}

namespace detail {

// Filled by the suites' registrations before main runs: a function-local
// static, so that it exists whatever the order of the files' initialisers.
std::vector<std::pair<QString, SuiteMain>> &suites()
{
    static std::vector<std::pair<QString, SuiteMain>> all;
    return all;
}

QString &runningSuite()
{
    static QString name;
    return name;
}

} // namespace detail

bool registerSuite(const char *sourceFile, SuiteMain run)
{
    detail::suites().emplace_back(QFileInfo(QString::fromUtf8(sourceFile)).completeBaseName(), run);
    return true;
}

QString suiteName()
{
    return detail::runningSuite();
}

int runSuite(int argc, char *argv[])
{
    const auto &suites = detail::suites();
    const QString asked = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto found = std::find_if(suites.begin(), suites.end(), [&](const auto &s) { return s.first == asked; });
    if (found == suites.end()) {
        std::fprintf(stderr, "Name the suite to run first; this program has:\n");
        for (const auto &s : suites)
            std::fprintf(stderr, "  %s\n", qPrintable(s.first));
        return 2;
    }
    detail::runningSuite() = found->first;
    // QtTest sees the program's name and the arguments after the suite's.
    std::vector<char *> rest{argv[0]};
    rest.insert(rest.end(), argv + 2, argv + argc);
    rest.push_back(nullptr);
    prepareEnvironment();
    return found->second(argc - 1, rest.data());
}

} // namespace testsupport
