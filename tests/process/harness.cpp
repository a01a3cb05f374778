/*
 * Runs the utility and its simulator as child processes and gathers what they did. Run and Sim
 * both start children through Spawn, which refuses a Windows program unless its wineserver is in
 * this network namespace. Run feeds input and collects output in one poll loop until the child
 * ends or its time is up. Sim leaves its child running, waits for a ready file, and reads the logs
 * and state from a temporary directory on request. NamespaceTest checks the network namespace
 * before a test body starts, and FakeOpener records URLs in place of a browser.
 */
#include "tests/process/harness.h"

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

extern char** environ;

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSimReadyMs = 10000;
// A stopped sim first takes in what has arrived: a backlog of 150 requests, each rewriting its
// state file, took over 3 s under ThreadSanitizer on a loaded machine.
constexpr int kSimStopMs = 10000;
constexpr int kDrainMs = 200;  // after the child ends, for output still in flight

double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Never negative, so callers test for 0 to see that time is up. Fractions are cut off: 0.6 ms left
// already counts as 0.
int MsLeft(Clock::time_point until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The process environment with `overrides` ("NAME=VALUE") put in place.
std::vector<std::string> Environment(const std::vector<std::string>& overrides) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const std::string& o : overrides) {
        // The name keeps its '=', so that "PATH=" does not also match "PATHEXT=...". Every
        // override must contain one, since an empty name would match all entries.
        std::string name = o.substr(0, o.find('=') + 1);
        // Old entries go before the new one is added, so of two overrides for one name the later
        // wins.
        std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        env.push_back(o);
    }
    return env;
}

// The pointers lead into the strings of `texts`, which must outlive them and stay unchanged. The
// closing null marks the end of the list, as exec expects.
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
        // Group 0 makes the child the leader of a new group numbered like its pid, which is why
        // Run and Stop can kill -pid.
        posix_spawnattr_setpgroup(&attr, 0);
        // Without these flags posix_spawn would ignore the two settings above.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
    posix_spawnattr_t* Get() { return &attr; }

  private:
    posix_spawnattr_t attr;
};

// Holds the descriptor changes that the child carries out, in the order they were added, before
// the program starts.
class FileActions {
  public:
    FileActions() { posix_spawn_file_actions_init(&fa); }
    ~FileActions() { posix_spawn_file_actions_destroy(&fa); }
    posix_spawn_file_actions_t* Get() { return &fa; }

  private:
    posix_spawn_file_actions_t fa;
};

// fd[0] is the reading end and fd[1] the writing end. A closed end is set to -1, so closing it
// again, as the destructor may, does nothing.
struct Pipe {
    int fd[2] = {-1, -1};
    // Close-on-exec leaves the child only the copies made for descriptors 0, 1 and 2. If it also
    // inherited the writing end of its own input, it would never see that input end.
    bool Open() { return pipe2(fd, O_CLOEXEC) == 0; }
    void Close(int i) {
        if (fd[i] >= 0) close(fd[i]);
        fd[i] = -1;
    }
    ~Pipe() {
        Close(0);
        Close(1);
    }
};

// Compares the last four characters without regard to case, so "Tool.EXE" counts too.
bool IsWindowsProgram(const std::string& path) {
    const std::string tail = ".exe";
    if (path.size() < tail.size()) return false;
    for (std::size_t k = 0; k < tail.size(); ++k) {
        const char c = path[path.size() - tail.size() + k];
        if (std::tolower(static_cast<unsigned char>(c)) != tail[k]) return false;
    }
    return true;
}

std::string Launcher() {
    const char* v = std::getenv("VENDREL_LAUNCHER");
    return v ? v : "";
}

// A command that runs a Windows program: a ".exe" or the wine loader among its first two words.
bool RunsUnderWine(const std::vector<std::string>& argv) {
    for (std::size_t k = 0; k < argv.size() && k < 2; ++k) {
        const std::string base = std::filesystem::path(argv[k]).filename().string();
        if (base.rfind("wine", 0) == 0 || IsWindowsProgram(argv[k])) return true;
    }
    return false;
}

