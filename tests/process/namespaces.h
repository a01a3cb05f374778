// Neighbour namespaces for the tests that give their own namespace more than one link: a
// process that holds a fresh network namespace while it lives, and a shell script run in one.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/process/harness.h"

extern char** environ;

namespace harness {

inline std::string ReadLink(const std::string& path) {
    std::error_code ec;
    return std::filesystem::read_symlink(path, ec).string();
}

// A process that holds a fresh network namespace of its own for as long as it lives.
class Namespace {
  public:
    Namespace() {
        char* argv[] = {const_cast<char*>("unshare"), const_cast<char*>("-n"),
                        const_cast<char*>("sleep"), const_cast<char*>("120"), nullptr};
        if (posix_spawnp(&pid, "unshare", nullptr, nullptr, argv, environ) != 0) pid = -1;
        // Wait until the child runs in its own namespace.
        const std::string mine = ReadLink("/proc/self/ns/net");
        WaitFor([&] {
            const std::string ns = ReadLink("/proc/" + Pid() + "/ns/net");
            return !ns.empty() && ns != mine;
        });
    }
    ~Namespace() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Namespace(const Namespace&) = delete;
    Namespace& operator=(const Namespace&) = delete;
    std::string Pid() const { return std::to_string(pid); }
    std::vector<std::string> Enter() const { return {"nsenter", "-t", Pid(), "-n"}; }

  private:
    pid_t pid = -1;
};

// Runs `script` with sh -e, in the namespace that `enter` enters (empty: this one).
inline void Sh(const std::vector<std::string>& enter, const std::string& script) {
    std::vector<std::string> argv = enter;
    argv.insert(argv.end(), {"sh", "-ec", script});
    const auto r = Run(argv);
    ASSERT_EQ(r.exitCode, 0) << script << "\n" << r.err;
}

}  // namespace harness
