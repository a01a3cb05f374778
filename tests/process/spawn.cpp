/*
 * Builds the argument list, environment and attributes for a child, starts it with posix_spawnp,
 * and later reads or forces its end. Spawn refuses an empty command first, then a Wine command
 * whose server check fails, and only then builds anything. The pid it returns goes to Reaped for
 * polling or to KillAndReap for a forced end, and either one's wait status can go to Decode. A pid
 * must not be used again once it has been reaped.
 */
#include "tests/process/spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tests/process/namespace_check.h"
#include "tests/process/programs.h"

extern char** environ;

namespace harness {
namespace {

// The pointers borrow the strings' own buffers, so `texts` must stay alive and unchanged while
// they are in use. The closing null is the end mark that argv and envp need.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> p;
    for (std::string& t : texts) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

// Attributes every child gets: a process group or a session of its own, and default handling
// of the signals this process may ignore or catch.
class SpawnAttr {
  public:
    explicit SpawnAttr(Leads leads) {
        posix_spawnattr_init(&attr);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        short flags = POSIX_SPAWN_SETSIGDEF;
        if (leads == Leads::kSession) {
            flags |= POSIX_SPAWN_SETSID;  // a session leader leads its process group too
        } else {
            // Group 0 makes the child's pid its group id, as a new session also does;
            // KillAndReap's kill(-pid) relies on it.
            posix_spawnattr_setpgroup(&attr, 0);
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        posix_spawnattr_setflags(&attr, flags);
    }
    ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
    SpawnAttr(const SpawnAttr&) = delete;
    SpawnAttr& operator=(const SpawnAttr&) = delete;
    posix_spawnattr_t* Get() { return &attr; }

  private:
    posix_spawnattr_t attr;
};

}  // namespace

std::vector<std::string> Environment(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const std::string& c : changes) {
        const std::size_t eq = c.find('=');
        // With no '=', eq is npos and substr takes the whole text. Both "A=1" and "A" give the
        // prefix "A=", which leaves "AB=2" alone. Changes apply in order, so the last one for a
        // name wins.
        const std::string prefix = c.substr(0, eq) + "=";
        std::erase_if(env, [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
        if (eq != std::string::npos) env.push_back(c);
    }
    return env;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& envChanges,
            FileActions& actions, std::string* why, Leads leads) {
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
    std::vector<std::string> env = Environment(envChanges);
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    SpawnAttr attr(leads);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so strerror takes rc and not errno.
    int rc =
        posix_spawnp(&pid, args[0].c_str(), actions.Get(), attr.Get(), argp.data(), envp.data());
    if (rc != 0) {
        *why = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return -1;
    }
    return pid;
}

bool OpenPseudoTerminal(int* master, std::string* terminal) {
    *master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (*master < 0) return false;
    const char* name = nullptr;
    if (grantpt(*master) != 0 || unlockpt(*master) != 0 || (name = ptsname(*master)) == nullptr) {
        // close may overwrite errno, which the caller reads for the reason.
        const int saved = errno;
        close(*master);
        *master = -1;
        errno = saved;
        return false;
    }
    *terminal = name;
    return true;
}

Ending Decode(int waitStatus) {
    Ending e;
    if (WIFEXITED(waitStatus)) e.exitCode = WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) e.termSignal = WTERMSIG(waitStatus);
    return e;
}

bool Reaped(pid_t pid, int* status, rusage* usage) {
    rusage ignored{};
    // With WNOHANG, wait4 gives 0 while the child still runs and -1 on an error; both read as
    // false.
    return wait4(pid, status, WNOHANG, usage ? usage : &ignored) == pid;
}

int KillAndReap(pid_t pid) {
    // Both signals go out before waitpid, because the unreaped child keeps its pid from being
    // reused.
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
