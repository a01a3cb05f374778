// The simulated gateway as a process under test: starting and stopping vendrel-sim, and reading
// the JSON lines of its log and capture and its state file.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/process/files.h"
#include "tests/process/run.h"

namespace harness {

// One line of the sim's log or capture.
struct LogEntry {
    double tMs = 0;  // the sim's own clock: milliseconds since it started
    std::string kind, from, to, outcome;
    std::vector<std::uint8_t> bytes;  // "bytes", or the "payload" of a frame
    nlohmann::json json;              // every field
    std::string raw;                  // the whole line
};

// Room that an upper bound on an interval of the sim's log leaves for a thread of the sim or of
// the utility that a loaded 2-core machine under ThreadSanitizer runs late.
inline constexpr double kLateMs = 2000;

// The lines of a JSON-lines file the sim writes; a line that is no JSON object fails the test
// (once for each "path:line" in *reported, when given). A last line without its line end, one
// the sim is still writing, is left out.
std::vector<LogEntry> ReadLogFile(const std::string& path,
                                  std::set<std::string>* reported = nullptr);

// Milliseconds by the sim's own clock from the first line of kind `from` to the first line of
// kind `to` after it; none when either is missing.
std::optional<double> Interval(const std::vector<LogEntry>& log, const std::string& from,
                               const std::string& to);

// The value of a top-level field of a JSON object, as text: a string without its quotes and
// escapes, anything else (numbers, true, null, objects) in JSON form. Empty when absent or when
// `json` is no JSON object.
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
    // or -1 when it did not end by itself. A sim that ends other than with 0 (a sanitizer's
    // report, a crash, a hang) fails the test, with its standard error in the message. Repeated
    // calls return the first result. What reached the sim's sockets before the call is in its
    // log once Stop returns 0; the sim records asynchronously while it runs, so a running sim is
    // read with WaitFor.
    ExitStatus Stop();

    // The lines of the log; a line that is not a JSON object fails the test. A last line the
    // sim is still writing is left out.
    std::vector<LogEntry> Log() const;
    std::vector<LogEntry> Log(const std::string& kind) const;
    std::vector<LogEntry> Captured() const;
    std::string State() const;
    std::string StateField(const std::string& name) const;
    // The state as JSON; null while there is none.
    nlohmann::json StateJson() const;
    std::string Out() const;
    std::string Err() const;
    const TempDir& Dir() const { return dir; }

  private:
    TempDir dir;
    int pid = -1;
    ExitStatus exitCode = -1;
    bool ready = false;
    mutable std::set<std::string> reported;  // malformed lines already failed, as "file:line"
};

// The UDP requests the sim has logged, in the order it took them.
std::vector<LogEntry> Requests(const Sim& sim);

}  // namespace harness
