// Running a program as a process under test: its standard streams (pipes, or a pseudo-terminal
// for standard error), a timeout that kills it, and how it ended.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace harness {

// A number that tells how a process ended, its exit code or the signal that ended it, and reads
// as that int. A failed assertion prints it with how the process ended and, when that was not
// exit 0, the end of what it wrote to standard error: a sanitizer's report, for one.
class ExitStatus {
  public:
    ExitStatus(int value = 0) : value(value) {}  // implicit: assigned and read as an int
    // An empty account (after a clean exit 0) is none.
    ExitStatus(int value, std::string account)
        : value(value),
          account(account.empty() ? nullptr
                                  : std::make_shared<const std::string>(std::move(account))) {}
    operator int() const { return value; }
    // "exit 66; standard error: ...", or empty after exit 0.
    std::string Account() const { return account ? *account : std::string(); }
    friend std::ostream& operator<<(std::ostream& out, const ExitStatus& s);

  private:
    int value;
    std::shared_ptr<const std::string> account;
};

// How a process ended, for a failure message: "exit 66", "killed by signal 11 (Segmentation
// fault)", "killed after its timeout", then the last part of its standard error. Empty after a
// clean exit 0.
std::string Account(int exitCode, int termSignal, bool timedOut, const std::string& err);

struct Result {
    ExitStatus exitCode = -1;   // as the shell sees it: exit(-1) shows as 255; -1 when none
    ExitStatus termSignal = 0;  // the signal that ended the process, or 0
    bool timedOut = false;      // the process outlived its timeout and was killed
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

}  // namespace harness
