// POSIX backend: BSD sockets, nanosleep, posix_spawnp, termios.
#include "platform/interrupt_text.h"
#include "platform/line_text.h"
#include "platform/neighbour_text.h"
#include "platform/platform.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace platform {
namespace {

int Fd(Socket s) { return static_cast<int>(s); }

Socket FromFd(int fd) { return fd < 0 ? kInvalidSocket : static_cast<Socket>(fd); }

sockaddr_in MakeAddress(Ipv4 address, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    std::memcpy(&sa.sin_addr, address.octet, 4);
    return sa;
}

Ipv4 FromInAddr(const in_addr& a) {
    Ipv4 out{};
    std::memcpy(out.octet, &a, 4);
    return out;
}

// One datagram's message: its peer address, one buffer, and room for control data.
msghdr Message(sockaddr_in& peer, iovec& iov, unsigned char* control, std::size_t size) {
    msghdr mh{};
    mh.msg_name = &peer;
    mh.msg_namelen = sizeof peer;
    mh.msg_iov = &iov;
    mh.msg_iovlen = 1;
    mh.msg_control = control;
    mh.msg_controllen = size;
    return mh;
}

// Waits for a non-blocking connect to complete; false with errno set when it fails or when
// `timeoutMs` pass first (ETIMEDOUT).
bool AwaitConnection(int fd, unsigned timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLOUT, 0};
        const int r = poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return false;
        if (err != 0) {
            errno = err;
            return false;
        }
        return true;
    }
}

