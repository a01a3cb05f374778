/*
 * Runs a child on the far side of a pseudo-terminal and acts as the person in front of it. The
 * parent holds the master end, and the waiting methods alternate their test with short calls of
 * ReadFor, which collect the output in `out`. Ended reaps the child and keeps its status; Wait
 * turns that status into a Result and gives up the pid, so it comes last. `reaped` keeps the child
 * from being waited for twice.
 */
#include "tests/process/pty_driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tests/process/files.h"
#include "tests/process/spawn.h"

namespace harness {

TerminalProcess::TerminalProcess(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& unset) {
    std::string terminal;
    if (!OpenPseudoTerminal(&master, &terminal)) {
        ADD_FAILURE() << "cannot make a pseudo-terminal: " << std::strerror(errno);
        return;
    }
    // A session of its own, so the terminal it opens first becomes its controlling terminal:
    // Ctrl+C typed there reaches it as SIGINT.
    FileActions actions;
    // Opened for both reading and writing, because the two Dup actions make the same terminal
    // serve as output and error.
    actions.Open(0, terminal, O_RDWR);
    actions.Dup(0, 1);
    actions.Dup(0, 2);
    std::string why;
    pid = Spawn(argv, unset, actions, &why, Leads::kSession);
    if (pid < 0) {
        ADD_FAILURE() << why;
        return;
    }
    // With this a read or write on the master returns at once instead of hanging the test.
    fcntl(master, F_SETFL, O_NONBLOCK);
}

TerminalProcess::~TerminalProcess() {
    if (pid > 0 && !reaped) KillAndReap(pid);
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
    return WaitFor(
        [&] {
            // Searches everything since the start, so a text that appeared before the call is
            // found at once.
            if (out.find(text) != std::string::npos) return true;
            ReadFor(10);
            return out.find(text) != std::string::npos;
        },
        timeoutMs);
}

void TerminalProcess::Type(const std::string& bytes) {
    if (write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        ADD_FAILURE() << "cannot type at the terminal: " << std::strerror(errno);
}

void TerminalProcess::Signal(int sig) {
    if (pid > 0) kill(pid, sig);
}

bool TerminalProcess::Ended(int timeoutMs) {
    // A process that never started gives false, one already reaped gives true, and neither is
    // waited for again.
    if (pid <= 0 || reaped) return reaped;
    // What it writes meanwhile is read, so that it never blocks on a full terminal.
    return WaitFor(
        [&] {
            // The assignment is meant: it notes the reaping and returns true.
            if (Reaped(pid, &status)) return reaped = true;
            ReadFor(10);
            return false;
        },
        timeoutMs);
}

Result TerminalProcess::Wait(int timeoutMs) {
    Result r;
    if (pid > 0 && !Ended(timeoutMs)) {
        status = KillAndReap(pid);
        reaped = true;
        r.timedOut = true;
    }
    // Once reaped, the number may be given to another process; clearing it keeps Signal and the
    // destructor away from that one.
    pid = -1;
    // Output written just before the end can still be waiting in the terminal.
    ReadFor(0);
    const Ending e = Decode(status);
    r.exitCode = e.exitCode;
    r.termSignal = e.termSignal;
    r.out = out;
    return r;
}

bool TerminalProcess::EchoIsOn() const {
    termios t{};
    // On Linux the master end reports the settings that the child changes on its own end.
    if (tcgetattr(master, &t) != 0) {
        ADD_FAILURE() << "tcgetattr: " << std::strerror(errno);
        return false;
    }
    return (t.c_lflag & ECHO) != 0;
}

}  // namespace harness
