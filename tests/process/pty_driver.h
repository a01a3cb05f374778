// A process on a pseudo-terminal of its own, as when a person runs it at a terminal: the
// terminal is its standard input, output and error and its controlling terminal, so Ctrl+C
// typed there reaches it as SIGINT. POSIX only.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/process/run.h"

namespace harness {

class TerminalProcess {
  public:
    // Starts argv[0] (a path) with its arguments, through Spawn; the environment is this
    // process's without the variables named in `unset`. Signals start with their default
    // handling.
    explicit TerminalProcess(const std::vector<std::string>& argv,
                             const std::vector<std::string>& unset = {});
    ~TerminalProcess();
    TerminalProcess(const TerminalProcess&) = delete;
    TerminalProcess& operator=(const TerminalProcess&) = delete;

    bool Started() const { return pid > 0; }
    // Reads what the process writes until `text` has appeared in it, or `timeoutMs` pass.
    bool WaitForText(const std::string& text, int timeoutMs);
    // Types the bytes at the terminal ("\x03" is Ctrl+C).
    void Type(const std::string& bytes);
    void Signal(int sig);
    // True once the process has ended, waiting up to `timeoutMs` for it (and reading what it
    // writes meanwhile).
    bool Ended(int timeoutMs);
    // Waits for the process to end, killing it after `timeoutMs`: exitCode, termSignal,
    // timedOut and, in `out`, everything it wrote to the terminal.
    Result Wait(int timeoutMs);
    // Whether the terminal echoes what is typed, as the process has left it.
    bool EchoIsOn() const;

  private:
    void ReadFor(int ms);

    int master = -1;
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;
    std::string out;
};

}  // namespace harness
