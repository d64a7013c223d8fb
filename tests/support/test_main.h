#pragma once

#include "tests/support/core_test_main.h"

#include <QApplication>
#include <QTest>

// QTEST_MAIN with a private environment; GUI tests get a QApplication.
#define QUORVEL_TEST_MAIN(TestObject)                                                                                  \
    QUORVEL_TEST_SUITE([](int argc, char *argv[]) {                                                                    \
        QApplication app(argc, argv);                                                                                  \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return testsupport::runTests(tc, argc, argv);                                                                  \
    })