// The utility goes behind its launcher; any other command stays as it is.
std::vector<std::string> Command(const std::vector<std::string>& argv) {
    const std::string launcher = Launcher();
    // The first word must equal UtilityPath() exactly. With a launcher L, the words {U, "scan"}
    // become {L, U, "scan"}.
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
        // Only a '\r' directly before a '\n' is dropped: "a\r\nb\rc" becomes "a\nb\rc".
        if (s[k] == '\r' && k + 1 < s.size() && s[k + 1] == '\n') continue;
        out += s[k];
    }
    s = std::move(out);
}

std::string ReadLink(const std::string& path) {
    std::error_code ec;
    return std::filesystem::read_symlink(path, ec).string();
}

// The entries of a directory that may vanish while it is read, as /proc's do.
std::vector<std::filesystem::path> Entries(const std::string& dir) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    // The error_code forms end the loop when an entry or the directory disappears, where the plain
    // ones would throw.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path());
    return out;
}

// Whether process `pid` has a file or directory of this name open.
bool HoldsOpen(const std::string& pid, const std::string& name) {
    // A process whose descriptors may not be read lists no entries here and so counts as not
    // holding the file.
    for (const auto& fd : Entries("/proc/" + pid + "/fd"))
        if (std::filesystem::path(ReadLink(fd.string())).filename() == name) return true;
    return false;
}

// Spawns argv with the given file actions; returns the pid, or -1 with the reason in *why.
// A Windows program starts only where its wineserver shares this network namespace.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& envOverrides,
            FileActions& actions, std::string* why) {
    if (argv.empty()) {
        *why = "nothing to run";
        return -1;
    }
    if (RunsUnderWine(argv) && !WineServerIsInThisNamespace(why)) {
        *why =
            "refusing to start " + argv[0] + (argv.size() > 1 ? " " + argv[1] : "") + ": " + *why;
        // The refusal is recorded as a test failure here as well as returned in *why, so it shows
        // even if the caller drops the reason.
        ADD_FAILURE() << *why;
        return -1;
    }
    std::vector<std::string> args = argv;
    std::vector<std::string> env = Environment(envOverrides);
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    SpawnAttr attr;
    pid_t pid = -1;
    // posix_spawnp returns its error number instead of setting errno, so the message below is made
    // from rc.
    int rc =
        posix_spawnp(&pid, args[0].c_str(), actions.Get(), attr.Get(), argp.data(), envp.data());
    if (rc != 0) {
        *why = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return -1;
    }
    return pid;
}

// Replaces a pipe by a pseudo-terminal: fd[1] the terminal the child writes to, fd[0] the
// side this process reads.
bool OpenTerminal(Pipe& p) {
    p.Close(0);
    p.Close(1);
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return false;
    // Stored at once, so that ~Pipe closes it if a later step fails.
    p.fd[0] = master;
    // The terminal side can be opened only after it has been granted and unlocked.
    if (grantpt(master) != 0 || unlockpt(master) != 0) return false;
    const char* name = ptsname(master);
    if (name == nullptr) return false;
    p.fd[1] = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    return p.fd[1] >= 0;
}

// Adds user and system time. The microseconds may sum to more than a second without harm: 0.7 s
// and 0.6 s give 1.3.
double CpuSeconds(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Decode(int status, Result& r) {
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.termSignal = WTERMSIG(status);
}

// Takes at most 4096 bytes a call, so one busy stream cannot keep the caller from the other. At
// the end of the stream it closes `fd` and sets it to -1, which Run reads as finished.
void ReadSome(int& fd, std::string& into) {
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
        into.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // A pseudo-terminal on Linux reports EIO, not 0, once its last writer has gone, so errors
        // other than the two passing ones also count as the end.
        close(fd);
        fd = -1;
    }
}

// Reads a JSON string starting at its opening quote; leaves `i` after the closing one.
std::string JsonString(const std::string& s, std::size_t& i) {
    std::string out;
    for (++i; i < s.size() && s[i] != '"'; ++i) {
        char c = s[i];
        // A backslash that is the very last character has nothing to escape and is kept as it is.
        if (c != '\\' || i + 1 >= s.size()) {
            out += c;
            continue;
        }
        c = s[++i];
        switch (c) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u':
                // Only the control characters the simulator escapes this way.
                if (i + 4 < s.size()) {
                    // The four hex digits become one char: "001b" gives the byte 27.
                    out += static_cast<char>(std::stoi(s.substr(i + 1, 4), nullptr, 16));
                    i += 4;
                }
                break;
            default:
                // Covers the escapes that stand for themselves, such as \" and \\.
                out += c;
                break;
        }
    }
    // Text without a closing quote leaves `i` one past the size, so callers must compare it by
    // order and not for equality with the size.
    ++i;
    return out;
}

