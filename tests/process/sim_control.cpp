/*
 * Starts vendrel-sim in a directory of its own, watches it through the files it writes there, and
 * checks how it ended. The constructor spawns it and waits for the ready file; after that the
 * accessors reread the log, capture or state from disk at every call, so a test can poll them
 * while the sim runs. ReadLogFile turns complete lines into LogEntry values, and a Sim shares one
 * set of reported lines among its calls, so that polling fails a test once per bad line. The
 * process is reaped once, by the constructor or by Stop, and pid is -1 whenever there is none to
 * end.
 */
#include "tests/process/sim_control.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "link/access_value.h"
#include "tests/process/programs.h"
#include "tests/process/spawn.h"

namespace harness {
namespace {

constexpr int kSimReadyMs = 10000;
// A stopped sim first takes in what has arrived: a backlog of 150 requests, each rewriting its
// state file, took over 3 s under ThreadSanitizer on a loaded machine.
constexpr int kSimStopMs = 10000;

// The log's hex, two digits a byte, read with the utility's own digit reader.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    // "1A" gives 1 << 4 | 10 = 26; a last digit without a partner is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(tcplink::HexDigitValue(hex[i]) << 4 |
                                                tcplink::HexDigitValue(hex[i + 1])));
    }
    return out;
}

std::string StringField(const nlohmann::json& j, const char* name) {
    // A field of another type counts as absent, where get<std::string> would throw.
    auto it = j.find(name);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::vector<LogEntry> ReadLogFile(const std::string& path, std::set<std::string>* reported) {
    std::vector<LogEntry> entries;
    const std::string text = ReadFile(path);
    std::size_t at = 0;
    // Rejected lines are counted too, so the number in a failure message is the line's place in
    // the file.
    for (std::size_t number = 1;; ++number) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) break;  // none, or a line still being written
        LogEntry e;
        e.raw = text.substr(at, end - at);
        at = end + 1;
        // With exceptions off, a parse error gives a discarded value, which is no object and so
        // takes the branch below.
        e.json = nlohmann::json::parse(e.raw, nullptr, false);
        if (!e.json.is_object()) {
            const std::string where = path + ":" + std::to_string(number);
            if (!reported || reported->insert(where).second)
                ADD_FAILURE() << "vendrel-sim wrote a line that is no JSON object, " << where
                              << ": " << e.raw;
            continue;
        }
        if (auto t = e.json.find("t_ms"); t != e.json.end() && t->is_number())
            e.tMs = t->get<double>();
        e.kind = StringField(e.json, "kind");
        e.from = StringField(e.json, "from");
        e.to = StringField(e.json, "to");
        e.outcome = StringField(e.json, "outcome");
        std::string hex = StringField(e.json, "bytes");
        if (hex.empty()) hex = StringField(e.json, "payload");
        e.bytes = FromHex(hex);
        entries.push_back(std::move(e));
    }
    return entries;
}

std::optional<double> Interval(const std::vector<LogEntry>& log, const std::string& from,
                               const std::string& to) {
    auto first = std::find_if(log.begin(), log.end(), [&](auto& e) { return e.kind == from; });
    if (first == log.end()) return std::nullopt;
    // The search starts behind the first match, so equal kinds measure the gap between the first
    // two such lines.
    auto second = std::find_if(first + 1, log.end(), [&](auto& e) { return e.kind == to; });
    if (second == log.end()) return std::nullopt;
    return second->tMs - first->tMs;
}

std::string JsonField(const std::string& json, const std::string& name) {
    const nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (!doc.is_object()) return {};
    auto it = doc.find(name);
    if (it == doc.end()) return {};
    // A nested object comes back as JSON text that can be passed in again: the field motors of
    // {"motors":{"count":2}} gives {"count":2}.
    return it->is_string() ? it->get<std::string>() : it->dump();
}

