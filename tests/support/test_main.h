#pragma once

#include <QApplication>
#include <QTest>

namespace testsupport {

// Points XDG_RUNTIME_DIR, the config and data folders at fresh private
// folders of this run, so that tests never share or leave state.
void prepareEnvironment();

} // namespace testsupport

// QTEST_MAIN with a private environment; GUI tests get a QApplication.
#define QUORVEL_TEST_MAIN(TestObject)                                                                                  \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        testsupport::prepareEnvironment();                                                                            \
        QApplication app(argc, argv);                                                                                  \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