// Skips one value that is not a string: up to the ',' or '}' that ends it at its own depth.
std::string JsonOther(const std::string& s, std::size_t& i) {
    std::size_t begin = i;
    int depth = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            // Strings are stepped over whole, so a brace or comma inside one does not count.
            // JsonString stops after the closing quote, and the step back makes up for the loop's
            // own increment.
            JsonString(s, i);
            --i;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        } else if ((c == ',' || c == '}') && depth == 0) {
            // In {"a":[1,2]},"b":3 the comma inside the brackets is at depth 2 and is passed over.
            // The one after the closing brace is at depth 0 and ends the value.
            break;
        }
    }
    std::string v = s.substr(begin, i - begin);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.pop_back();
    return v;
}

void SkipSpace(const std::string& s, std::size_t& i) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
}

// Takes two digits at a time and drops an odd one at the end: "0aff1" gives 0x0a and 0xff. A pair
// that does not start with a hex digit makes std::stoi throw.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::vector<LogEntry> ReadEntries(const std::string& path) {
    std::vector<LogEntry> entries;
    std::istringstream lines(ReadFile(path));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        LogEntry e;
        std::string t = JsonField(line, "t_ms");
        // A missing field reads as an empty string, which std::stod would throw on.
        e.tMs = t.empty() ? 0 : std::stod(t);
        e.kind = JsonField(line, "kind");
        e.from = JsonField(line, "from");
        e.to = JsonField(line, "to");
        e.outcome = JsonField(line, "outcome");
        std::string hex = JsonField(line, "bytes");
        // An entry may carry its data under either name, and "bytes" is preferred. With neither,
        // the entry has no bytes.
        if (hex.empty()) hex = JsonField(line, "payload");
        e.bytes = FromHex(hex);
        // The whole line is kept, so that fields not unpacked here can still be looked up with
        // JsonField.
        e.raw = line;
        entries.push_back(std::move(e));
    }
    return entries;
}

// A variable that is set but empty counts as unset.
std::string FromEnvOr(const char* name, const char* built) {
    const char* v = std::getenv(name);
    return v && *v ? v : built;
}

}  // namespace

