#include "gateway/udps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace gateway {
namespace {

constexpr const char* kSocketFailure = "Can't create udp socket. Error code = %d";

}  // namespace

UDPs::UDPs(const FinderEndpoints& e, const FinderChoice& c)
    : endpoints(e), choice(c), listenSocket(platform::OpenUdpSocket()) {
    if (choice.hasTarget) {
        std::snprintf(targetText, sizeof targetText, "%s", AddressText(choice.target).c_str());
        seen.Keep(targetText);
    }
    if (!listenSocket.Valid()) {
        SetupFailed(SetupStep::Socket, kSocketFailure, platform::LastSocketError(), false);
        return;
    }
    // Tells the interface each reply arrived on, where the OS can: asked before the bind, so
    // that no reply queued in between comes without it (and is believed whatever link it came by).
    platform::EnableDestinationInfo(listenSocket.Get());
    // No address reuse: a port that another program holds must make the bind fail.
    if (!platform::Bind(listenSocket.Get(), endpoints.listenAddress, endpoints.listenPort)) {
        SetupFailed(SetupStep::Bind, "Can't bind udp socket. Error code = %d",
                    platform::LastSocketError(), false);
        return;
    }
    // The chosen interfaces are known before the first reply can come, so that a reply on one
    // of them counts from the start.
    if (!choice.interfaces.empty() && endpoints.broadcastAddress == platform::kBroadcastAddress &&
        platform::ListBroadcastInterfaces(interfaces) >= 0) {
        KeepChosen();
        // The first cycle sends by this list: listing takes long on some hosts.
        nextListing = std::chrono::steady_clock::now() + kListingInterval;
    }
    try {
        listener = std::thread([this] { ListenThread(); });
    } catch (const std::system_error&) {
        SetupFailed(SetupStep::Thread, "Error Creating Thread in UDPs::UDPs", 0, true);
        return;
    }
    listening = true;
}

void UDPs::SetupFailed(SetupStep step, const char* format, int code, bool lineEnds) {
    failedStep = step;
    std::snprintf(setupFailure, sizeof setupFailure, format, code);
    std::fputs(setupFailure, stdout);
    if (lineEnds) std::fputs("\n", stdout);
    std::fflush(stdout);
}

std::string UDPs::LastInterfaceNames() const {
    std::string names;
    for (const platform::Interface& f : interfaces) {
        if (!names.empty()) names += ", ";
        names += f.name;
    }
    return names;
}

std::string UDPs::InterfaceNameOf(unsigned index) const {
    if (index == 0) return {};
    for (const platform::Interface& f : interfaces) {
        if (f.index == index) return f.name;
    }
    for (const auto& [asked, name] : namesAsked) {
        if (asked == index) return name;
    }
    char name[64];
    platform::InterfaceName(index, name);
    if (namesAsked.size() < kMaxAskedIndices) namesAsked.emplace_back(index, name);
    return name;
}

UDPs::~UDPs() {
    stopping.store(true);
    if (listener.joinable()) {
        WakeListener();
        listener.join();
    }
}

void UDPs::WakeListener() {
    // Any datagram to the listener's own port ends its blocked receive, the same way on every
    // platform: a shutdown of an unbound datagram socket wakes it on some systems only.
    platform::UniqueSocket s(platform::OpenUdpSocket());
    const std::uint8_t wake[1] = {0};
    const platform::Ipv4 to = endpoints.listenAddress == platform::kAnyAddress
                                  ? platform::kLoopbackAddress
                                  : endpoints.listenAddress;
    if (s.Valid()) platform::SendTo(s.Get(), wake, sizeof wake, to, ListenPort());
}

std::uint16_t UDPs::ListenPort() const { return platform::LocalPort(listenSocket.Get()); }

void UDPs::GetGatewayIp(char (&out)[kAddressTextSize], unsigned* arrivedOn) {
    seen.TakeLatest(out, arrivedOn);
}

UDPs::Arrival UDPs::ArrivalOf(unsigned index) const {
    std::lock_guard<std::mutex> hold(chosenLock);
    if (std::find(chosenIndices.begin(), chosenIndices.end(), index) != chosenIndices.end())
        return Arrival::Chosen;
    if (std::find(listedIndices.begin(), listedIndices.end(), index) != listedIndices.end())
        return Arrival::Other;
    return Arrival::Unknown;
}

