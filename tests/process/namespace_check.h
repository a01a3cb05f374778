// The checks that keep the process-level tests off the real network: a private network namespace
// holding only `lo`, and, for a Windows build under wine, a wineserver in that same namespace.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace harness {

// True inside a network namespace of our own: only `lo` exists and, where /proc tells, it is
// not the namespace of PID 1. Otherwise false, with the reason in *why.
bool InPrivateNamespace(std::string* why);

// Wine makes a client's sockets in its wineserver, so a Windows program sends from the network
// namespace of the wineserver that serves its WINEPREFIX. True when such a wineserver runs and
// every one of them runs in this process's namespace; otherwise false, with the reason in *why.
bool WineServerIsInThisNamespace(std::string* why);

// The base of every test that sends anything: it fails at once outside a private namespace
// (and, for a Windows build, without a wineserver in it).
class NamespaceTest : public ::testing::Test {
  protected:
    void SetUp() override;
};

}  // namespace harness
