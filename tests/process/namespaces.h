// Neighbour namespaces for the tests that give their own namespace more than one link: a
// process that holds a fresh network namespace while it lives, a shell script run in one, and
// the host with two networks that the interface tests build.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace harness {

// A process that holds a fresh network namespace of its own for as long as it lives. A test
// that makes one adds links to its own namespace to reach it, and must carry the label
// "links" (labels.h), or it fails.
class Namespace {
  public:
    Namespace();
    ~Namespace();
    Namespace(const Namespace&) = delete;
    Namespace& operator=(const Namespace&) = delete;
    std::string Pid() const { return std::to_string(pid); }
    // The words that run a command in this namespace, for Run, Sh or a Sim's launcher.
    std::vector<std::string> Enter() const { return {"nsenter", "-t", Pid(), "-n"}; }

  private:
    pid_t pid = -1;
};

// Runs `script` with sh -e, in the namespace that `enter` enters (empty: this one); a script
// that fails fails the test.
void Sh(const std::vector<std::string>& enter, const std::string& script);

// One network of a TwoNetworks host: this host's link onto it and its address there, and the
// neighbour namespace at the far end, which holds the address `peer` (where a sim on that
// network runs, started with `Enter()` as its launcher).
struct Network {
    std::string link;     // "wa"
    std::string address;  // this host's address on it, "10.5.0.1"
    std::string peer;     // the neighbour's, "10.5.0.2"
    Namespace neighbour;
    std::vector<std::string> Enter() const { return neighbour.Enter(); }
};

// A host with two networks, built in this test's own namespace like a laptop with the gateway
// cabled to its second port: an office network behind link `<prefix>a`, 10.<net>.0.0/24, which
// the default route leads to, and a bench network behind `<prefix>b`, 10.<net + 1>.0.0/24. This
// host is .1 on each and the neighbour .2. With `kRemoved` the limited broadcast is no longer
// routed to loopback, as on a real host; then it follows the default route unless it is sent
// out of every interface. Tests that run side by side in one namespace (the wine lane) use
// prefixes and networks of their own. The links go when the object does.
class TwoNetworks {
  public:
    enum class LoopbackBroadcast { kKept, kRemoved };
    TwoNetworks(const std::string& prefix, int net, LoopbackBroadcast broadcast);
    ~TwoNetworks();
    TwoNetworks(const TwoNetworks&) = delete;
    TwoNetworks& operator=(const TwoNetworks&) = delete;

    Network office, bench;
};

}  // namespace harness
