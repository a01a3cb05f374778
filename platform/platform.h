// The one place that knows the operating system. Everything here is a thin wrapper that
// returns the OS's own result, so callers keep their control flow and their messages.
// One backend source per OS: platform_posix.cpp and platform_win32.cpp; platform_shared.cpp holds
// the calls whose body is one on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// A socket handle wide enough for both a Winsock SOCKET and a POSIX descriptor.
using Socket = std::uintptr_t;
inline constexpr Socket kInvalidSocket = ~Socket{0};

// An IPv4 address as its four dotted numbers, first number first (network order in memory).
struct Ipv4 {
    std::uint8_t octet[4];
    friend bool operator==(const Ipv4&, const Ipv4&) = default;
};
inline constexpr Ipv4 kAnyAddress{{0, 0, 0, 0}};
inline constexpr Ipv4 kBroadcastAddress{{255, 255, 255, 255}};
inline constexpr Ipv4 kLoopbackAddress{{127, 0, 0, 1}};

// Socket library start-up (Winsock version 1.1 on Windows; nothing to do elsewhere).
// Returns 0 on success or the start-up call's own error result.
int StartSocketLibrary();
void CleanupSocketLibrary();

// The last socket error: WSAGetLastError() on Windows, errno elsewhere.
int LastSocketError();

Socket OpenUdpSocket();
Socket OpenTcpSocket();
void CloseSocket(Socket s);
// Shuts a connection down in both directions; the result is not examined.
void Shutdown(Socket s);
// Ends only the sending direction: the peer reads the end of the stream, and can still send.
void ShutdownSending(Socket s);

