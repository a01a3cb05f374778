#include "tests/process/namespaces.h"

#include <gtest/gtest.h>

#include "tests/process/files.h"
#include "tests/process/labels.h"
#include "tests/process/run.h"
#include "tests/process/spawn.h"

namespace harness {

Namespace::Namespace() {
    // Where every test shares one namespace (the wine lane), one that adds links must run alone,
    // after the others: its label says so.
    if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr &&
        !CurrentTestHas("links"))
        ADD_FAILURE() << "this test joins a neighbour namespace to its own, and so adds links: "
                         "label it \"links\" (HARNESS_TEST_LABEL or HARNESS_SUITE_LABEL)";
    FileActions actions;
    std::string why;
    pid = Spawn({"unshare", "-n", "sleep", "120"}, {}, actions, &why);
    if (pid < 0) {
        ADD_FAILURE() << why;
        return;
    }
    // Wait until the child runs in its own namespace.
    const std::string mine = ReadLink("/proc/self/ns/net");
    if (!WaitFor([&] {
            const std::string ns = ReadLink("/proc/" + Pid() + "/ns/net");
            return !ns.empty() && ns != mine;
        }))
        ADD_FAILURE() << "unshare -n did not enter a namespace of its own";
}

Namespace::~Namespace() {
    if (pid > 0) KillAndReap(pid);
}

void Sh(const std::vector<std::string>& enter, const std::string& script) {
    std::vector<std::string> argv = enter;
    argv.insert(argv.end(), {"sh", "-ec", script});
    const auto r = Run(argv);
    ASSERT_EQ(r.exitCode, 0) << script << "\n" << r.err;
}

namespace {

// Fills in one network and joins it to this host: a veth pair whose far end goes to the
// neighbour, .1 here and .2 there.
void Join(Network& n, const std::string& link, int net) {
    const std::string prefix = "10." + std::to_string(net) + ".0.";
    n.link = link;
    n.address = prefix + "1";
    n.peer = prefix + "2";
    const std::string far = link + "n";
    Sh({}, "ip link add " + link + " type veth peer name " + far + " netns " + n.neighbour.Pid() +
               "; ip addr add " + n.address + "/24 dev " + link + "; ip link set " + link + " up");
    Sh(n.Enter(), "ip link set lo up; ip addr add " + n.peer + "/24 dev " + far + "; ip link set " +
                      far + " up");
}

}  // namespace

TwoNetworks::TwoNetworks(const std::string& prefix, int net, LoopbackBroadcast broadcast) {
    Join(office, prefix + "a", net);
    Join(bench, prefix + "b", net + 1);
    Sh({}, "ip route replace default via " + office.peer + " dev " + office.link);
    if (broadcast == LoopbackBroadcast::kRemoved)
        Sh({}, "ip route del broadcast 255.255.255.255 dev lo table local");
}

TwoNetworks::~TwoNetworks() {
    // Deleting one end of a veth pair deletes both, at once.
    Sh({}, "ip link del " + office.link + "; ip link del " + bench.link);
}

}  // namespace harness
