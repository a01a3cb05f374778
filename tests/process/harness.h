// Process-level test harness: runs the utility and the simulated gateway as real processes and
// reads what they leave behind. POSIX only. Every test that sends anything derives from
// NamespaceTest, which fails at once outside a private network namespace holding only `lo`
// (and, for a Windows build under wine, without a wineserver in that namespace).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace harness {

struct Result {
    int exitCode = -1;      // as the shell sees it: exit(-1) shows as 255; -1 when none
    int termSignal = 0;     // the signal that ended the process, or 0
    bool timedOut = false;  // the process outlived its timeout and was killed
    std::string out, err;
    double seconds = 0;
    double cpuSeconds = 0;  // user and system time of a process that ended by itself
};

struct RunOptions {
    std::vector<std::string> env;  // "NAME=VALUE", added to or overriding the environment
    int timeoutMs = 15000;         // then the process (and its group) is killed
    std::string stdinText;         // written to its standard input, which is then closed
    bool stdinNull = false;        // standard input is /dev/null: a character device, no terminal
    bool stderrTerminal = false;   // standard error is a pseudo-terminal (read into `err`)
};

// Runs argv[0] (looked up on PATH when it has no slash) with its arguments, collects its output
// and waits for it to end. When argv[0] is the utility and VENDREL_LAUNCHER names a launcher
// (the wine loader, for a Windows build), the launcher starts it. A Windows program's "\r\n"
// line ends come back as "\n".
Result Run(const std::vector<std::string>& argv, const RunOptions& opts = {});

// The utility and the simulator: built paths, or the VENDREL_BIN / VENDREL_SIM_BIN variables.
std::string UtilityPath();
std::string SimPath();

// True when the utility is a Windows program (its path ends in ".exe"), run under wine.
bool UtilityIsWindowsProgram();

// The codes the utility prints for these socket errors: Winsock's for a Windows program,
// errno's otherwise.
struct SocketErrors {
    int addressInUse;
    int connectionRefused;
};
SocketErrors UtilitySocketErrors();

// Wine makes a client's sockets in its wineserver, so a Windows program sends from the network
// namespace of the wineserver that serves its WINEPREFIX. True when such a wineserver runs and
// every one of them runs in this process's namespace; otherwise false, with the reason in *why.
bool WineServerIsInThisNamespace(std::string* why);

// True inside a network namespace of our own: only `lo` exists and, where /proc tells, it is
// not the namespace of PID 1. Otherwise false, with the reason in *why.
bool InPrivateNamespace(std::string* why);

class NamespaceTest : public ::testing::Test {
  protected:
    void SetUp() override;
};

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path; }
    std::string File(const std::string& name) const { return path + "/" + name; }

  private:
    std::string path;
};

// Reads a whole file; empty when it does not exist.
std::string ReadFile(const std::string& path);

// An `xdg-open` that records its first argument, one line per call, instead of opening it.
class FakeOpener {
  public:
    FakeOpener();
    // "PATH=<dir>:<old PATH>", for RunOptions::env.
    std::string PathEnv() const;
    std::vector<std::string> Urls() const;

  private:
    TempDir dir;
};

struct LogEntry {
    double tMs = 0;
    std::string kind, from, to, outcome;
    std::vector<std::uint8_t> bytes;  // "bytes", or the "payload" of a frame
    std::string raw;                  // the whole line
};

// The value of a top-level field of a JSON object, as text: a string without its quotes and
// escapes, anything else (numbers, true, null, objects) as written. Empty when absent.
std::string JsonField(const std::string& json, const std::string& name);

// A running vendrel-sim with --log, --state, --ready-file and --capture in its own TempDir.
// The constructor waits (bounded) for the ready file; a sim that does not come up fails the test.
class Sim {
  public:
    // `launcher` goes before the sim's own command, e.g. to start it in another namespace.
    explicit Sim(const std::vector<std::string>& args = {},
                 const std::vector<std::string>& env = {},
                 const std::vector<std::string>& launcher = {});
    ~Sim();
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;

    bool Ready() const { return ready; }
    // Ends the sim (SIGTERM, then SIGKILL after a bound) and reaps it; returns its exit code,
    // or -1 when it did not end by itself. Repeated calls return the first result. What reached
    // the sim's sockets before the call is in its log once Stop returns 0; the sim records
    // asynchronously while it runs, so a running sim is read with WaitFor.
    int Stop();

    std::vector<LogEntry> Log() const;
    std::vector<LogEntry> Log(const std::string& kind) const;
    std::vector<LogEntry> Captured() const;
    std::string State() const;
    std::string StateField(const std::string& name) const;
    std::string Out() const;
    std::string Err() const;
    const TempDir& Dir() const { return dir; }

  private:
    TempDir dir;
    int pid = -1;
    int exitCode = -1;
    bool ready = false;
};

// Waits up to `timeoutMs` for `done` to hold, checking every few milliseconds.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);

}  // namespace harness
