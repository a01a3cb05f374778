// Starting child processes, the harness's one way to do it (Run, Sim, the neighbour namespaces,
// the terminal driver and the plumbing tests all start theirs here): the environment they get,
// what their standard streams become, the refusal to start a Windows program whose wineserver
// runs outside this network namespace, and how a child's end is read.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace harness {

// What the child's descriptors become.
class FileActions {
  public:
    FileActions() { posix_spawn_file_actions_init(&fa); }
    ~FileActions() { posix_spawn_file_actions_destroy(&fa); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    void Open(int fd, const std::string& path, int flags) {
        posix_spawn_file_actions_addopen(&fa, fd, path.c_str(), flags, 0644);
    }
    void Dup(int from, int to) { posix_spawn_file_actions_adddup2(&fa, from, to); }
    void Close(int fd) { posix_spawn_file_actions_addclose(&fa, fd); }
    posix_spawn_file_actions_t* Get() { return &fa; }

  private:
    posix_spawn_file_actions_t fa;
};

// This process's environment with `changes` made: "NAME=VALUE" sets NAME, a bare "NAME"
// removes it.
std::vector<std::string> Environment(const std::vector<std::string>& changes);

// Whether the child leads a process group of its own (so that a kill reaches what it starts),
// or a session of its own, so that the first terminal it opens becomes its controlling one.
enum class Leads { kProcessGroup, kSession };

// Starts argv (argv[0] looked up on PATH when it has no slash) with this process's environment
// changed by `env` (see Environment), SIGPIPE, SIGINT, SIGTERM and SIGHUP at their default
// handling, as a shell leaves them. Returns the pid, or -1 with the reason in *why. A Windows
// program starts only where its wineserver shares this network namespace.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            FileActions& actions, std::string* why, Leads leads = Leads::kProcessGroup);

// A pseudo-terminal: `master`, the side this process reads and types at (closed on exec), and
// the path of the side that a child opens as its terminal. False, with errno, when none can be
// had.
bool OpenPseudoTerminal(int* master, std::string* terminal);

// How a process ended, read from its wait status.
struct Ending {
    int exitCode = -1;   // -1 when it did not exit
    int termSignal = 0;  // the signal that ended it, or 0
};
Ending Decode(int waitStatus);

// Reaps `pid` if it has ended, without waiting: true then, with its wait status in *status
// (and its resource use in *usage, when given).
bool Reaped(pid_t pid, int* status, rusage* usage = nullptr);

// Kills a child and its process group and reaps it; returns its wait status.
int KillAndReap(pid_t pid);

// A command that runs a Windows program: a ".exe" or the wine loader among its first two words.
bool RunsUnderWine(const std::vector<std::string>& argv);

}  // namespace harness
