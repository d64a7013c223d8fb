#pragma once

#include <QCoreApplication>
#include <QTest>

namespace testsupport {

// Points XDG_RUNTIME_DIR, the config and data folders at fresh private
// folders of this run, so that tests never share or leave state.
void prepareEnvironment();

// QTest::qExec that reports an escaped exception as a failed run (task_wait.h).
int runTests(QObject &tests, int argc, char *argv[]);

// The suites of one test program. Each folder's suites are built into one
// program (a few per folder, to spare the links of a hundred programs), and
// ctest runs a suite by naming it first: `lists_app_tests tst_lists_search
// [QtTest arguments]`. A suite is named after its source file.
using SuiteMain = int (*)(int argc, char *argv[]);
bool registerSuite(const char *sourceFile, SuiteMain run);
// The suite this process runs (its name as ctest gives it).
QString suiteName();
// Runs the suite named by argv[1] with the arguments after it.
int runSuite(int argc, char *argv[]);

} // namespace testsupport

// Registers a suite whose main is `RunFunction` (argc and argv without the
// suite's name), for suites that choose their application object themselves.
#define QUORVEL_TEST_SUITE(RunFunction)                                                                                \
    QUORVEL_TEST_SUITE_NAMED(RunFunction, QUORVEL_TEST_CONCAT(quorvelSuite, __COUNTER__))
#define QUORVEL_TEST_CONCAT(a, b) QUORVEL_TEST_CONCAT_(a, b)
#define QUORVEL_TEST_CONCAT_(a, b) a##b
// A file-local name of its own: a program's files may be compiled together.
#define QUORVEL_TEST_SUITE_NAMED(RunFunction, name)                                                                    \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool name = testsupport::registerSuite(__FILE__, RunFunction);                              \
    }

// QTEST_MAIN with a private environment and a QCoreApplication, for suites
// of libraries that must not link widgets (quorvel_add_test(... CORE ...)).
#define QUORVEL_CORE_TEST_MAIN(TestObject)                                                                             \
    QUORVEL_TEST_SUITE([](int argc, char *argv[]) {                                                                    \
        QCoreApplication app(argc, argv);                                                                              \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return testsupport::runTests(tc, argc, argv);                                                                  \
    })
