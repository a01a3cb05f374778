#include "tests/process/spawn.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>

#include "tests/process/namespace_check.h"
#include "tests/process/programs.h"

extern char** environ;

namespace harness {
namespace {

// The process environment with `overrides` ("NAME=VALUE") put in place.
std::vector<std::string> Environment(const std::vector<std::string>& overrides) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const std::string& o : overrides) {
        std::string name = o.substr(0, o.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        env.push_back(o);
    }
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> p;
    for (std::string& t : texts) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

// Attributes every child gets: its own process group, so a kill reaches what it started, and
// default signal handling for SIGPIPE, which this process ignores.
class SpawnAttr {
  public:
    SpawnAttr() {
        posix_spawnattr_init(&attr);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
    SpawnAttr(const SpawnAttr&) = delete;
    SpawnAttr& operator=(const SpawnAttr&) = delete;
    posix_spawnattr_t* Get() { return &attr; }

  private:
    posix_spawnattr_t attr;
};

}  // namespace

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& envOverrides,
            FileActions& actions, std::string* why) {
    if (argv.empty()) {
        *why = "nothing to run";
        return -1;
    }
    if (RunsUnderWine(argv) && !WineServerIsInThisNamespace(why)) {
        *why =
            "refusing to start " + argv[0] + (argv.size() > 1 ? " " + argv[1] : "") + ": " + *why;
        ADD_FAILURE() << *why;
        return -1;
    }
    std::vector<std::string> args = argv;
    std::vector<std::string> env = Environment(envOverrides);
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    SpawnAttr attr;
    pid_t pid = -1;
    int rc =
        posix_spawnp(&pid, args[0].c_str(), actions.Get(), attr.Get(), argp.data(), envp.data());
    if (rc != 0) {
        *why = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return -1;
    }
    return pid;
}

int KillAndReap(pid_t pid) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

bool RunsUnderWine(const std::vector<std::string>& argv) {
    for (std::size_t k = 0; k < argv.size() && k < 2; ++k) {
        const std::string base = std::filesystem::path(argv[k]).filename().string();
        if (base.rfind("wine", 0) == 0 || IsWindowsProgram(argv[k])) return true;
    }
    return false;
}

}  // namespace harness
