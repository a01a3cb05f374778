// Many gateways at once, and hosts that claim one address: every gateway that answered is
// named, past any bench's size, and a clash of addresses is said.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gateway/choice.h"
#include "gateway/datagrams.h"
#include "platform/platform.h"
#include "tests/process/harness.h"
#include "tests/process/spawn.h"

namespace {

using harness::kBanner;
using harness::kDiscovery;

class VendrelFleet : public harness::NamespaceTest {};

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// 127.0.1.1 and on: the addresses of a fleet of `n` gateways.
std::vector<std::string> Fleet(int n) {
    std::vector<std::string> a;
    for (int k = 0; k < n; ++k) {
        a.push_back("127.0." + std::to_string(1 + k / 250) + "." + std::to_string(1 + k % 250));
    }
    return a;
}

// Hosts on loopback (127.0.0.5, 127.0.0.6, ...) that each send replies naming each of the
// `addresses` to the utility's port every few ms, unasked, for a bounded time: gateways that
// share an address, or a host that names a fleet of them.
class Claimants {
  public:
    Claimants(const std::vector<std::string>& hosts, const std::vector<std::string>& addresses) {
        for (const std::string& a : addresses) {
            platform::Ipv4 named{};
            platform::ParseIpv4(a.c_str(), named);
            std::uint8_t reply[gateway::GatewayReply::kMinSize] = {};
            gateway::ComposeReply(reply, named.octet);
            replies.emplace_back();
            std::copy(std::begin(reply), std::end(reply), replies.back().begin());
        }
        for (const std::string& h : hosts) {
            platform::Ipv4 from{};
            platform::ParseIpv4(h.c_str(), from);
            platform::UniqueSocket s(platform::OpenUdpSocket());
            EXPECT_TRUE(platform::Bind(s.Get(), from, 0)) << h;
            sockets.push_back(std::move(s));
        }
        sender = std::thread([this] {
            for (int round = 0; round < 2000 && !stop; ++round) {
                for (const platform::UniqueSocket& s : sockets) {
                    for (const Reply& r : replies) {
                        platform::SendTo(s.Get(), r.data(), static_cast<int>(r.size()),
                                         platform::kLoopbackAddress, gateway::kReplyPort);
                    }
                }
                platform::SleepMs(5);
            }
        });
    }
    Claimants(const std::vector<std::string>& hosts, const std::string& address)
        : Claimants(hosts, std::vector<std::string>{address}) {}
    ~Claimants() {
        stop = true;
        sender.join();
    }