// Returns once the child has ended and its output is drained, or once it has been killed at the
// timeout. When the child cannot be started, r.err holds the reason in place of the child's own
// output.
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
        posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0);
    } else {
        // The copy made by dup2 does not carry the close-on-exec flag, so it stays open in the
        // child while the original closes.
        posix_spawn_file_actions_adddup2(actions.Get(), in.fd[0], 0);
    }
    posix_spawn_file_actions_adddup2(actions.Get(), out.fd[1], 1);
    posix_spawn_file_actions_adddup2(actions.Get(), err.fd[1], 2);
    pid_t pid = Spawn(argv, opts.env, actions, &r.err);
    if (pid < 0) return r;
    // The child has its own copies of these ends. If this process kept the writing ends open, its
    // reads would never see the end of the output.
    in.Close(0);
    out.Close(1);
    err.Close(1);
    // A blocking write of a large input could wait for a child that is itself waiting for its
    // output to be read, and neither would go on.
    for (int fd : {in.fd[1], out.fd[0], err.fd[0]}) fcntl(fd, F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    // With nothing to send, closing the pipe now lets the child see the end of its input at once.
    if (opts.stdinText.empty() || opts.stdinNull) in.Close(1);

    auto until = started + std::chrono::milliseconds(opts.timeoutMs);
    bool reaped = false;
    std::optional<Clock::time_point> drainUntil;
    while (true) {
        if (!reaped) {
            int status = 0;
            rusage usage{};
            // Polled without blocking, so the pipes are served while the child runs. wait4 also
            // hands over the resource usage that the CPU time comes from.
            if (wait4(pid, &status, WNOHANG, &usage) == pid) {
                reaped = true;
                Decode(status, r);
                r.cpuSeconds = CpuSeconds(usage);
                drainUntil = Clock::now() + std::chrono::milliseconds(kDrainMs);
            }
        }
        bool pipesOpen = out.fd[0] >= 0 || err.fd[0] >= 0;
        // A process that the child left behind may hold the pipes open, so after the child has
        // ended they are given only the drain time and not waited on for ever.
        if (reaped && (!pipesOpen || Clock::now() >= *drainUntil)) break;
        if (!reaped && Clock::now() >= until) {
            // The negative pid reaches the whole process group, including what the child started.
            // The child has not been reaped yet, so its pid cannot have passed to another process.
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            int status = 0;
            // This wait may block, since SIGKILL cannot be caught or ignored.
            waitpid(pid, &status, 0);
            Decode(status, r);
            r.timedOut = true;
            break;
        }
        // poll skips negative descriptors and leaves their revents at 0, so ends that are already
        // closed can stay in the array.
        pollfd fds[3] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}, {in.fd[1], POLLOUT, 0}};
        // The 10 ms limit brings the loop back to check on the child and the deadline even when no
        // pipe has anything to report.
        poll(fds, 3, 10);
        if (fds[0].revents) ReadSome(out.fd[0], r.out);
        if (fds[1].revents) ReadSome(err.fd[0], r.err);
        if (in.fd[1] >= 0 && fds[2].revents) {
            ssize_t n =
                write(in.fd[1], opts.stdinText.data() + written, opts.stdinText.size() - written);
            // A pipe may take only part of the text, so the next write goes on from here.
            if (n > 0) written += static_cast<std::size_t>(n);
            // A child that closed its input gives EPIPE. The rest of the text is then counted as
            // written, which closes the pipe below.
            if (n < 0 && errno != EAGAIN) written = opts.stdinText.size();
            if (written >= opts.stdinText.size()) in.Close(1);
        }
    }
    r.seconds = SecondsSince(started);
    // Done on the complete text, since a "\r\n" could be split between two reads.
    if (RunsUnderWine(argv)) {
        PlainLineEnds(r.out);
        PlainLineEnds(r.err);
    }
    return r;
}

std::string UtilityPath() { return FromEnvOr("VENDREL_BIN", VENDREL_BIN); }

std::string SimPath() { return FromEnvOr("VENDREL_SIM_BIN", VENDREL_SIM_BIN); }

bool UtilityIsWindowsProgram() { return IsWindowsProgram(UtilityPath()); }

// Error numbers differ by platform, so the expected ones follow the kind of program under test and
// not the system that the tests run on.
SocketErrors UtilitySocketErrors() {
    // WSAEADDRINUSE and WSAECONNREFUSED.
    if (UtilityIsWindowsProgram()) return {10048, 10061};
    return {EADDRINUSE, ECONNREFUSED};
}

bool WineServerIsInThisNamespace(std::string* why) {
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix == nullptr || *prefix == '\0') {
        *why = "WINEPREFIX is not set: give the wine programs a prefix of their own";
        return false;
    }
    struct stat st {};
    if (stat(prefix, &st) != 0) {
        *why = std::string("WINEPREFIX ") + prefix + ": " + std::strerror(errno);
        return false;
    }
    // A wineserver keeps a directory named after its prefix's device and inode open for as long
    // as it runs (its working directory changes while it works).
    char dirName[64];
    // Device 0x801 and inode 0x2a, for example, give "server-801-2a".
    std::snprintf(dirName, sizeof dirName, "server-%llx-%llx",
                  static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    const std::string mine = ReadLink("/proc/self/ns/net");
    if (mine.empty()) {
        *why = "cannot read /proc/self/ns/net";
        return false;
    }
    int found = 0;
    for (const auto& entry : Entries("/proc")) {
        const std::string pid = entry.filename().string();
        // Process directories have purely numeric names; the other entries of /proc are passed
        // over.
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string dir = "/proc/" + pid;
        // The comm file ends in a newline, so only the start of it is compared.
        if (ReadFile(dir + "/comm").rfind("wineserver", 0) != 0) continue;
        if (!HoldsOpen(pid, dirName)) continue;
        const std::string theirs = ReadLink(dir + "/ns/net");
        // A link that cannot be read is empty and so differs from `mine`: a server whose namespace
        // is unknown is refused too.
        if (theirs != mine) {
            *why = "the wineserver of WINEPREFIX=" + std::string(prefix) + " (pid " + pid +
                   ") runs in the network namespace " + (theirs.empty() ? "?" : theirs) +
                   ", not in this one (" + mine + ")";
            return false;
        }
        ++found;
    }
    if (found == 0) {
        *why = "no wineserver serves WINEPREFIX=" + std::string(prefix) +
               ": start one in this namespace first (wineserver -p)";
        return false;
    }
    return true;
}

