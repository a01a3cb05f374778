/*
 * Starts a child process with its standard streams redirected, serves them from one poll loop, and
 * turns the way it ended into a Result. The pipes or the pseudo-terminal are opened first, Spawn
 * hands the child its ends, and the parent then closes its own copies of those ends so that end of
 * file can arrive. The loop writes the input, reads both outputs and checks for the child's end,
 * so a full pipe on one stream does not hold up the others. Account words the ending for failure
 * messages and runs last, on the text as the caller gets it.
 */
#include "tests/process/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "tests/process/programs.h"
#include "tests/process/spawn.h"

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDrainMs = 200;  // after the child ends, for output still in flight
// What a failure message shows of a process's standard error: its end, where a sanitizer's
// report or the last complaint is.
constexpr std::size_t kErrShown = 8000;

struct Pipe {
    int fd[2] = {-1, -1};
    // Close-on-exec leaves the child only the copies made for descriptors 0 to 2; a stray copy of
    // its input's write end would keep that input from ending.
    bool Open() { return pipe2(fd, O_CLOEXEC) == 0; }
    void Close(int i) {
        if (fd[i] >= 0) close(fd[i]);
        // -1 marks a closed end: closing it again does nothing, and poll skips a negative
        // descriptor.
        fd[i] = -1;
    }
    ~Pipe() {
        Close(0);
        Close(1);
    }
};

// Replaces a pipe by a pseudo-terminal: fd[1] the terminal the child writes to, fd[0] the
// side this process reads.
bool OpenTerminal(Pipe& p) {
    p.Close(0);
    p.Close(1);
    std::string terminal;
    if (!OpenPseudoTerminal(&p.fd[0], &terminal)) return false;
    p.fd[1] = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    return p.fd[1] >= 0;
}

// The utility goes behind its launcher; any other command stays as it is.
std::vector<std::string> Command(const std::vector<std::string>& argv) {
    const std::string launcher = Launcher();
    if (argv.empty() || launcher.empty() || argv[0] != UtilityPath()) return argv;
    std::vector<std::string> command = {launcher};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

// The C runtime of a Windows program writes "\r\n" for every "\n" of its text-mode output.
void PlainLineEnds(std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t k = 0; k < s.size(); ++k) {
        // Only a '\r' directly before '\n' goes, so "a\r\r\n" becomes "a\r\n" and a lone '\r'
        // stays.
        if (s[k] == '\r' && k + 1 < s.size() && s[k + 1] == '\n') continue;
        out += s[k];
    }
    s = std::move(out);
}

double CpuSeconds(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void ReadSome(int& fd, std::string& into) {
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
        into.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // End of file, or a lasting error such as the EIO of a pseudo-terminal whose other side
        // has closed. EAGAIN and EINTR leave the descriptor open for the next round.
        close(fd);
        fd = -1;
    }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ExitStatus& s) {
    out << s.value;
    if (s.account) out << " (" << *s.account << ")";
    return out;
}

std::string Account(int exitCode, int termSignal, bool timedOut, const std::string& err) {
    std::string how;
    // The timeout is tested first, since a process killed for it also ends by a signal.
    if (timedOut) {
        how = "killed after its timeout";
    } else if (termSignal != 0) {
        how = "killed by signal " + std::to_string(termSignal) + " (" + strsignal(termSignal) + ")";
    } else if (exitCode != 0) {
        how = "exit " + std::to_string(exitCode);
    } else {
        return {};
    }
    if (err.empty()) return how + "; nothing on standard error";
    if (err.size() <= kErrShown) return how + "; standard error:\n" + err;
    // An err of 8500 bytes loses its first 500.
    return how + "; standard error, its last " + std::to_string(kErrShown) + " bytes:\n" +
           err.substr(err.size() - kErrShown);
}

Result Run(const std::vector<std::string>& words, const RunOptions& opts) {
    const std::vector<std::string> argv = Command(words);
    Result r;
    auto started = Clock::now();
    // A child that exits before reading all of its input must not kill us with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    Pipe in, out, err;
    if (!in.Open() || !out.Open() || !err.Open()) {
        r.err = std::string("cannot make pipes: ") + std::strerror(errno);
        return r;
    }
    if (opts.stderrTerminal && !OpenTerminal(err)) {
        r.err = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
        return r;
    }
    FileActions actions;
    if (opts.stdinNull) {
        actions.Open(0, "/dev/null", O_RDONLY);
    } else {
        actions.Dup(in.fd[0], 0);
    }
    actions.Dup(out.fd[1], 1);
    actions.Dup(err.fd[1], 2);
    pid_t pid = Spawn(argv, opts.env, actions, &r.err);
    // Nothing was started: the exit code stays -1.
    if (pid < 0) return r;
    in.Close(0);
    out.Close(1);
    err.Close(1);
    for (int fd : {in.fd[1], out.fd[0], err.fd[0]}) fcntl(fd, F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    if (opts.stdinText.empty() || opts.stdinNull) in.Close(1);

    Ending ending;
    auto until = started + std::chrono::milliseconds(opts.timeoutMs);
    bool reaped = false;
    std::optional<Clock::time_point> drainUntil;
    while (true) {
        if (!reaped) {
            int status = 0;
            rusage usage{};
            if (Reaped(pid, &status, &usage)) {
                reaped = true;
                ending = Decode(status);
                r.cpuSeconds = CpuSeconds(usage);
                // A process the child left behind may still hold the pipes open, so the wait for
                // end of file gets a bound of its own.
                drainUntil = Clock::now() + std::chrono::milliseconds(kDrainMs);
            }
        }
        bool pipesOpen = out.fd[0] >= 0 || err.fd[0] >= 0;
        if (reaped && (!pipesOpen || Clock::now() >= *drainUntil)) break;
        if (!reaped && Clock::now() >= until) {
            ending = Decode(KillAndReap(pid));
            r.timedOut = true;
            break;
        }
        pollfd fds[3] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}, {in.fd[1], POLLOUT, 0}};
        // The 10 ms limit brings the loop back to Reaped and the timeout even when no stream has
        // anything to report.
        poll(fds, 3, 10);
        if (fds[0].revents) ReadSome(out.fd[0], r.out);
        if (fds[1].revents) ReadSome(err.fd[0], r.err);
        if (in.fd[1] >= 0 && fds[2].revents) {
            ssize_t n =
                write(in.fd[1], opts.stdinText.data() + written, opts.stdinText.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            // An error such as EPIPE means nobody reads the input any more: the rest counts as
            // written, which closes the pipe below.
            if (n < 0 && errno != EAGAIN) written = opts.stdinText.size();
            if (written >= opts.stdinText.size()) in.Close(1);
        }
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (RunsUnderWine(argv)) {
        PlainLineEnds(r.out);
        PlainLineEnds(r.err);
    }
    const std::string account = Account(ending.exitCode, ending.termSignal, r.timedOut, r.err);
    r.exitCode = ExitStatus(ending.exitCode, account);
    r.termSignal = ExitStatus(ending.termSignal, account);
    return r;
}

}  // namespace harness