bool UDPs::ArrivedOnChosen(unsigned arrivedOn, platform::Ipv4 to) {
    if (choice.interfaces.empty() || arrivedOn == 0) return true;  // 0: the OS cannot tell
    const Arrival arrival = ArrivalOf(arrivedOn);
    if (arrival != Arrival::Unknown) return arrival == Arrival::Chosen;
    // A number the last listing does not know: an interface that came up since (a USB adapter
    // plugged in while the user reboots the device), or a list whose numbers lag behind those
    // the replies carry (wine keeps the numbers of links that were removed and made anew). The
    // next cycle reads the list again, once for each such number; until then, and after it
    // when the list still lacks the number, the reply is judged by the address it was sent to,
    // since the gateway answers the address that the request came from.
    if (std::find(askedIndices.begin(), askedIndices.end(), arrivedOn) == askedIndices.end() &&
        askedIndices.size() < kMaxAskedIndices) {
        askedIndices.push_back(arrivedOn);
        relistSoon.store(true, std::memory_order_relaxed);
    }
    std::lock_guard<std::mutex> hold(chosenLock);
    return std::find(chosenAddresses.begin(), chosenAddresses.end(), to) != chosenAddresses.end();
}

const std::uint8_t* UDPs::MacOf(platform::Ipv4 from, unsigned arrivedOn) {
    const auto now = std::chrono::steady_clock::now();
    std::uint64_t key = arrivedOn;
    for (std::uint8_t o : from.octet) key = key << 8 | o;
    if (macLookups.size() >= kMaxMacLookups && macLookups.count(key) == 0) macLookups.clear();
    auto [at, fresh] = macLookups.try_emplace(key);
    MacLookup& m = at->second;
    if (fresh || now - m.at >= kMacLookupEvery) {
        m.at = now;
        m.known = platform::NeighbourMac(arrivedOn, from, m.mac);
    }
    return m.known ? m.mac : nullptr;
}

int UDPs::ListenThread() {
    // One byte more than a reply may have, so that a longer datagram shows as such.
    std::uint8_t stream[GatewayReply::kMaxSize + 1];
    for (;;) {
        // A lost wake-up only delays the stop: the flag is looked at every kStopCheckMs too.
        if (!platform::WaitReadable(listenSocket.Get(), kStopCheckMs)) {
            if (stopping.load()) return 0;
            continue;
        }
        platform::Ipv4 from{}, to{};
        unsigned arrivedOn = 0;
        int n = platform::ReceiveDatagramFrom(listenSocket.Get(), stream, sizeof stream, &from,
                                              nullptr, &to, &arrivedOn);
        if (stopping.load()) return 0;
        if (n < 0) return -1;
        // A datagram longer than any reply is no gateway's answer: it is passed over, and the
        // listener goes on.
        if (n > static_cast<int>(GatewayReply::kMaxSize)) continue;
        char text[kAddressTextSize];
        if (!DecodeReply(stream, static_cast<std::size_t>(n), text)) continue;
        // A reply counts when it names the target and arrived on a chosen interface; every
        // reply is recorded.
        const bool counts = (!choice.hasTarget || std::strcmp(text, targetText) == 0) &&
                            ArrivedOnChosen(arrivedOn, to);
        seen.Note(text, from, arrivedOn, counts, MacOf(from, arrivedOn));
        if (!counts) continue;
        // The text is complete before the count that announces it.
        replyCount.fetch_add(1, std::memory_order_release);
    }
}

void UDPs::SendFailed(const char* format, int code) {
    char line[sizeof sendFailure + 1];
    std::snprintf(line, sizeof line, format, code);
    if (writeLine != nullptr) {
        writeLine(line);
    } else {
        std::fputs(line, stdout);
        std::fflush(stdout);
    }
    std::snprintf(sendFailure, sizeof sendFailure, "%.*s",
                  static_cast<int>(std::strcspn(line, "\n")), line);
}

platform::UniqueSocket UDPs::OpenSender(bool broadcast) {
    platform::UniqueSocket s(platform::OpenUdpSocket());
    if (!s.Valid()) {
        SendFailed(kSocketFailure, platform::LastSocketError());
        return s;
    }
    if (broadcast && !platform::SetBroadcast(s.Get())) {
        SendFailed("Can't set  SO_BROADCAST in func UDPs::SendBroadcastRequest\n", 0);
        return {};
    }
    return s;
}

