// Win32 backend: Winsock (requested at version 1.1), Sleep, ShellExecuteA, the console.
#include "platform/interrupt_text.h"
#include "platform/line_text.h"
#include "platform/platform.h"

// winsock2.h must come before windows.h, and iphlpapi.h after both.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>
#include <windows.h>
#include <iphlpapi.h>
#include <shellapi.h>
// clang-format on

#include <io.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace platform {
namespace {

SOCKET Handle(Socket s) { return static_cast<SOCKET>(s); }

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

WSADATA ws;

// Waits for a non-blocking connect to complete; false with the last socket error set when it
// fails or when `timeoutMs` pass first (WSAETIMEDOUT).
bool AwaitConnection(SOCKET h, unsigned timeoutMs) {
    fd_set done, failed;
    FD_ZERO(&done);
    FD_ZERO(&failed);
    FD_SET(h, &done);
    FD_SET(h, &failed);
    timeval tv{static_cast<long>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000) * 1000};
    const int r = select(0, nullptr, &done, &failed, &tv);
    if (r == SOCKET_ERROR) return false;
    if (r == 0) {
        WSASetLastError(WSAETIMEDOUT);
        return false;
    }
    if (FD_ISSET(h, &failed)) {
        int err = 0;
        int len = sizeof err;
        getsockopt(h, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
        WSASetLastError(err != 0 ? err : WSAECONNREFUSED);
        return false;
    }
    return true;
}

// The console mode a control event puts back; the flag is set after the mode it announces. The
// handler runs on a thread of its own.
DWORD savedConsoleMode = 0;
std::atomic<bool> consoleModeSaved{false};

const char* EventName(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            return "Ctrl+C";
        case CTRL_BREAK_EVENT:
            return "Ctrl+Break";
        case CTRL_CLOSE_EVENT:
            return "the console's close";
        case CTRL_LOGOFF_EVENT:
            return "the user's logoff";
        default:
            return "the system's shutdown";
    }
}

bool WriteHandle(HANDLE h, const char* data, std::size_t len) {
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return false;
    while (len > 0) {
        DWORD written = 0;
        if (!WriteFile(h, data, static_cast<DWORD>(len), &written, nullptr) || written == 0)
            return false;
        data += written;
        len -= written;
    }
    return true;
}

HANDLE FdHandle(int fd) {
    const intptr_t h = _get_osfhandle(fd);
    return h == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(h);
}

// What the system's own handler ends a process with on a console's control event.
constexpr UINT kControlExit = 0xC000013A;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (consoleModeSaved.load()) SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), savedConsoleMode);
    const int n = interrupt::length.load();
    if (n > 0)
        WriteHandle(GetStdHandle(STD_ERROR_HANDLE), interrupt::text, static_cast<std::size_t>(n));
    const interrupt::Outcome outcome =
        interrupt::Leave(static_cast<int>(event) + 1, EventName(event),
                         [](int where, const char* data, std::size_t len) {
                             return WriteHandle(FdHandle(where), data, len);
                         });
    switch (outcome) {
        case interrupt::Outcome::kDeferred:
        case interrupt::Outcome::kBusy:
            // The run's end, or another event's report, is being written: a closing console
            // ends the process once this handler returns, so it waits (within the system's
            // bound of five seconds) for the writer, which ends the process itself.
            for (int k = 0; k < 400 && interrupt::state.load() != interrupt::kDone; ++k) Sleep(10);
            break;
        case interrupt::Outcome::kFailed:
            WriteHandle(GetStdHandle(STD_ERROR_HANDLE), kReportLostLine,
                        sizeof kReportLostLine - 1);
            ExitProcess(static_cast<UINT>(-1));
        case interrupt::Outcome::kWritten:
            break;
    }
    // Not handled here: the system's own handler ends the process as the event does.
    return FALSE;
}

}  // namespace

void SetUpProcess() {
    // Sockets are no descriptors here and a broken pipe raises no signal: only the console's
    // control events need a handler. It runs on a thread of its own.
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void SetInterruptText(const char* text) { interrupt::Store(text); }

void SetInterruptReport(int saved, const std::string& report) { interrupt::Keep(saved, report); }

void HoldInterruptions() {
    if (!interrupt::Hold()) Sleep(INFINITE);  // the handler writing ends the process
}

void ReleaseInterruptions() {
    if (interrupt::Release() != 0) ExitProcess(kControlExit);
}

int StderrColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

int StartSocketLibrary() { return WSAStartup(0x0101, &ws); }

void CleanupSocketLibrary() { WSACleanup(); }

int LastSocketError() { return WSAGetLastError(); }

Socket OpenUdpSocket() { return static_cast<Socket>(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)); }

