// Files and waiting for the process-level tests: a temporary directory, whole-file reads, and a
// bounded wait for a condition.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace harness {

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

// The target of a symbolic link (a /proc entry, say); empty when there is none.
std::string ReadLink(const std::string& path);

// Waits up to `timeoutMs` for `done` to hold, checking every few milliseconds.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);

// What `count` comes to once it has stopped growing: its value after it has held for `quietMs`,
// or after `timeoutMs` at most. For what a process that runs on is still taking in.
std::size_t Settled(const std::function<std::size_t()>& count, int quietMs = 100,
                    int timeoutMs = 500);

}  // namespace harness
