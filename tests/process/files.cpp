/*
 * Gives tests a temporary directory that lasts as long as its object, reads that come back empty
 * on failure, and waits that poll. Settled is built on WaitFor: its condition reads the count
 * again and restarts the quiet period at each change. The timeout therefore bounds both kinds of
 * wait in one loop.
 */
#include "tests/process/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace harness {

TempDir::TempDir() {
    char pattern[] = "/tmp/vendrel-test-XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
    if (path.empty())
        ADD_FAILURE() << "cannot make a directory under /tmp: " << std::strerror(errno);
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string ReadLink(const std::string& path) {
    std::error_code ec;
    return std::filesystem::read_symlink(path, ec).string();
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        // A last check, so that a condition that came true during the final sleep still counts.
        if (std::chrono::steady_clock::now() >= until) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::size_t Settled(const std::function<std::size_t()>& count, int quietMs, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    std::size_t n = count();
    auto since = Clock::now();
    // The result is not needed: after a timeout, n still holds the latest count seen.
    WaitFor(
        [&] {
            const std::size_t now = count();
            if (now != n) {
                n = now;
                since = Clock::now();
            }
            return Clock::now() - since >= std::chrono::milliseconds(quietMs);
        },
        timeoutMs);
    return n;
}

}  // namespace harness