// Needs both that no link but lo exists and that the namespace is not the one of PID 1. The reason
// doubles as the result: an empty one means private, and *why is then emptied as well.
bool InPrivateNamespace(std::string* why) {
    std::string reason;
    if (struct if_nameindex* links = if_nameindex()) {
        for (struct if_nameindex* l = links; l->if_index != 0; ++l) {
            if (std::strcmp(l->if_name, "lo") != 0) reason += std::string(" ") + l->if_name;
        }
        if_freenameindex(links);
        if (!reason.empty()) reason = "links other than lo exist:" + reason;
    } else {
        reason = std::string("cannot list the links: ") + std::strerror(errno);
    }
    if (reason.empty()) {
        std::error_code e1, e2;
        auto mine = std::filesystem::read_symlink("/proc/self/ns/net", e1);
        auto init = std::filesystem::read_symlink("/proc/1/ns/net", e2);
        // When either link cannot be read, as /proc/1 may not be for an ordinary user, this
        // comparison is left out and the list of links alone decides.
        if (!e1 && !e2 && mine == init) reason = "this is the network namespace of PID 1";
    }
    if (why) *why = reason;
    return reason.empty();
}

void NamespaceTest::SetUp() {
    std::string why;
    if (!InPrivateNamespace(&why)) {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on the
        // host's real network.
        GTEST_FAIL() << "not in a private network namespace (" << why
                     << "); run this test through tests/netns-run, as ctest does";
    }
    // A launcher calls for the same check, even when the utility's path does not end in ".exe".
    if ((UtilityIsWindowsProgram() || !Launcher().empty()) && !WineServerIsInThisNamespace(&why)) {
        GTEST_FAIL() << why;
    }
}

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the X's, so this must be an array that can be changed.
    char pattern[] = "/tmp/vendrel-test-XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
    if (path.empty())
        ADD_FAILURE() << "cannot make a directory under /tmp: " << std::strerror(errno);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing. The path is empty when the directory
    // could not be made, and then there is nothing to remove.
    if (!path.empty()) std::filesystem::remove_all(path, ec);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

FakeOpener::FakeOpener() {
    std::string script = dir.File("xdg-open");
    {
        // The inner block closes the file before anything runs it, because Linux refuses to
        // execute a file that is still open for writing.
        std::ofstream out(script);
        out << "#!/bin/sh\n"
            << "# Records the URL it was asked to open instead of opening it.\n"
            << "printf '%s\\n' \"$1\" >> '" << dir.File("urls") << "'\n";
    }
    chmod(script.c_str(), 0755);
}

// The directory comes first, so the fake is found ahead of a real xdg-open, while the rest of the
// path still serves other commands.
std::string FakeOpener::PathEnv() const {
    const char* old = std::getenv("PATH");
    return "PATH=" + dir.Path() + ":" + (old ? old : "/usr/bin:/bin");
}

std::vector<std::string> FakeOpener::Urls() const {
    std::vector<std::string> urls;
    std::istringstream lines(ReadFile(dir.File("urls")));
    for (std::string line; std::getline(lines, line);) {
        // Wine's browser launcher hands a URL on in its canonical form: "/" for an empty path.
        const std::size_t host = line.find("://");
        if (UtilityIsWindowsProgram() && host != std::string::npos &&
            line.find('/', host + 3) == line.size() - 1) {
            line.pop_back();
        }
        urls.push_back(line);
    }
    return urls;
}

