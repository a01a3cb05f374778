// Starting child processes, for the harness's own use (Run and Sim): the environment they get,
// what their standard streams become, and the refusal to start a Windows program whose
// wineserver runs outside this network namespace.
#pragma once

#include <spawn.h>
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
    posix_spawn_file_actions_t* Get() { return &fa; }

  private:
    posix_spawn_file_actions_t fa;
};

// Starts argv (argv[0] looked up on PATH when it has no slash) in a process group of its own,
// so that a kill reaches what it starts, with default SIGPIPE handling and this process's
// environment with `env` ("NAME=VALUE") put in place. Returns the pid, or -1 with the reason in
// *why. A Windows program starts only where its wineserver shares this network namespace.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            FileActions& actions, std::string* why);

// Kills a child and its process group and reaps it; returns its wait status.
int KillAndReap(pid_t pid);

// A command that runs a Windows program: a ".exe" or the wine loader among its first two words.
bool RunsUnderWine(const std::vector<std::string>& argv);

}  // namespace harness
