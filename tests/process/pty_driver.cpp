#include "tests/process/pty_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

TerminalProcess::TerminalProcess(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& unset) {
    if (argv.empty()) return;
    // Everything the child needs is made before the fork: after it, only exec may run.
    std::vector<std::string> args = argv, env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (std::find(unset.begin(), unset.end(), name) == unset.end()) env.push_back(entry);
    }
    std::vector<char*> argp, envp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // This test process ignores SIGPIPE; the child must find every signal as a shell
        // would leave it.
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "forkpty: " << std::strerror(errno);
        return;
    }
    fcntl(master, F_SETFL, O_NONBLOCK);
}

TerminalProcess::~TerminalProcess() {
    if (pid > 0 && !reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
}

void TerminalProcess::ReadFor(int ms) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) out.append(buf, static_cast<std::size_t>(n));
    // EIO once the child has closed its side: nothing more will come.
    if (n <= 0 && errno != EAGAIN && errno != EINTR) usleep(static_cast<useconds_t>(ms) * 1000);
}

bool TerminalProcess::WaitForText(const std::string& text, int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.find(text) == std::string::npos) {
        if (MsLeft(until) == 0) return false;
        ReadFor(std::min(MsLeft(until), 10));
    }
    return true;
}

void TerminalProcess::Type(const std::string& bytes) {
    if (write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        ADD_FAILURE() << "cannot type at the terminal: " << std::strerror(errno);
}

void TerminalProcess::Signal(int sig) {
    if (pid > 0) kill(pid, sig);
}

bool TerminalProcess::Ended(int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (pid > 0 && !reaped) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            reaped = true;
            break;
        }
        if (MsLeft(until) == 0) break;
        ReadFor(10);
    }
    return reaped;
}

Result TerminalProcess::Wait(int timeoutMs) {
    Result r;
    if (pid > 0 && !Ended(timeoutMs)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        r.timedOut = true;
    }
    pid = -1;
    ReadFor(0);
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.termSignal = WTERMSIG(status);
    r.out = out;
    return r;
}

bool TerminalProcess::EchoIsOn() const {
    termios t{};
    if (tcgetattr(master, &t) != 0) {
        ADD_FAILURE() << "tcgetattr: " << std::strerror(errno);
        return false;
    }
    return (t.c_lflag & ECHO) != 0;
}

}  // namespace harness
