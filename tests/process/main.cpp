// The main of every process-test binary: GoogleTest's, and --harness-labels, which prints the
// labels of its tests for the discovery and runs none.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "tests/process/labels.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--harness-labels") == 0) {
        harness::PrintLabels(stdout);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