// Walks the members of the outermost object in order and returns the first with this name; names
// inside nested values are not seen. Strings come back unescaped and other values as their raw
// text. A missing name, malformed text and an empty string all give an empty result.
std::string JsonField(const std::string& json, const std::string& name) {
    std::size_t i = json.find('{');
    if (i == std::string::npos) return {};
    ++i;
    while (i < json.size()) {
        SkipSpace(json, i);
        if (i >= json.size() || json[i] != '"') return {};
        std::string key = JsonString(json, i);
        SkipSpace(json, i);
        if (i >= json.size() || json[i] != ':') return {};
        ++i;
        SkipSpace(json, i);
        std::string value =
            i < json.size() && json[i] == '"' ? JsonString(json, i) : JsonOther(json, i);
        if (key == name) return value;
        SkipSpace(json, i);
        if (i >= json.size() || json[i] != ',') return {};
        ++i;
    }
    return {};
}

// Returns when the sim has made its ready file, has ended early or has run out of time. Each
// failure is recorded in the test, and `ready` is set only on success.
Sim::Sim(const std::vector<std::string>& args, const std::vector<std::string>& env,
         const std::vector<std::string>& launcher) {
    if (dir.Path().empty()) return;
    std::vector<std::string> argv = launcher;
    const std::vector<std::string> own = {SimPath(),
                                          "--log",
                                          dir.File("log.jsonl"),
                                          "--state",
                                          dir.File("state.json"),
                                          "--ready-file",
                                          dir.File("ready"),
                                          "--capture",
                                          dir.File("capture.jsonl")};
    argv.insert(argv.end(), own.begin(), own.end());
    argv.insert(argv.end(), args.begin(), args.end());
    FileActions actions;
    // Output goes to files and not pipes, so the sim cannot stall on a full pipe while nobody
    // reads, and the text can be read at any time.
    posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.Get(), 1, dir.File("out.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(actions.Get(), 2, dir.File("err.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string why;
    pid = Spawn(argv, env, actions, &why);
    if (pid < 0) {
        ADD_FAILURE() << why;
        return;
    }
    auto until = Clock::now() + std::chrono::milliseconds(kSimReadyMs);
    while (!std::filesystem::exists(dir.File("ready"))) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // The child has been reaped, so its pid may be reused. Clearing it keeps Stop from
            // signalling another process.
            pid = -1;
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            ADD_FAILURE() << "vendrel-sim ended before it was ready (exit " << exitCode
                          << "): " << Err();
            return;
        }
        if (MsLeft(until) == 0) {
            ADD_FAILURE() << "vendrel-sim not ready after " << kSimReadyMs << " ms: " << Err();
            Stop();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ready = true;
}

Sim::~Sim() { Stop(); }

// May be called again, as the destructor does: once the child is gone, it only returns the stored
// exit code.
int Sim::Stop() {
    if (pid < 0) return exitCode;
    kill(pid, SIGTERM);
    auto until = Clock::now() + std::chrono::milliseconds(kSimStopMs);
    int status = 0;
    bool ended = false;
    while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && MsLeft(until) > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ended) {
        // Reached only when SIGTERM did not end the sim in time. The whole group goes, so a
        // launcher's own children do not stay behind.
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    // Only a normal exit within the time limit gives the real code; an end by a signal gives -1.
    exitCode = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid = -1;
    return exitCode;
}

// Each call reads the file afresh, so a test can poll it while the sim runs.
std::vector<LogEntry> Sim::Log() const { return ReadEntries(dir.File("log.jsonl")); }

std::vector<LogEntry> Sim::Log(const std::string& kind) const {
    std::vector<LogEntry> all = Log();
    std::erase_if(all, [&](const LogEntry& e) { return e.kind != kind; });
    return all;
}

std::vector<LogEntry> Sim::Captured() const { return ReadEntries(dir.File("capture.jsonl")); }

std::string Sim::State() const { return ReadFile(dir.File("state.json")); }

std::string Sim::StateField(const std::string& name) const { return JsonField(State(), name); }

std::string Sim::Out() const { return ReadFile(dir.File("out.txt")); }

std::string Sim::Err() const { return ReadFile(dir.File("err.txt")); }

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        // Checks once more at the deadline, in case the condition came true during the last sleep.
        if (MsLeft(until) == 0) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace harness
