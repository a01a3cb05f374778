// The programs under test: where the utility and the simulated gateway are, how the utility is
// started, and the texts and codes every test of it expects.
#pragma once

#include <string>
#include <vector>

#include "tests/process/files.h"
#include "tests/process/run.h"
#include "vendrel/version.h"

namespace harness {

// The first line of every run of the utility.
inline const std::string kBanner =
    VENDREL_NAME " " VENDREL_VERSION " - sets up CAN-Ethernet gateways\n";
// What a run that looks for a gateway prints next.
inline const std::string kDiscovery =
    "Try to switch CAN-Ethernet switchers to bootload mode... \nPlease reboot device\n";

// The utility and the simulator: built paths, or the VENDREL_BIN / VENDREL_SIM_BIN variables.
std::string UtilityPath();
std::string SimPath();

// The launcher of the utility (VENDREL_LAUNCHER: the wine loader, for a Windows build), or "".
std::string Launcher();

// True when `path` names a Windows program (it ends in ".exe", in any case).
bool IsWindowsProgram(const std::string& path);
// True when the utility is a Windows program, run under wine.
bool UtilityIsWindowsProgram();

// A command line's words, each in brackets, so that an empty word or one with blanks shows:
// {"-setcan", ""} -> "[-setcan][]". For failure messages and SCOPED_TRACE.
std::string Show(const std::vector<std::string>& words);

// Runs the utility with these words after its name.
Result RunVendrel(std::vector<std::string> words, const RunOptions& opts = {});

// The codes the utility prints for these socket errors: Winsock's for a Windows program,
// errno's otherwise.
struct SocketErrors {
    int addressInUse;
    int connectionRefused;
};
SocketErrors UtilitySocketErrors();

// An `xdg-open` that records its first argument, one line per call, instead of opening it, and
// ends with `exitCode` (not 0: as an opener that found no browser).
class FakeOpener {
  public:
    explicit FakeOpener(int exitCode = 0);
    // "PATH=<dir>:<old PATH>", for RunOptions::env.
    std::string PathEnv() const;
    std::vector<std::string> Urls() const;

  private:
    TempDir dir;
};

}  // namespace harness
