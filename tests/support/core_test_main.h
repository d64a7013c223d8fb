#pragma once

#include <QCoreApplication>
#include <QTest>

namespace testsupport {

// Points XDG_RUNTIME_DIR, the config and data folders at fresh private
// folders of this run, so that tests never share or leave state.
void prepareEnvironment();

// QTest::qExec that reports an escaped exception as a failed run (task_wait.h).
int runTests(QObject &tests, int argc, char *argv[]);

} // namespace testsupport

// QTEST_MAIN with a private environment and a QCoreApplication, for suites
// of libraries that must not link widgets (quorvel_add_test(... CORE ...)).
#define QUORVEL_CORE_TEST_MAIN(TestObject)                                                                             \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        testsupport::prepareEnvironment();                                                                             \
        QCoreApplication app(argc, argv);                                                                              \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return testsupport::runTests(tc, argc, argv);                                                                  \
    }