// Owns one socket and closes it once: when destroyed, or when given another. Moves, never
// copies, so no two owners can close the same handle.
class UniqueSocket {
  public:
    UniqueSocket() = default;
    explicit UniqueSocket(Socket s) : handle(s) {}
    ~UniqueSocket() { Reset(); }
    UniqueSocket(UniqueSocket&& other) noexcept : handle(other.Release()) {}
    UniqueSocket& operator=(UniqueSocket&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueSocket(const UniqueSocket&) = delete;
    UniqueSocket& operator=(const UniqueSocket&) = delete;

    Socket Get() const { return handle; }
    bool Valid() const { return handle != kInvalidSocket; }
    // Gives the handle up without closing it.
    Socket Release() {
        const Socket s = handle;
        handle = kInvalidSocket;
        return s;
    }
    // Closes the handle held, if any, and holds `next`.
    void Reset(Socket next = kInvalidSocket) {
        const Socket old = handle;
        handle = next;
        CloseSocket(old);
    }

  private:
    Socket handle = kInvalidSocket;
};

// Wakes a thread blocked in a receive on the connected stream socket `s`, joins it, then
// closes `s`.
void StopReceiver(UniqueSocket& s, std::thread& receiver);

bool Bind(Socket s, Ipv4 address, std::uint16_t port);
bool SetBroadcast(Socket s);
bool SetReuseAddress(Socket s);
// The local port a socket is bound to, or 0.
std::uint16_t LocalPort(Socket s);

// The address that inet_addr makes of a text; malformed text gives 255.255.255.255, as there.
Ipv4 InetAddr(const char* text);
// Strict dotted-quad reading (four decimal numbers 0..255); false on anything else.
bool ParseIpv4(const char* text, Ipv4& out);

// Datagrams. SendTo returns the bytes sent or -1.
int SendTo(Socket s, const void* data, int len, Ipv4 to, std::uint16_t port);
// Receives one datagram, at most `cap` bytes of it: a longer one is returned cut short to `cap`
// (where the OS reports that as an error, it is not one here). Returns its length or -1.
int ReceiveDatagram(Socket s, void* buf, int cap);
// As ReceiveDatagram, and tells the sender and, after EnableDestinationInfo, the address the
// datagram was sent to and the index of the interface it arrived on (0.0.0.0 and 0 where the OS
// cannot tell).
int ReceiveDatagramFrom(Socket s, void* buf, int cap, Ipv4* from, std::uint16_t* fromPort, Ipv4* to,
                        unsigned* arrivedOn = nullptr);
bool EnableDestinationInfo(Socket s);

// Streams. Send and Receive return the OS result: bytes, 0 (Receive: peer closed), or -1.
bool Connect(Socket s, Ipv4 to, std::uint16_t port);
// As Connect, but gives up after `timeoutMs` (a peer whose accept queue is full never answers):
// the last socket error is then the platform's timeout code (ETIMEDOUT, WSAETIMEDOUT).
bool ConnectWithin(Socket s, Ipv4 to, std::uint16_t port, unsigned timeoutMs);
bool Listen(Socket s, int backlog);
Socket Accept(Socket s, Ipv4* peer);
int Send(Socket s, const void* data, int len, int flags);
int Receive(Socket s, void* buf, int cap);
// Makes the next close of a connected socket reset the connection instead of ending it.
bool SetAbortiveClose(Socket s);
// Sends each small write at once instead of holding it back while earlier data is unacknowledged.
bool SetNoDelay(Socket s);

// An IPv4 interface that is up and can send broadcasts (loopback is not one).
struct Interface {
    unsigned index = 0;  // the OS's number for it
    Ipv4 address{};      // its own address
    char name[64] = {};  // the name users know it by (on Windows the adapter's friendly name)
    char id[64] = {};    // on Windows the adapter's own name (a GUID); empty elsewhere
};
// A bound far past any real host's, so that a host that lists an endless run of interfaces
// cannot make every broadcast cycle endless too.
inline constexpr std::size_t kMaxInterfaces = 512;

// Fills `out` with such interfaces, in the order the OS lists them, the first kMaxInterfaces
// at most. Returns how many the OS listed, which is more than `out` holds when the bound cut
// the list, or -1 (and `out` empty) when the OS cannot list them.
int ListBroadcastInterfaces(std::vector<Interface>& out);

// The name of the interface with the OS's number `index` (as Interface::name), or "" when there
// is none.
void InterfaceName(unsigned index, char (&name)[64]);

// The link-layer (MAC) address that the system's neighbour table (the ARP cache) holds for
// `address` on the interface with the OS's number `index`: true with `mac` filled, first byte
// first. False when the table holds no entry for it on that interface, or only one that is
// still being resolved or has failed, or one whose link-layer address is not 6 bytes long;
// when `index` is 0; or when the table cannot be read. Linux reads /proc/net/arp, Windows
// GetIpNetTable2, macOS the routing table's link-layer entries.
bool NeighbourMac(unsigned index, Ipv4 address, std::uint8_t (&mac)[6]);

// Sends one datagram out of the interface `via`, whatever the routing table would choose for
// `to` (the limited broadcast leaves by one interface only otherwise). Returns the bytes sent
// or -1.
int SendToVia(Socket s, const void* data, int len, Ipv4 to, std::uint16_t port,
              const Interface& via);

// Sends one datagram to `to` out of the interface with the OS's number `index`, whatever the
// routing table would choose, also when `to` lies in no network of that interface: it is then
// taken to be on that interface's link, even where a route of that interface (its default
// route) leads to a router (SendsOnLinkOffNetwork() false: to that router). Index 0, or an OS
// without the means (SendsOnInterface() false): by the routing table. Returns the bytes sent
// or -1.
int SendToOn(Socket s, const void* data, int len, Ipv4 to, std::uint16_t port, unsigned index);
// False where the OS offers no way to choose the interface of a unicast datagram.
bool SendsOnInterface();
// False where SendToOn sends a datagram to an address in no network of the interface by that
// interface's routes, to its router when it has one, instead of as on its link.
bool SendsOnLinkOffNetwork();

// An IPv4 network of the host: an address of an interface that is up (loopback too) and its
// mask.
struct HostNetwork {
    Ipv4 address{};
    Ipv4 mask{};
};
// The host's networks; false when the OS cannot list them.
bool ListHostNetworks(std::vector<HostNetwork>& out);

// The command that gives the interface `name` the address `address` with the mask `mask`, as
// an administrator types it on this OS (ip, ifconfig, netsh).
std::string AddAddressCommand(const char* name, Ipv4 address, Ipv4 mask);

// True when `s` has something to read within `timeoutMs`.
bool WaitReadable(Socket s, int timeoutMs);

void SleepMs(unsigned ms);

// The requests to end a long-running program: SIGTERM and SIGINT (on Windows: Ctrl+C and
// Ctrl+Break). WatchStopSignals, called before any other thread starts, makes them end nothing
// by themselves: they wait until WaitStopSignal takes one. It waits up to `timeoutMs` and says
// whether one came. On POSIX the signals are blocked in every thread and taken synchronously,
// so none is lost or handled on another thread.
void WatchStopSignals();
bool WaitStopSignal(unsigned timeoutMs);

// CPU time, user and system, that the calling thread has used so far, in seconds.
double ThreadCpuSeconds();

// How a request to open a URL went: `opened` unless the opener could not be started or said
// it failed, and then `why` in a few words ("no xdg-open on PATH").
struct OpenResult {
    bool opened = false;
    char why[160] = {};
};
// Asks the desktop to open a URL in the user's default browser (POSIX: xdg-open, on macOS
// open; Windows: ShellExecuteA). An opener that is still running after `waitMs` counts as
// opened; one that ends sooner returns at once.
OpenResult OpenUrl(const char* url, unsigned waitMs);

// Readies the process to be started from any plumbing; the first call of `main`. A reader of
// standard output that goes away makes a write fail instead of ending the process (SIGPIPE
// ignored), a standard descriptor that was closed at start gets the null device (so no socket
// can take its number), and an interruption (Ctrl+C, SIGTERM, SIGHUP; the console's control
// events on Windows), on whichever thread it comes, first puts the terminal back as
// ReadSecretLine found it, writes the interrupt text and what SetInterruptReport keeps, then
// ends the process as the signal would have (with -1 when the report could not be written).
void SetUpProcess();
// The text that an interruption writes to standard error before the process ends, such as
// what erases a status line; null or empty: none. Kept until the next call.
void SetInterruptText(const char* text);

// Stands in a report for the name of the stop signal that ended the run.
inline constexpr const char* kSignalNameMark = "@@signal@@";
// What an interruption writes after the interrupt text: when `saved` is a handle from
// DivertStdoutToStderr, `report` to the original standard output with
// the stop signal's name ("SIGINT", "SIGTERM", "SIGHUP"; on Windows "Ctrl+C", "Ctrl+Break", or
// the console's close) in place of kSignalNameMark. Copied and kept until the next call, so an
// interruption on any thread finds it ready. Only the main thread calls it.
void SetInterruptReport(int saved, const std::string& report);
// The line on standard error of a report that could not be written.
inline constexpr const char kReportLostLine[] =
    "ERROR! The JSON report could not be written to standard output\n";
// From here on the run writes its own end: an interruption now writes nothing and waits for
// ReleaseInterruptions. When an interruption is already writing, this waits for it to end the
// process.
void HoldInterruptions();
// The run's end is written: an interruption held meanwhile now ends the process as its signal
// would; one that comes later writes only the interrupt text.
void ReleaseInterruptions();
// From now on, what the process writes to standard output goes to standard error. Returns a
// handle on the original standard output for WriteToSavedStdout, or -1 on failure.
int DivertStdoutToStderr();
// Writes to the original standard output (to the current one when `saved` is -1). False when
// not all of it went out: the descriptor was closed when the process started, its reader has
// gone, or it is a full pipe that nobody empties within a second (a blocking one too; POSIX: at
// once when a stop signal waits for the run's end meanwhile).
bool WriteToSavedStdout(int saved, const char* data, std::size_t len);

// The width of the terminal on standard error in columns, or 0 when it cannot be told.
int StderrColumns();

bool StdinIsTerminal();
bool StderrIsTerminal();
// Reads one line from the terminal with echo off, without its line end, into `buf` of `cap`
// bytes. False on end of input; true with `*refused` set when the line did not fit or held a NUL
// or another control byte (its bytes are read to its end, and `buf` holds none of them).
bool ReadSecretLine(char* buf, std::size_t cap, bool* refused);

}  // namespace platform