void UDPs::Sent(int result) {
    if (result >= 0) {
        lastSendOk = true;
        sendFailure[0] = '\0';
    } else {
        SendFailed("Can't send message in func UDPs::SendBroadcastRequest. ErrNo=%d\n",
                   platform::LastSocketError());
    }
}

int UDPs::SendBroadcastRequest(const std::uint8_t* msg) {
    std::uint8_t ret[128];  // the finder's send buffer keeps its 128 bytes; 104 of them go out
    std::memcpy(ret, msg, GatewayRequest::kSize);
    // The limited broadcast leaves by one interface only, the one the routing picks; a gateway
    // cabled to another would never hear it. So it goes out of every interface that can
    // broadcast, and by the routing alone only where there is none to list.
    // Only the limited broadcast is sent per interface: a finder pointed elsewhere (at
    // loopback, in tests) sends by the routing. The list is taken anew about once a second, so
    // an interface that comes up while the user reboots the device is soon used too, and sooner
    // when a reply came by an interface that the last list did not have.
    const auto now = std::chrono::steady_clock::now();
    if (endpoints.broadcastAddress == platform::kBroadcastAddress &&
        (now >= nextListing || (now >= nextListing - kListingInterval + kRelistingGap &&
                                relistSoon.exchange(false, std::memory_order_relaxed)))) {
        const int listed = platform::ListBroadcastInterfaces(interfaces);
        interfaceCount = listed < 0 ? -1 : static_cast<int>(interfaces.size());
        listedPastBound = listed > interfaceCount ? listed : 0;
        nextListing = now + kListingInterval;
        if (!choice.interfaces.empty()) {
            KeepChosen();
            listedPastBound = 0;  // the chosen ones were found among those listed
        }
    }
    const int n = interfaceCount;
    lastInterfaceCount.store(n > 0 ? n : 0, std::memory_order_relaxed);
    lastSendOk = false;
    // Chosen interfaces that are gone send nothing: never by the routing to another network.
    if (n <= 0 && !choice.interfaces.empty()) return 0;
    if (n <= 0) {
        const platform::UniqueSocket s = OpenSender(true);
        if (!s.Valid()) return -1;
        Sent(platform::SendTo(s.Get(), ret, GatewayRequest::kSize, endpoints.broadcastAddress,
                              endpoints.requestPort));
        return 0;
    }
    int opened = 0;
    for (const platform::Interface& via : interfaces) {
        const platform::UniqueSocket s = OpenSender(true);
        if (!s.Valid()) continue;  // one interface's failure does not stop the others
        ++opened;
        Sent(platform::SendToVia(s.Get(), ret, GatewayRequest::kSize, endpoints.broadcastAddress,
                                 endpoints.requestPort, via));
    }
    return opened > 0 ? 0 : -1;
}

void UDPs::KeepChosen() {
    NoteListed(interfaces);
    std::erase_if(interfaces, [this](const platform::Interface& f) {
        for (const std::string& word : choice.interfaces) {
            if (NamesInterface(f, word)) return false;
        }
        return true;
    });
    interfaceCount = static_cast<int>(interfaces.size());
}

void UDPs::NoteListed(const std::vector<platform::Interface>& listed) {
    std::lock_guard<std::mutex> hold(chosenLock);
    listedIndices.clear();
    chosenIndices.clear();
    chosenAddresses.clear();
    for (const platform::Interface& f : listed) {
        listedIndices.push_back(f.index);
        for (const std::string& word : choice.interfaces) {
            if (!NamesInterface(f, word)) continue;
            chosenIndices.push_back(f.index);
            chosenAddresses.push_back(f.address);
            break;
        }
    }
}

int UDPs::SendRequest(const char* ipText, const std::uint8_t* msg, unsigned via) {
    lastSendOk = false;
    const platform::UniqueSocket s = OpenSender(false);
    if (!s.Valid()) return -1;
    std::uint8_t ret[128];  // as in SendBroadcastRequest
    std::memcpy(ret, msg, GatewayRequest::kSize);
    // A new gateway answers with its factory address, seldom in a network of the host: by the
    // routing table the command would leave through another interface and never arrive.
    Sent(platform::SendToOn(s.Get(), ret, GatewayRequest::kSize, platform::InetAddr(ipText),
                            endpoints.requestPort, via));
    return 0;
}

}  // namespace gateway