// The terminal mode an interruption puts back; the flag is set after the mode it announces.
termios savedTerminal{};
std::atomic<bool> terminalSaved{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler reads it");

// Set by SetUpProcess when the process began with standard output closed: what is written there
// reaches the null device put in its place, nobody.
bool stdoutClosedAtStart = false;

// How long a write waits for room with no byte going out: a pipe that nobody empties
// meanwhile is given up on.
constexpr long kStallMs = 1000;

long long MonotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Writes all of `data`, waiting for room before each write, so that a blocking pipe which
// nobody empties for a second fails as a non-blocking one does, never blocks for ever. Each
// write is at most PIPE_BUF bytes, which a pipe with room takes without blocking. A stop signal
// that waits for the run's end (held) ends the waiting at once. Async-signal-safe.
bool WriteAll(int fd, const char* data, std::size_t len) {
    long long since = MonotonicMs();
    while (len > 0) {
        const long long waited = MonotonicMs() - since;
        if (waited >= kStallMs || (waited > 0 && interrupt::held.load() != 0)) return false;
        pollfd p{fd, POLLOUT, 0};
        const int r = poll(&p, 1, static_cast<int>(std::min<long long>(100, kStallMs - waited)));
        if (r < 0 && errno != EINTR) return false;
        if (r <= 0) continue;
        if ((p.revents & POLLNVAL) != 0) return false;
        // POLLERR and POLLHUP (the reader has gone) are left to the write to report.
        const ssize_t n = write(fd, data, std::min<std::size_t>(len, PIPE_BUF));
        if (n > 0) {
            data += n;
            len -= static_cast<std::size_t>(n);
            since = MonotonicMs();
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        return false;
    }
    return true;
}

bool WriteOut(int saved, const char* data, std::size_t len) {
    if (stdoutClosedAtStart) return false;
    return WriteAll(saved >= 0 ? saved : 1, data, len);
}

const char* SignalName(int sig) {
    switch (sig) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

// The signals that ask the process to end; each is blocked while the handler of another runs.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnInterrupt(int sig) {
    const int saved = errno;
    if (terminalSaved.load()) tcsetattr(0, TCSANOW, &savedTerminal);
    const int n = interrupt::length.load();
    // Nothing more can be done about a standard error that cannot be written.
    if (n > 0) WriteAll(2, interrupt::text, static_cast<std::size_t>(n));
    const interrupt::Outcome outcome = interrupt::Leave(
        sig, SignalName(sig),
        [](int where, const char* data, std::size_t len) { return WriteOut(where, data, len); });
    errno = saved;
    switch (outcome) {
        case interrupt::Outcome::kDeferred:
            return;  // ReleaseInterruptions raises it once the run's end is written
        case interrupt::Outcome::kBusy:
            for (;;) pause();  // the interruption on another thread ends the process
        case interrupt::Outcome::kFailed:
            WriteAll(2, kReportLostLine, sizeof kReportLostLine - 1);
            _exit(255);
        case interrupt::Outcome::kWritten:
            break;
    }
    // The default action happens once this handler returns and the signal is unblocked.
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

void SetUpProcess() {
    signal(SIGPIPE, SIG_IGN);
    // Lowest first, so that each open takes the number it is meant for.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == 1) stdoutClosedAtStart = true;
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    for (int sig : kStopSignals) {
        // A signal ignored from the start (nohup, a background job) stays ignored.
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction on {};
        on.sa_handler = OnInterrupt;
        // A handler that returns (a signal held while the run writes its end) must not cut
        // that writing short.
        on.sa_flags = SA_RESTART;
        sigemptyset(&on.sa_mask);
        for (int other : kStopSignals) sigaddset(&on.sa_mask, other);
        sigaction(sig, &on, nullptr);
    }
}

void SetInterruptReport(int saved, const std::string& report) { interrupt::Keep(saved, report); }

void HoldInterruptions() {
    if (!interrupt::Hold()) {
        for (;;) pause();  // the interruption writing ends the process
    }
}

void ReleaseInterruptions() {
    const int sig = interrupt::Release();
    if (sig == 0) return;
    signal(sig, SIG_DFL);
    raise(sig);
}

int StderrColumns() {
    winsize ws{};
    if (ioctl(2, TIOCGWINSZ, &ws) != 0) return 0;
    return ws.ws_col;
}

void SetInterruptText(const char* text) { interrupt::Store(text); }

// A peer that closes its end raises no SIGPIPE: Send passes MSG_NOSIGNAL, and SetUpProcess
// ignores the signal for the standard streams.
int StartSocketLibrary() { return 0; }

void CleanupSocketLibrary() {}

int LastSocketError() { return errno; }

Socket OpenUdpSocket() { return FromFd(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)); }

Socket OpenTcpSocket() { return FromFd(socket(AF_INET, SOCK_STREAM, 0)); }

void CloseSocket(Socket s) {
    if (s != kInvalidSocket) close(Fd(s));
}

void Shutdown(Socket s) { shutdown(Fd(s), SHUT_RDWR); }

void ShutdownSending(Socket s) { shutdown(Fd(s), SHUT_WR); }

void StopReceiver(UniqueSocket& s, std::thread& receiver) {
    // shutdown wakes a blocked recv on a connection; the descriptor is closed only once nobody
    // can be using it any more.
    if (s.Valid()) shutdown(Fd(s.Get()), SHUT_RDWR);
    if (receiver.joinable()) receiver.join();
    s.Reset();
}

bool Bind(Socket s, Ipv4 address, std::uint16_t port) {
    sockaddr_in sa = MakeAddress(address, port);
    return bind(Fd(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

bool SetBroadcast(Socket s) {
    int bOptVal = 1;
    return setsockopt(Fd(s), SOL_SOCKET, SO_BROADCAST, &bOptVal, sizeof bOptVal) == 0;
}

bool SetReuseAddress(Socket s) {
    int on = 1;
    return setsockopt(Fd(s), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

std::uint16_t LocalPort(Socket s) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getsockname(Fd(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

int SendTo(Socket s, const void* data, int len, Ipv4 to, std::uint16_t port) {
    sockaddr_in sa = MakeAddress(to, port);
    return static_cast<int>(sendto(Fd(s), data, static_cast<size_t>(len), 0,
                                   reinterpret_cast<sockaddr*>(&sa), sizeof sa));
}

int ReceiveDatagram(Socket s, void* buf, int cap) {
    // A datagram longer than `cap` is cut short by the kernel; no error is reported.
    return static_cast<int>(recv(Fd(s), buf, static_cast<size_t>(cap), 0));
}

bool EnableDestinationInfo(Socket s) {
#if defined(IP_PKTINFO)
    int on = 1;
    return setsockopt(Fd(s), IPPROTO_IP, IP_PKTINFO, &on, sizeof on) == 0;
#elif defined(IP_RECVDSTADDR)
    int on = 1;
    return setsockopt(Fd(s), IPPROTO_IP, IP_RECVDSTADDR, &on, sizeof on) == 0;
#else
    (void)s;
    return false;
#endif
}

int ReceiveDatagramFrom(Socket s, void* buf, int cap, Ipv4* from, std::uint16_t* fromPort, Ipv4* to,
                        unsigned* arrivedOn) {
    sockaddr_in src{};
    iovec iov{buf, static_cast<size_t>(cap)};
    alignas(cmsghdr) unsigned char control[128];
    msghdr mh = Message(src, iov, control, sizeof control);
    ssize_t n = recvmsg(Fd(s), &mh, 0);
    if (n < 0) return -1;
    if (from) *from = FromInAddr(src.sin_addr);
    if (fromPort) *fromPort = ntohs(src.sin_port);
    if (arrivedOn) *arrivedOn = 0;
    if (to || arrivedOn) {
        if (to) *to = kAnyAddress;
        for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c)) {
#if defined(IP_PKTINFO)
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                if (to) *to = FromInAddr(info.ipi_addr);
                if (arrivedOn) *arrivedOn = static_cast<unsigned>(info.ipi_ifindex);
            }
#elif defined(IP_RECVDSTADDR)
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVDSTADDR) {
                in_addr a{};
                std::memcpy(&a, CMSG_DATA(c), sizeof a);
                if (to) *to = FromInAddr(a);
            }
#endif
        }
    }
    return static_cast<int>(n);
}

bool Connect(Socket s, Ipv4 to, std::uint16_t port) {
    sockaddr_in sa = MakeAddress(to, port);
    return connect(Fd(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

bool ConnectWithin(Socket s, Ipv4 to, std::uint16_t port, unsigned timeoutMs) {
    const int fd = Fd(s);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    sockaddr_in sa = MakeAddress(to, port);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    if (!ok && errno == EINPROGRESS) ok = AwaitConnection(fd, timeoutMs);
    const int err = errno;
    fcntl(fd, F_SETFL, flags);  // the connection's receives block again
    errno = err;
    return ok;
}

bool Listen(Socket s, int backlog) { return listen(Fd(s), backlog) == 0; }

Socket Accept(Socket s, Ipv4* peer) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    int fd = accept(Fd(s), reinterpret_cast<sockaddr*>(&sa), &len);
    if (fd >= 0 && peer) *peer = FromInAddr(sa.sin_addr);
    return FromFd(fd);
}

int Send(Socket s, const void* data, int len, int flags) {
    return static_cast<int>(send(Fd(s), data, static_cast<size_t>(len), flags | MSG_NOSIGNAL));
}

int Receive(Socket s, void* buf, int cap) {
    return static_cast<int>(recv(Fd(s), buf, static_cast<size_t>(cap), 0));
}

bool SetAbortiveClose(Socket s) {
    linger l{};
    l.l_onoff = 1;
    l.l_linger = 0;
    return setsockopt(Fd(s), SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0;
}

bool SetNoDelay(Socket s) {
    const int on = 1;
    return setsockopt(Fd(s), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

int ListBroadcastInterfaces(std::vector<Interface>& out) {
    out.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return -1;
    int n = 0;
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        const unsigned flags = i->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_BROADCAST) || (flags & IFF_LOOPBACK)) continue;
        Interface f;
        f.index = if_nametoindex(i->ifa_name);
        if (f.index == 0) continue;
        f.address = FromInAddr(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr);
        std::snprintf(f.name, sizeof f.name, "%s", i->ifa_name);
        ++n;
        if (out.size() < kMaxInterfaces) out.push_back(f);
    }
    freeifaddrs(list);
    return n;
}

void InterfaceName(unsigned index, char (&name)[64]) {
    char buf[IF_NAMESIZE] = {};
    name[0] = '\0';
    if (index != 0 && if_indextoname(index, buf) != nullptr) {
        std::snprintf(name, sizeof name, "%s", buf);
    }
}

#if !defined(__APPLE__)
// macOS has no /proc: its neighbour table is read in neighbours_macos.cpp.
bool NeighbourMac(unsigned index, Ipv4 address, std::uint8_t (&mac)[6]) {
    char device[IF_NAMESIZE] = {};
    if (index == 0 || if_indextoname(index, device) == nullptr) return false;
    std::FILE* file = std::fopen("/proc/net/arp", "re");
    if (file == nullptr) return false;
    // A table is some 80 bytes an entry, and the kernel keeps a few thousand at most.
    constexpr std::size_t kMaxTable = 4 * 1024 * 1024;
    std::string table;
    char chunk[4096];
    std::size_t n = 0;
    while (table.size() < kMaxTable && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        table.append(chunk, n);
    }
    const bool read = !std::ferror(file);
    std::fclose(file);
    return read && ArpTableMac(table, address, device, mac);
}
#endif

namespace {

#if defined(IP_PKTINFO) && defined(__linux__)
// Sends one datagram out of the interface `index`, from `source` (0.0.0.0: the interface's own
// address), whatever the routing says: no privilege is needed to choose them per datagram.
// `flags` as for sendmsg.
int SendWithPacketInfo(int fd, const void* data, int len, sockaddr_in& to, unsigned index,
                       Ipv4 source, int flags = 0) {
    iovec iov{const_cast<void*>(data), static_cast<size_t>(len)};
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr mh = Message(to, iov, control, sizeof control);
    cmsghdr* c = CMSG_FIRSTHDR(&mh);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_ifindex = static_cast<int>(index);
    std::memcpy(&info.ipi_spec_dst, source.octet, 4);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    return static_cast<int>(sendmsg(fd, &mh, flags));
}
#elif defined(IP_BOUND_IF)
// Binds the socket to the interface itself; each request uses a fresh socket.
bool BindToInterface(int fd, unsigned index) {
    return setsockopt(fd, IPPROTO_IP, IP_BOUND_IF, &index, sizeof index) == 0;
}
#endif

}  // namespace

int SendToVia(Socket s, const void* data, int len, Ipv4 to, std::uint16_t port,
              const Interface& via) {
    sockaddr_in sa = MakeAddress(to, port);
#if defined(IP_PKTINFO) && defined(__linux__)
    return SendWithPacketInfo(Fd(s), data, len, sa, via.index, via.address);
#else
#if defined(IP_BOUND_IF)
    if (!BindToInterface(Fd(s), via.index)) return -1;
#else
    if (!Bind(s, via.address, 0)) return -1;
#endif
    return static_cast<int>(sendto(Fd(s), data, static_cast<size_t>(len), 0,
                                   reinterpret_cast<sockaddr*>(&sa), sizeof sa));
#endif
}

int SendToOn(Socket s, const void* data, int len, Ipv4 to, std::uint16_t port, unsigned index) {
#if defined(IP_PKTINFO) && defined(__linux__)
    // With the interface given, the kernel still picks the next hop by the routes of that
    // interface: a destination in none of its networks would go to the router of its default
    // route (on a bench, often one that is not there). MSG_DONTROUTE keeps to the routes of
    // the link itself, and one that none covers is taken to be on the link: the kernel asks
    // for the destination there.
    if (index != 0) {
        sockaddr_in sa = MakeAddress(to, port);
        return SendWithPacketInfo(Fd(s), data, len, sa, index, kAnyAddress, MSG_DONTROUTE);
    }
#elif defined(IP_BOUND_IF)
    if (index != 0 && !BindToInterface(Fd(s), index)) return -1;
#else
    (void)index;
#endif
    return SendTo(s, data, len, to, port);
}

bool SendsOnInterface() {
#if (defined(IP_PKTINFO) && defined(__linux__)) || defined(IP_BOUND_IF)
    return true;
#else
    return false;
#endif
}

bool SendsOnLinkOffNetwork() {
#if defined(IP_PKTINFO) && defined(__linux__)
    return true;
#else
    return false;  // IP_BOUND_IF keeps to the interface's routes, its default route too
#endif
}

bool ListHostNetworks(std::vector<HostNetwork>& out) {
    out.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        if (i->ifa_netmask == nullptr || !(i->ifa_flags & IFF_UP)) continue;
        HostNetwork n;
        n.address = FromInAddr(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr);
        n.mask = FromInAddr(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr);
        out.push_back(n);
    }
    freeifaddrs(list);
    return true;
}

std::string AddAddressCommand(const char* name, Ipv4 address, Ipv4 mask) {
    char line[160];
    const auto& a = address.octet;
#if defined(__APPLE__)
    const auto& m = mask.octet;
    std::snprintf(line, sizeof line, "sudo ifconfig %s alias %d.%d.%d.%d %d.%d.%d.%d", name, a[0],
                  a[1], a[2], a[3], m[0], m[1], m[2], m[3]);
#else
    int prefix = 0;
    for (std::uint8_t o : mask.octet) {
        for (int bit = 7; bit >= 0 && (o >> bit & 1); --bit) ++prefix;
        if (o != 0xFF) break;
    }
    std::snprintf(line, sizeof line, "sudo ip addr add %d.%d.%d.%d/%d dev %s", a[0], a[1], a[2],
                  a[3], prefix, name);
#endif
    return line;
}

bool WaitReadable(Socket s, int timeoutMs) {
    pollfd p{Fd(s), POLLIN, 0};
    return poll(&p, 1, timeoutMs) > 0;
}

void SleepMs(unsigned ms) {
    timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

static sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

void WatchStopSignals() {
    // Threads started later inherit the mask: a stop signal stays pending for the process
    // until WaitStopSignal takes it.
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool WaitStopSignal(unsigned timeoutMs) {
    const sigset_t set = StopSignals();
    const timespec t{static_cast<time_t>(timeoutMs / 1000),
                     static_cast<long>(timeoutMs % 1000) * 1000000L};
    return sigtimedwait(&set, nullptr, &t) > 0;
}

double ThreadCpuSeconds() {
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

namespace {

// Says what the opener's end means, or nothing when it opened the page.
void DescribeEnd(const char* opener, int status, OpenResult& r) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        r.opened = true;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        std::snprintf(r.why, sizeof r.why, "%s could not be started", opener);
    } else if (WIFEXITED(status)) {
        std::snprintf(r.why, sizeof r.why, "%s ended with exit code %d", opener,
                      WEXITSTATUS(status));
    } else {
        std::snprintf(r.why, sizeof r.why, "%s was ended by signal %d", opener,
                      WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
}

}  // namespace

OpenResult OpenUrl(const char* url, unsigned waitMs) {
#if defined(__APPLE__)
    const char* opener = "open";
#else
    const char* opener = "xdg-open";
#endif
    // Started with an argument vector, never through a shell; its output goes to /dev/null.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(opener), const_cast<char*>(url), nullptr};
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, opener, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    OpenResult r;
    if (err == ENOENT) {
        std::snprintf(r.why, sizeof r.why, "no %s on PATH", opener);
    } else if (err != 0) {
        std::snprintf(r.why, sizeof r.why, "%s could not be started: %s", opener,
                      std::strerror(err));
    } else {
        // Openers hand the page to the browser and end; one that runs on (a browser in the
        // terminal, say) is not waited for beyond `waitMs`.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            int status = 0;
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                DescribeEnd(opener, status, r);
                break;
            }
            if (done < 0 || std::chrono::steady_clock::now() >= until) {
                r.opened = true;
                break;
            }
            SleepMs(10);
        }
    }
#if !defined(__APPLE__)
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!r.opened && (x == nullptr || *x == '\0') && (wayland == nullptr || *wayland == '\0')) {
        const std::size_t n = std::strlen(r.why);
        std::snprintf(r.why + n, sizeof r.why - n,
                      "; no desktop session (DISPLAY and WAYLAND_DISPLAY are unset)");
    }
#endif
    return r;
}

int DivertStdoutToStderr() {
    std::fflush(stdout);
    const int saved = dup(1);
    if (saved < 0) return -1;
    if (dup2(2, 1) < 0) {
        close(saved);
        return -1;
    }
    return saved;
}

bool WriteToSavedStdout(int saved, const char* data, std::size_t len) {
    std::fflush(stdout);
    return WriteOut(saved, data, len);
}

bool StdinIsTerminal() { return isatty(0) == 1; }

bool StderrIsTerminal() { return isatty(2) == 1; }

namespace {

// While a line is read, a stop signal interrupts the read instead of restarting it: a runtime
// that hands a signal on only between calls (ThreadSanitizer's) then gets to run the handler,
// which ends the process. Nothing at the prompt needs the restart that the run's own writing does.
class ReadsInterrupted {
  public:
    ReadsInterrupted() {
        for (std::size_t k = 0; k < std::size(kStopSignals); ++k) {
            struct sigaction now {};
            if (sigaction(kStopSignals[k], nullptr, &now) != 0) continue;
            if (now.sa_handler != OnInterrupt) continue;
            saved[k] = now;
            now.sa_flags &= ~SA_RESTART;
            changed[k] = sigaction(kStopSignals[k], &now, nullptr) == 0;
        }
    }
    ~ReadsInterrupted() {
        for (std::size_t k = 0; k < std::size(kStopSignals); ++k) {
            if (changed[k]) sigaction(kStopSignals[k], &saved[k], nullptr);
        }
    }
    ReadsInterrupted(const ReadsInterrupted&) = delete;
    ReadsInterrupted& operator=(const ReadsInterrupted&) = delete;

  private:
    struct sigaction saved[std::size(kStopSignals)]{};
    bool changed[std::size(kStopSignals)] = {};
};

}  // namespace

bool ReadSecretLine(char* buf, std::size_t cap, bool* refused) {
    *refused = false;
    if (cap == 0) return false;
    LineText line(buf, cap, refused);
    const ReadsInterrupted interruptible;
    termios old{};
    bool restore = tcgetattr(0, &old) == 0;
    if (restore) {
        // An interruption while echo is off puts this mode back before the process ends.
        savedTerminal = old;
        terminalSaved.store(true);
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(0, TCSAFLUSH, &quiet);
    }
    bool got = false;
    for (;;) {
        char c = 0;
        ssize_t r = read(0, &c, 1);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got = true;
        if (c == '\n' || c == '\r') break;
        line.Put(c);
    }
    line.End();
    if (restore) {
        tcsetattr(0, TCSAFLUSH, &old);
        terminalSaved.store(false);
    }
    return got;
}

}  // namespace platform