Socket OpenTcpSocket() { return static_cast<Socket>(socket(AF_INET, SOCK_STREAM, 0)); }

void CloseSocket(Socket s) {
    if (s != kInvalidSocket) closesocket(Handle(s));
}

void Shutdown(Socket s) { shutdown(Handle(s), SD_BOTH); }

void ShutdownSending(Socket s) { shutdown(Handle(s), SD_SEND); }

void StopReceiver(UniqueSocket& s, std::thread& receiver) {
    // Winsock fails a pending recv when its socket is closed. The handle is given up only once
    // the thread, which reads it, has ended.
    if (s.Valid()) {
        shutdown(Handle(s.Get()), SD_BOTH);
        closesocket(Handle(s.Get()));
    }
    if (receiver.joinable()) receiver.join();
    s.Release();
}

bool Bind(Socket s, Ipv4 address, std::uint16_t port) {
    sockaddr_in sa = MakeAddress(address, port);
    return bind(Handle(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

bool SetBroadcast(Socket s) {
    int bOptVal = 1;
    return setsockopt(Handle(s), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&bOptVal),
                      sizeof bOptVal) == 0;
}

bool SetReuseAddress(Socket s) {
    int on = 1;
    return setsockopt(Handle(s), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on),
                      sizeof on) == 0;
}

std::uint16_t LocalPort(Socket s) {
    sockaddr_in sa{};
    int len = sizeof sa;
    if (getsockname(Handle(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

int SendTo(Socket s, const void* data, int len, Ipv4 to, std::uint16_t port) {
    sockaddr_in sa = MakeAddress(to, port);
    return sendto(Handle(s), static_cast<const char*>(data), len, 0,
                  reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

int ReceiveDatagram(Socket s, void* buf, int cap) {
    int n = recv(Handle(s), static_cast<char*>(buf), cap, 0);
    // Winsock fills the buffer and reports a longer datagram as WSAEMSGSIZE.
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEMSGSIZE) return cap;
    return n;
}

bool EnableDestinationInfo(Socket s) {
    DWORD on = 1;
    return setsockopt(Handle(s), IPPROTO_IP, IP_PKTINFO, reinterpret_cast<const char*>(&on),
                      sizeof on) == 0;
}

// WSARecvMsg, the only Winsock receive that hands over IP_PKTINFO, is reached through a
// function pointer that the provider gives out; null where it does not.
LPFN_WSARECVMSG RecvMsgFunction(SOCKET s) {
    LPFN_WSARECVMSG fn = nullptr;
    GUID guid = WSAID_WSARECVMSG;
    DWORD bytes = 0;
    if (WSAIoctl(s, SIO_GET_EXTENSION_FUNCTION_POINTER, &guid, sizeof guid, &fn, sizeof fn, &bytes,
                 nullptr, nullptr) != 0)
        return nullptr;
    return fn;
}

int ReceiveDatagramFrom(Socket s, void* buf, int cap, Ipv4* from, std::uint16_t* fromPort, Ipv4* to,
                        unsigned* arrivedOn) {
    sockaddr_in src{};
    if (to) *to = kAnyAddress;
    if (arrivedOn) *arrivedOn = 0;
    int n = SOCKET_ERROR;
    LPFN_WSARECVMSG recvMsg = arrivedOn ? RecvMsgFunction(Handle(s)) : nullptr;
    if (recvMsg != nullptr) {
        WSABUF data{static_cast<ULONG>(cap), static_cast<char*>(buf)};
        char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))] = {};
        WSAMSG mh{};
        mh.name = reinterpret_cast<sockaddr*>(&src);
        mh.namelen = sizeof src;
        mh.lpBuffers = &data;
        mh.dwBufferCount = 1;
        mh.Control = WSABUF{sizeof control, control};
        DWORD got = 0;
        if (recvMsg(Handle(s), &mh, &got, nullptr, nullptr) == 0) {
            n = static_cast<int>(got);
        } else if (WSAGetLastError() == WSAEMSGSIZE) {
            n = cap;
        }
        if (n != SOCKET_ERROR) {
            for (WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&mh); c; c = WSA_CMSG_NXTHDR(&mh, c)) {
                if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
                IN_PKTINFO info{};
                std::memcpy(&info, WSA_CMSG_DATA(c), sizeof info);
                if (to) *to = FromInAddr(info.ipi_addr);
                *arrivedOn = info.ipi_ifindex;
            }
        }
    } else {
        // Plain recvfrom tells the sender only.
        int len = sizeof src;
        n = recvfrom(Handle(s), static_cast<char*>(buf), cap, 0, reinterpret_cast<sockaddr*>(&src),
                     &len);
        if (n == SOCKET_ERROR && WSAGetLastError() == WSAEMSGSIZE) n = cap;
    }
    if (n == SOCKET_ERROR) return -1;
    if (from) *from = FromInAddr(src.sin_addr);
    if (fromPort) *fromPort = ntohs(src.sin_port);
    return n;
}

bool Connect(Socket s, Ipv4 to, std::uint16_t port) {
    sockaddr_in sa = MakeAddress(to, port);
    return connect(Handle(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

bool ConnectWithin(Socket s, Ipv4 to, std::uint16_t port, unsigned timeoutMs) {
    const SOCKET h = Handle(s);
    u_long nonBlocking = 1;
    if (ioctlsocket(h, FIONBIO, &nonBlocking) != 0) return false;
    sockaddr_in sa = MakeAddress(to, port);
    bool ok = connect(h, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    if (!ok && WSAGetLastError() == WSAEWOULDBLOCK) ok = AwaitConnection(h, timeoutMs);
    const int err = WSAGetLastError();
    u_long blocking = 0;
    ioctlsocket(h, FIONBIO, &blocking);  // the connection's receives block again
    WSASetLastError(err);
    return ok;
}

bool Listen(Socket s, int backlog) { return listen(Handle(s), backlog) == 0; }

Socket Accept(Socket s, Ipv4* peer) {
    sockaddr_in sa{};
    int len = sizeof sa;
    SOCKET c = accept(Handle(s), reinterpret_cast<sockaddr*>(&sa), &len);
    if (c != INVALID_SOCKET && peer) *peer = FromInAddr(sa.sin_addr);
    return static_cast<Socket>(c);
}

int Send(Socket s, const void* data, int len, int flags) {
    return send(Handle(s), static_cast<const char*>(data), len, flags);
}

int Receive(Socket s, void* buf, int cap) {
    return recv(Handle(s), static_cast<char*>(buf), cap, 0);
}

bool SetAbortiveClose(Socket s) {
    linger l{};
    l.l_onoff = 1;
    l.l_linger = 0;
    return setsockopt(Handle(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l),
                      sizeof l) == 0;
}

bool SetNoDelay(Socket s) {
    const BOOL on = TRUE;
    return setsockopt(Handle(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                      sizeof on) == 0;
}

namespace {

// The host's IPv4 addresses, each with the index and mask of its interface (GetIpAddrTable), in
// the order the OS lists them; false when the table cannot be read. Read address by address and
// interface by interface (GetIfEntry2) rather than with GetAdaptersAddresses, which also gathers
// every adapter's routes, gateways and name servers: a host that once had hundreds of adapters
// (wine keeps every interface it ever saw) would make each listing take seconds.
bool AddressRows(std::vector<MIB_IPADDRROW>& rows) {
    rows.clear();
    ULONG size = 0;
    std::vector<unsigned char> buf;
    DWORD r = GetIpAddrTable(nullptr, &size, FALSE);
    // The size asked for can grow again when addresses come up between two calls.
    for (int tries = 0; r == ERROR_INSUFFICIENT_BUFFER && tries < 4; ++tries) {
        buf.resize(size);
        r = GetIpAddrTable(reinterpret_cast<MIB_IPADDRTABLE*>(buf.data()), &size, FALSE);
    }
    if (r == ERROR_NO_DATA || (r == NO_ERROR && buf.empty())) return true;  // no address at all
    if (r != NO_ERROR) return false;
    const auto* table = reinterpret_cast<const MIB_IPADDRTABLE*>(buf.data());
    rows.assign(table->table, table->table + table->dwNumEntries);
    // An address that is going or whose medium is unplugged carries nothing.
    std::erase_if(rows, [](const MIB_IPADDRROW& row) {
        return (row.wType & (MIB_IPADDR_DELETED | MIB_IPADDR_DISCONNECTED)) != 0 || row.dwAddr == 0;
    });
    return true;
}

// What the OS tells of the interface with one index.
struct Adapter {
    bool up = false;
    bool loopback = false;
    char name[64] = {};  // the friendly name ("Ethernet", "Wi-Fi"), or the adapter's own name
    char id[64] = {};    // the adapter's own name, its GUID in braces
};

Adapter AdapterOf(unsigned index) {
    Adapter a;
    MIB_IF_ROW2 row{};
    row.InterfaceIndex = index;
    if (index == 0 || GetIfEntry2(&row) != NO_ERROR) return a;
    a.up = row.OperStatus == IfOperStatusUp;
    a.loopback = row.Type == IF_TYPE_SOFTWARE_LOOPBACK;
    const GUID& g = row.InterfaceGuid;
    std::snprintf(a.id, sizeof a.id, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    if (row.Alias[0] == L'\0' || WideCharToMultiByte(CP_UTF8, 0, row.Alias, -1, a.name,
                                                     sizeof a.name, nullptr, nullptr) <= 0)
        std::snprintf(a.name, sizeof a.name, "%s", a.id);
    return a;
}

// The adapters of one listing, each asked for once.
class Adapters {
  public:
    const Adapter& Of(unsigned index) {
        for (const auto& [i, a] : seen) {
            if (i == index) return a;
        }
        return seen.emplace_back(index, AdapterOf(index)).second;
    }

  private:
    std::vector<std::pair<unsigned, Adapter>> seen;
};

Ipv4 FromAddress(DWORD a) {
    Ipv4 out{};
    std::memcpy(out.octet, &a, 4);
    return out;
}

}  // namespace

int ListBroadcastInterfaces(std::vector<Interface>& out) {
    out.clear();
    std::vector<MIB_IPADDRROW> rows;
    if (!AddressRows(rows)) return -1;
    Adapters adapters;
    int n = 0;
    for (const MIB_IPADDRROW& row : rows) {
        const Adapter& a = adapters.Of(row.dwIndex);
        if (!a.up || a.loopback) continue;
        ++n;
        if (out.size() >= kMaxInterfaces) continue;
        Interface& f = out.emplace_back();
        f.index = row.dwIndex;
        f.address = FromAddress(row.dwAddr);
        std::memcpy(f.name, a.name, sizeof f.name);
        std::memcpy(f.id, a.id, sizeof f.id);
    }
    return n;
}

bool NeighbourMac(unsigned index, Ipv4 address, std::uint8_t (&mac)[6]) {
    if (index == 0) return false;
    MIB_IPNET_TABLE2* table = nullptr;
    if (GetIpNetTable2(AF_INET, &table) != NO_ERROR || table == nullptr) return false;
    bool known = false;
    for (ULONG k = 0; k < table->NumEntries; ++k) {
        const MIB_IPNET_ROW2& row = table->Table[k];
        if (row.InterfaceIndex != index || row.Address.si_family != AF_INET ||
            std::memcmp(&row.Address.Ipv4.sin_addr, address.octet, 4) != 0)
            continue;
        // An entry still being resolved, or one that failed, holds no address to trust.
        known = row.State != NlnsIncomplete && row.State != NlnsUnreachable &&
                row.PhysicalAddressLength == 6;
        if (known) std::memcpy(mac, row.PhysicalAddress, 6);
        break;
    }
    FreeMibTable(table);
    return known;
}

void InterfaceName(unsigned index, char (&name)[64]) {
    const Adapter a = AdapterOf(index);
    std::memcpy(name, a.name, sizeof name);
}

int SendToVia(Socket s, const void* data, int len, Ipv4 to, std::uint16_t port,
              const Interface& via) {
    // A limited broadcast leaves by the interface whose address the socket is bound to.
    if (!Bind(s, via.address, 0)) return -1;
    return SendTo(s, data, len, to, port);
}

int SendToOn(Socket s, const void* data, int len, Ipv4 to, std::uint16_t port, unsigned index) {
    // The interface of a unicast send, whatever the routing table says; for IPv4 the option
    // takes the index in network byte order.
    if (index != 0) {
        const DWORD value = htonl(index);
        if (setsockopt(Handle(s), IPPROTO_IP, IP_UNICAST_IF, reinterpret_cast<const char*>(&value),
                       sizeof value) != 0)
            return SOCKET_ERROR;
    }
    return SendTo(s, data, len, to, port);
}

bool SendsOnInterface() { return true; }

// IP_UNICAST_IF keeps to the interface's routes, its default route too, and SO_DONTROUTE is
// accepted and ignored for IPv4: only a host route, which takes an administrator, would do.
bool SendsOnLinkOffNetwork() { return false; }

bool ListHostNetworks(std::vector<HostNetwork>& out) {
    out.clear();
    std::vector<MIB_IPADDRROW> rows;
    if (!AddressRows(rows)) return false;
    Adapters adapters;
    for (const MIB_IPADDRROW& row : rows) {
        if (!adapters.Of(row.dwIndex).up) continue;
        HostNetwork n;
        n.address = FromAddress(row.dwAddr);
        n.mask = FromAddress(row.dwMask);
        out.push_back(n);
    }
    return true;
}

std::string AddAddressCommand(const char* name, Ipv4 address, Ipv4 mask) {
    char line[200];
    const auto& a = address.octet;
    const auto& m = mask.octet;
    std::snprintf(line, sizeof line,
                  "netsh interface ip add address \"%s\" %d.%d.%d.%d %d.%d.%d.%d (as "
                  "administrator)",
                  name, a[0], a[1], a[2], a[3], m[0], m[1], m[2], m[3]);
    return line;
}

bool WaitReadable(Socket s, int timeoutMs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(Handle(s), &set);
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return select(0, &set, nullptr, nullptr, &tv) > 0;
}

void SleepMs(unsigned ms) { Sleep(ms); }

// Set by the console's control handler, which runs on a thread of its own.
static std::atomic<bool> stopRequested{false};

static BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    stopRequested.store(true);
    return TRUE;
}

void WatchStopSignals() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

bool WaitStopSignal(unsigned timeoutMs) {
    if (!stopRequested.load()) Sleep(timeoutMs);
    return stopRequested.exchange(false);
}

double ThreadCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    // Both in units of 100 ns.
    const auto ticks = [](const FILETIME& t) {
        return static_cast<double>(static_cast<std::uint64_t>(t.dwHighDateTime) << 32 |
                                   t.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) * 1e-7;
}

OpenResult OpenUrl(const char* url, unsigned) {
    // The shell hands the URL to the default browser and returns; a result above 32 means it
    // did.
    const auto got = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "open", url, nullptr, nullptr, SW_SHOWNORMAL));
    OpenResult r;
    r.opened = got > 32;
    if (got == SE_ERR_NOASSOC) {
        std::snprintf(r.why, sizeof r.why, "no program is set to open web pages");
    } else if (!r.opened) {
        std::snprintf(r.why, sizeof r.why, "ShellExecuteA failed with code %d",
                      static_cast<int>(got));
    }
    return r;
}

int DivertStdoutToStderr() {
    std::fflush(stdout);
    const int saved = _dup(_fileno(stdout));
    if (saved < 0) return -1;
    if (_dup2(_fileno(stderr), _fileno(stdout)) != 0) {
        _close(saved);
        return -1;
    }
    return saved;
}

bool WriteToSavedStdout(int saved, const char* data, std::size_t len) {
    std::fflush(stdout);
    const int fd = saved >= 0 ? saved : _fileno(stdout);
    while (len > 0) {
        const int n = _write(fd, data, static_cast<unsigned>(len));
        if (n <= 0) return false;
        data += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

// _isatty holds for every character device, the NUL device too; only a console has a mode.
static bool IsConsole(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

bool StdinIsTerminal() { return IsConsole(STD_INPUT_HANDLE); }

bool StderrIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }

bool ReadSecretLine(char* buf, std::size_t cap, bool* refused) {
    *refused = false;
    if (cap == 0) return false;
    LineText line(buf, cap, refused);
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    bool restore = GetConsoleMode(in, &mode) != 0;
    if (restore) {
        // A control event while echo is off puts this mode back before the process ends.
        savedConsoleMode = mode;
        consoleModeSaved.store(true);
        SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    bool got = false;
    for (;;) {
        char c = 0;
        DWORD r = 0;
        if (!ReadFile(in, &c, 1, &r, nullptr) || r == 0) break;
        got = true;
        if (c == '\n') break;
        if (c == '\r') continue;
        line.Put(c);
    }
    line.End();
    if (restore) {
        SetConsoleMode(in, mode);
        consoleModeSaved.store(false);
        std::fputs("\n", stderr);
    }
    return got;
}

}  // namespace platform
