// ctest labels of process tests, declared beside the test they belong to, so that a lane picks
// or leaves out tests by what they do and a rename cannot silently change its choice. Each
// test binary prints its labels when given --harness-labels; the discovery gives them to ctest.
//
//   links    adds links and routes to its namespace, or a neighbour namespace joined to it (the
//            wine lane, where every test shares one namespace, runs these last, one at a time)
//   own-wineserver  under wine, runs with a wineserver of its own: it adds hundreds of links
//            (wine keeps every adapter it has seen, and each later listing then takes a second
//            or more), or it tells links apart by the OS's numbers for them, which wine's tables
//            give links made anew as they gave the old ones
//   posix    signals, descriptors and terminal modes of a POSIX program (not under wine)
//   console  the exact bytes a program writes to a terminal (wine's console repaints its own)
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace harness {

// Registers `label` for the test named `name`: "Suite.Case", or "Suite" for every case of a
// suite (a parameterised suite without its instantiation's prefix). True, for a static.
bool AddLabel(const char* name, const char* label);

// Whether the test now running carries `label`, itself or through its suite.
bool CurrentTestHas(const std::string& label);

// One line "name label" a label, for the discovery.
void PrintLabels(std::FILE* out);

}  // namespace harness

#define HARNESS_LABEL_NAME_(line) harness_label_##line
#define HARNESS_LABEL_AT_(line, name, label) \
    [[maybe_unused]] static const bool HARNESS_LABEL_NAME_(line) = ::harness::AddLabel(name, label)

// HARNESS_TEST_LABEL(Suite, Case, "links"), after the test: the test must exist under that
// name, or the build stops.
#define HARNESS_TEST_LABEL(suite, test, label)                                               \
    static_assert(sizeof(GTEST_TEST_CLASS_NAME_(suite, test)) > 0, "no such test to label"); \
    HARNESS_LABEL_AT_(__LINE__, #suite "." #test, label)

// HARNESS_SUITE_LABEL(Fixture, "posix"), after the fixture: every case of the suite.
#define HARNESS_SUITE_LABEL(suite, label)                              \
    static_assert(sizeof(suite) > 0, "no such test fixture to label"); \
    HARNESS_LABEL_AT_(__LINE__, #suite, label)