Sim::Sim(const std::vector<std::string>& args, const std::vector<std::string>& env,
         const std::vector<std::string>& launcher) {
    // Without a directory nothing is started: Ready() stays false and Stop() returns the initial
    // -1.
    if (dir.Path().empty()) return;
    std::vector<std::string> argv = launcher;
    const std::vector<std::string> own = {SimPath(),
                                          "--log",
                                          dir.File("log.jsonl"),
                                          "--state",
                                          dir.File("state.json"),
                                          "--ready-file",
                                          dir.File("ready"),
                                          "--capture",
                                          dir.File("capture.jsonl")};
    argv.insert(argv.end(), own.begin(), own.end());
    argv.insert(argv.end(), args.begin(), args.end());
    FileActions actions;
    actions.Open(0, "/dev/null", O_RDONLY);
    // Files take the output, so the sim cannot block on a pipe that nobody empties.
    actions.Open(1, dir.File("out.txt"), O_WRONLY | O_CREAT | O_TRUNC);
    actions.Open(2, dir.File("err.txt"), O_WRONLY | O_CREAT | O_TRUNC);
    std::string why;
    pid = Spawn(argv, env, actions, &why);
    if (pid < 0) {
        ADD_FAILURE() << why;
        return;
    }
    int status = 0;
    bool ended = false;
    ready = WaitFor(
        [&] {
            // Watching for an early end too spares the full wait when the sim dies at its start.
            return std::filesystem::exists(dir.File("ready")) || (ended = Reaped(pid, &status));
        },
        kSimReadyMs);
    if (ended) {
        // Already reaped: the number may pass to another process, so Stop must not signal it.
        pid = -1;
        ready = false;
        const Ending e = Decode(status);
        exitCode = ExitStatus(e.exitCode, Account(e.exitCode, e.termSignal, false, Err()));
        ADD_FAILURE() << "vendrel-sim ended before it was ready: " << exitCode.Account();
    } else if (!ready) {
        ADD_FAILURE() << "vendrel-sim not ready after " << kSimReadyMs << " ms: " << Err();
        Stop();
    }
}

// Runs before dir is destroyed, and checks the ending of a sim that no test stopped.
Sim::~Sim() { Stop(); }

ExitStatus Sim::Stop() {
    if (pid < 0) return exitCode;
    kill(pid, SIGTERM);
    int status = 0;
    const bool ended = WaitFor([&] { return Reaped(pid, &status); }, kSimStopMs);
    // The status of the forced kill is not used: Ending{} and the timeout flag tell of a sim that
    // did not end by itself.
    if (!ended) KillAndReap(pid);
    pid = -1;
    const Ending e = ended ? Decode(status) : Ending{};
    const std::string account = Account(e.exitCode, e.termSignal, !ended, Err());
    exitCode = ExitStatus(e.exitCode, account);
    if (!account.empty()) ADD_FAILURE() << "vendrel-sim did not end cleanly: " << account;
    return exitCode;
}

std::vector<LogEntry> Sim::Log() const { return ReadLogFile(dir.File("log.jsonl"), &reported); }

std::vector<LogEntry> Sim::Log(const std::string& kind) const {
    std::vector<LogEntry> all = Log();
    std::erase_if(all, [&](const LogEntry& e) { return e.kind != kind; });
    return all;
}

std::vector<LogEntry> Sim::Captured() const {
    return ReadLogFile(dir.File("capture.jsonl"), &reported);
}

std::string Sim::State() const { return ReadFile(dir.File("state.json")); }

std::string Sim::StateField(const std::string& name) const { return JsonField(State(), name); }

nlohmann::json Sim::StateJson() const {
    nlohmann::json j = nlohmann::json::parse(State(), nullptr, false);
    return j.is_discarded() ? nlohmann::json() : j;
}

std::string Sim::Out() const { return ReadFile(dir.File("out.txt")); }

std::string Sim::Err() const { return ReadFile(dir.File("err.txt")); }

std::vector<LogEntry> Requests(const Sim& sim) { return sim.Log("request"); }

}  // namespace harness
