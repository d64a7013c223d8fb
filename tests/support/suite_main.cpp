#include "tests/support/core_test_main.h"

// The main of every test program: runs the suite named by the first argument.
// A program that defines its own main does not pull this file in.
int main(int argc, char *argv[])
{
    return testsupport::runSuite(argc, argv);
}