  private:
    using Reply = std::array<std::uint8_t, gateway::GatewayReply::kMinSize>;
    std::vector<Reply> replies;
    std::vector<platform::UniqueSocket> sockets;
    std::atomic<bool> stop{false};
    std::thread sender;
};

// 250 gateways, far past the 64 addresses kept before: --list names each once, within its
// bound, then counts them; a --target among them is found and acted on, and the line about
// the others stays one line.
TEST_F(VendrelFleet, EveryGatewayOfAFleetIsNamed) {
    const std::vector<std::string> fleet = Fleet(250);
    std::vector<std::string> args = {"--delay-ms", "0", "--http-port", "0", "--tcp-port", "0"};
    for (const std::string& a : fleet) args.insert(args.end(), {"--address", a});
    harness::Sim sim(args);
    ASSERT_TRUE(sim.Ready());

    const auto list = harness::RunVendrel({"--list", "--timeout", "3"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_LT(list.seconds, 8.0) << "a list ends at its bound";
    ASSERT_EQ(list.out.rfind(kBanner + kDiscovery, 0), 0u);
    const std::string lines = list.out.substr(kBanner.size() + kDiscovery.size());
    EXPECT_EQ(Count(lines, "\n"), fleet.size() + 1);
    for (const std::string& a : fleet) {
        EXPECT_EQ(Count(lines, a + " "), 1u) << a;
    }
    EXPECT_NE(lines.find("\n250 gateways answered\n"), std::string::npos);
    EXPECT_EQ(list.err, "");

    const std::string target = fleet[199];
    const auto targeted = harness::RunVendrel({"--list", "--target", target, "--timeout", "1"});
    EXPECT_EQ(targeted.exitCode, 0) << targeted.out;
    EXPECT_EQ(Count(targeted.out, target + " "), 1u) << targeted.out;
    EXPECT_NE(targeted.out.find("\n1 gateway answered\n"), std::string::npos) << targeted.out;

    // The last gateway of the fleet as target: by the time it answers, many others have.
    const std::string last = fleet.back();
    const auto acted =
        harness::RunVendrel({"-setcan", "500", "--target", last, "--json", "--timeout", "5"});
    EXPECT_EQ(acted.exitCode, 0) << acted.err;
    ASSERT_TRUE(nlohmann::json::accept(acted.out)) << acted.out;
    const auto j = nlohmann::json::parse(acted.out);
    EXPECT_EQ(j["gateway"], last);
    EXPECT_EQ(j["gateways_left_out"], 0);
    std::set<std::string> seen;
    for (const auto& g : j["gateways"]) seen.insert(g["address"].get<std::string>());
    EXPECT_EQ(seen.size(), j["gateways"].size()) << "an address twice";
    EXPECT_EQ(seen.count(last), 1u);
    const auto at =
        acted.err.find("vendrel: " + std::to_string(seen.size()) + " gateways answered: ");
    ASSERT_NE(at, std::string::npos) << acted.err;
    const std::string line = acted.err.substr(at, acted.err.find('\n', at) - at);
    if (seen.size() > 8) {
        EXPECT_NE(line.find(" and " + std::to_string(seen.size() - 8) + " more; "),
                  std::string::npos)
            << line;
    }
    EXPECT_EQ(line.substr(line.size() - (" this run acts on " + last).size()),
              " this run acts on " + last);
    sim.Stop();
    EXPECT_EQ(sim.Log("request").back().to, last);
}

// Two hosts answer with one address, as two new gateways with their factory address do: the
// list, the line about the gateways and the JSON name both. (The address is on loopback, so
// that the command the run sends stays on this host.)
TEST_F(VendrelFleet, TwoHostsThatClaimOneAddressAreNamed) {
    Claimants both({"127.0.0.5", "127.0.0.6"}, "127.0.0.25");
    const auto list = harness::RunVendrel({"--list", "--timeout", "0.5"});
    EXPECT_EQ(list.exitCode, 0) << list.out;
    const std::string lines = list.out.substr(kBanner.size() + kDiscovery.size());
    EXPECT_EQ(Count(lines, "127.0.0.25       from 127.0.0.5 "), 1u) << lines;
    EXPECT_EQ(Count(lines, "127.0.0.25       from 127.0.0.6 "), 1u) << lines;
    // The second host's line says that the first answers with its address too.
    EXPECT_EQ(Count(lines, "(127.0.0.5 answers with this address too: reboot one at a time)"), 1u)
        << lines;
    EXPECT_NE(lines.find("\n1 gateway answered; 1 address is claimed by more than one host\n"),
              std::string::npos)
        << lines;

    const auto run = harness::RunVendrel({"-setcan", "500", "--json", "--timeout", "2"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(nlohmann::json::accept(run.out)) << run.out;
    const auto j = nlohmann::json::parse(run.out);
    ASSERT_EQ(j["gateways"].size(), 1u);
    EXPECT_EQ(j["gateways"][0]["hosts"], 2);
    ASSERT_EQ(j["gateways"][0]["senders"].size(), 2u) << run.out;
    std::set<std::string> from;
    for (const auto& k : j["gateways"][0]["senders"]) from.insert(k["from"].get<std::string>());
    EXPECT_EQ(from, (std::set<std::string>{"127.0.0.5", "127.0.0.6"}));
    EXPECT_NE(run.err.find("vendrel: 1 gateway answered: 127.0.0.25 (from 2 hosts: 127.0.0."),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("; this run acts on 127.0.0.25, which 2 hosts claim: the command "
                           "reaches one of them; reboot them one at a time\n"),
              std::string::npos)
        << run.err;
}

// More addresses answer than the run keeps a record of: the list's closing line counts every
// one of them, not the record's bound (it said 4096).
TEST_F(VendrelFleet, AListPastTheRecordCountsEveryAddress) {
    const std::size_t kept = gateway::Sightings::kMaxAddresses;
    const std::vector<std::string> fleet = Fleet(static_cast<int>(kept) + 904);
    Claimants host({"127.0.0.5"}, fleet);
    // Under wine every receive goes through the wineserver: thousands take seconds there.
    harness::RunOptions opts;
    opts.timeoutMs = 60000;
    const std::string bound = harness::UtilityIsWindowsProgram() ? "20" : "2";
    const auto list = harness::RunVendrel({"--list", "--timeout", bound}, opts);
    EXPECT_EQ(list.exitCode, 0) << list.err;
    ASSERT_EQ(list.out.rfind(kBanner + kDiscovery, 0), 0u);
    const std::string lines = list.out.substr(kBanner.size() + kDiscovery.size());
    EXPECT_EQ(Count(lines, "\n"), kept + 1) << "a line for each address kept";
    const std::string closing = std::to_string(fleet.size()) + " gateways answered\n";
    EXPECT_EQ(lines.substr(lines.size() - std::min(lines.size(), closing.size())), closing)
        << lines.substr(lines.size() - std::min<std::size_t>(lines.size(), 200));
    EXPECT_NE(list.err.find("vendrel: 904 more gateway addresses answered than the " +
                            std::to_string(kept) + " this run keeps a record of"),
              std::string::npos)
        << list.err;
}
// One factory address behind each of two links: two devices, though their replies come from
// one address. The run, the list and a session count both, and the command of a run goes out
// of the link that the report names.
TEST_F(VendrelFleet, OneAddressOnTwoLinksIsTwoGateways) {
    harness::TwoNetworks host("q", 12, harness::TwoNetworks::LoopbackBroadcast::kKept);
    // No default route: neither link is the way to the factory address, so that the command
    // reaches it on either link on every system (not only where it can be sent as on a link
    // whose routes lead elsewhere).
    harness::Sh({}, "ip route del default");
    const std::string factory = "192.168.2.25";
    std::vector<std::unique_ptr<harness::Sim>> sims;
    for (const harness::Network* n : {&host.office, &host.bench}) {
        // The unit holds its factory address alone, and answers this host on its link.
        const std::string far = n->link + "n";
        harness::Sh(n->Enter(), "ip addr flush dev " + far + "; ip addr add " + factory +
                                    "/24 dev " + far + "; ip route add " +
                                    n->address.substr(0, n->address.size() - 1) + "0/24 dev " +
                                    far);
        sims.push_back(std::make_unique<harness::Sim>(
            std::vector<std::string>{"--address", factory, "--delay-ms", "0", "--http-port", "0",
                                     "--tcp-port", "0"},
            std::vector<std::string>{}, n->Enter()));
        ASSERT_TRUE(sims.back()->Ready());
    }
    // Both units are asked every few ms, out of each link, so that their answers reach the
    // utility's port side by side from the start of each run: a run then has both in view
    // when it acts.
    std::atomic<bool> stop{false};
    std::thread asker([&] {
        const platform::UniqueSocket s(platform::OpenUdpSocket());
        const unsigned links[] = {if_nametoindex("qa"), if_nametoindex("qb")};
        std::uint8_t request[gateway::GatewayRequest::kSize] = {gateway::CmdBootload};
        platform::Ipv4 to{};
        platform::ParseIpv4(factory.c_str(), to);
        for (int k = 0; k < 6000 && !stop; ++k) {
            for (const unsigned link : links)
                platform::SendToOn(s.Get(), request, sizeof request, to, gateway::kRequestPort,
                                   link);
            platform::SleepMs(5);
        }
    });
    struct Join {
        std::atomic<bool>& stop;
        std::thread& t;
        ~Join() {
            stop = true;
            t.join();
        }
    } joined{stop, asker};
    const auto commands = [](const harness::Sim& sim) {
        std::size_t n = 0;
        for (const auto& q : sim.Log("request")) n += q.bytes[0] == 0xA4 ? 1 : 0;
        return n;
    };
    const bool named = !harness::UtilityIsWindowsProgram();  // wine names links its own way
    harness::RunOptions opts;
    opts.timeoutMs = 10000;

    const auto run = harness::RunVendrel({"-setcan", "500", "--json", "--timeout", "5"}, opts);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(nlohmann::json::accept(run.out)) << run.out;
    const auto j = nlohmann::json::parse(run.out);
    ASSERT_EQ(j["gateways"].size(), 1u) << run.out;
    EXPECT_EQ(j["gateways"][0]["hosts"], 2);
    ASSERT_EQ(j["gateways"][0]["senders"].size(), 2u) << run.out;
    EXPECT_EQ(j["gateways"][0]["from"], factory);
    const std::string on = j["gateways"][0]["interface"];
    harness::WaitFor([&] { return commands(*sims[0]) + commands(*sims[1]) >= 1; }, 2000);
    EXPECT_EQ(commands(*sims[0]) + commands(*sims[1]), 1u) << "one command, to one unit";
    if (named) {
        ASSERT_TRUE(on == "qa" || on == "qb") << on;
        EXPECT_EQ(commands(on == "qa" ? *sims[0] : *sims[1]), 1u) << "not out of " << on;
        EXPECT_EQ(commands(on == "qa" ? *sims[1] : *sims[0]), 0u);
        // The hosts in the order first heard, as the report lists them.
        const auto& k = j["gateways"][0]["senders"];
        const std::string hosts = factory + " on " + k[0]["interface"].get<std::string>() + ", " +
                                  factory + " on " + k[1]["interface"].get<std::string>();
        EXPECT_NE(
            run.err.find("vendrel: 2 gateways answered: " + factory + " (from 2 hosts: " + hosts +
                         "); this run acts on " + factory + " on " + on + ", which 2 hosts claim"),
            std::string::npos)
            << run.err;
    }

    const auto list = harness::RunVendrel({"--list", "--timeout", "1"}, opts);
    EXPECT_EQ(list.exitCode, 0) << list.out;
    EXPECT_EQ(Count(list.out, factory + "     from " + factory + "     on "), 2u) << list.out;
    EXPECT_EQ(Count(list.out, " on q"), named ? 3u : Count(list.out, " on q")) << list.out;
    EXPECT_NE(list.out.find("\n2 gateways answered; 1 address is claimed by more than one host\n"),
              std::string::npos)
        << list.out;

    const std::size_t before = commands(*sims[0]) + commands(*sims[1]);
    const auto session =
        harness::RunVendrel({"--each", "-setcan", "1000", "--count", "2", "--timeout", "5"}, opts);
    EXPECT_EQ(session.exitCode, 0) << session.out << session.err;
    EXPECT_NE(session.out.find("device 2: " + factory + " from " + factory + " on "),
              std::string::npos)
        << session.out;
    EXPECT_NE(session.out.find("\n2 devices done\n"), std::string::npos) << session.out;
    harness::WaitFor([&] { return commands(*sims[0]) + commands(*sims[1]) >= before + 2; }, 2000);
    for (const auto& sim : sims) sim->Stop();
    EXPECT_EQ(commands(*sims[0]) + commands(*sims[1]), before + 2);
    EXPECT_GE(commands(*sims[0]), 1u);
    EXPECT_GE(commands(*sims[1]), 1u) << "the second device was passed over as done";
}
HARNESS_TEST_LABEL(VendrelFleet, OneAddressOnTwoLinksIsTwoGateways, "links");
HARNESS_TEST_LABEL(VendrelFleet, OneAddressOnTwoLinksIsTwoGateways, "own-wineserver");

// --list prints each gateway the moment it first answers: through a pipe, its line is there
// long before the run ends, and the closing count comes last.
TEST_F(VendrelFleet, ListLinesArriveBeforeTheRunEnds) {
    harness::Sim sim(
        {"--address", "127.0.0.2", "--delay-ms", "200", "--http-port", "0", "--tcp-port", "0"});
    ASSERT_TRUE(sim.Ready());
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    harness::FileActions fa;
    fa.Open(0, "/dev/null", O_RDONLY);
    fa.Dup(out[1], 1);
    fa.Open(2, "/dev/null", O_WRONLY);
    std::vector<std::string> argv = {harness::UtilityPath(), "--list", "--timeout", "3"};
    if (!harness::Launcher().empty()) argv.insert(argv.begin(), harness::Launcher());
    std::string why;
    // Taken before the spawn: the child may start its own clock before the spawn returns here.
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const pid_t pid = harness::Spawn(argv, {}, fa, &why);
    close(out[1]);
    ASSERT_GT(pid, 0) << why;
    std::string text;
    double lineAt = -1;
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) {
            if (Clock::now() - start > std::chrono::seconds(10)) break;
            continue;
        }
        char buf[512];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        // A Windows program's "\r\n" line ends read as "\n".
        for (ssize_t k = 0; k < n; ++k) {
            if (buf[k] != '\r') text += buf[k];
        }
        if (lineAt < 0 && text.find("127.0.0.2  ") != std::string::npos) {
            lineAt = std::chrono::duration<double>(Clock::now() - start).count();
        }
    }
    const double endedAt = std::chrono::duration<double>(Clock::now() - start).count();
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(harness::Decode(status).exitCode, 0) << text;
    ASSERT_GE(lineAt, 0) << text;
    // The gateway answers within a fraction of a second, the list ends after 3 s.
    EXPECT_LT(lineAt, endedAt - 1.0)
        << "the line came only at the end: at " << lineAt << " s of " << endedAt << " s";
    EXPECT_GE(endedAt, 3.0) << text;
    const std::string tail = "\n1 gateway answered\n";
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), tail.size())), tail) << text;
    sim.Stop();
}

// On a terminal, the status line of a list counts the gateways found.
TEST_F(VendrelFleet, TheStatusLineOfAListCountsTheGatewaysFound) {
    harness::Sim sim(
        {"--address", "127.0.0.2", "--delay-ms", "1200", "--http-port", "0", "--tcp-port", "0"});
    ASSERT_TRUE(sim.Ready());
    harness::RunOptions opts;
    opts.stderrTerminal = true;
    const auto r = harness::RunVendrel({"--list", "--timeout", "2.5"}, opts);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("\n1 gateway answered\n"), std::string::npos) << r.out;
    const auto none = r.err.find(" requests sent by the default route, 0 gateways found");
    const auto one = r.err.find(" requests sent by the default route, 1 gateway found");
    ASSERT_NE(none, std::string::npos) << r.err;
    ASSERT_NE(one, std::string::npos) << r.err;
    EXPECT_LT(none, one);
    sim.Stop();
}

HARNESS_TEST_LABEL(VendrelFleet, TheStatusLineOfAListCountsTheGatewaysFound, "console");

}  // namespace
