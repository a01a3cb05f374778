// The link's receive path over loopback TCP: a peer in this process sends a stream of framed
// 7-byte motor reports, and OrvSocket's receive thread takes them out and hands each one to a
// counting consumer. Next to it, the same bytes merely received: a thread that reads them in
// the link's 1024-byte receives and looks at nothing. The difference is what decoding and
// delivery cost. Every heap allocation in the process is counted while the link receives.
//
// Each iteration makes one round of each, one after the other, on fresh connections; the
// figures are the medians of the rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "bench/table.h"
#include "link/consumers.h"
#include "link/frame_codec.h"
#include "link/orv_socket.h"
#include "platform/platform.h"
#include "tests/loopback_listener.h"

namespace {

std::atomic<long long> allocations{0};

}  // namespace

// Every allocation of the process goes through these, and is counted.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using tcplink::MotorMessage;
using tcplink::OrvSocket;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// About a mebibyte of frames a round: long enough to dwarf the connection set-up.
constexpr int kFrames = 120000;
constexpr int kSendSize = 64 * 1024;
// Bounds every wait; a round that reaches it fails the case.
constexpr auto kRoundLimit = std::chrono::seconds(20);
constexpr std::uint16_t kReportCommand = 0x05;

// Motor reports 1, 2, 3, ...: com 0x05, addr n, value n, each in its frame.
Bytes ReportStream(int frames) {
    tcplink::FrameCodec codec;
    Bytes stream;
    for (int n = 1; n <= frames; ++n) {
        MotorMessage m;
        m.com = kReportCommand;
        m.addr = static_cast<std::uint16_t>(n);
        m.value = n;
        std::uint8_t msg[MotorMessage::kSize];
        m.Write(msg);
        int size = 0;
        const std::uint8_t* frame = codec.Encode(msg, MotorMessage::kSize, size);
        stream.insert(stream.end(), frame, frame + size);
    }
    return stream;
}

// Counts what the link delivers and notes when the peer's close reaches it.
class CountingConsumer : public tcplink::OrvDataConsumer {
  public:
    void OnReceive(int, const std::uint8_t* msg, int len) override {
        if (len == MotorMessage::kSize && msg[0] == kReportCommand) ++messages;
    }
    void OnError(int, int) override {
        const long long allocated = allocations.load(std::memory_order_relaxed);
        std::lock_guard<std::mutex> lock(mutex);
        end = Clock::now();
        allocationsAtEnd = allocated;
        lost = true;
        cv.notify_all();
    }

    // Waits for OnError; false when it does not come in time.
    bool WaitLost() {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, kRoundLimit, [&] { return lost; });
    }

    long long messages = 0;  // written by the receive thread, read after WaitLost
    Clock::time_point end;
    long long allocationsAtEnd = 0;

  private:
    std::mutex mutex;
    std::condition_variable cv;
    bool lost = false;
};

// The gateway's end: a loopback listener on an ephemeral port.
class Peer {
  public:
    Peer() { listener = testing_support::OpenLoopbackListener(port); }
    ~Peer() { platform::CloseSocket(listener); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    std::uint16_t Port() const { return port; }

    // The next connection, or kInvalidSocket when none comes in time.
    platform::Socket Accept() const {
        if (!platform::WaitReadable(listener, 5000)) return platform::kInvalidSocket;
        return platform::Accept(listener, nullptr);
    }

  private:
    platform::Socket listener = platform::kInvalidSocket;
    std::uint16_t port = 0;
};

// Sends the whole stream on `conn`, then shuts it down so that the receiver sees it end.
bool SendAll(platform::Socket conn, const Bytes& stream) {
    std::size_t at = 0;
    while (at < stream.size()) {
        const int n = static_cast<int>(std::min<std::size_t>(kSendSize, stream.size() - at));
        const int sent = platform::Send(conn, stream.data() + at, n, 0);
        if (sent <= 0) return false;
        at += static_cast<std::size_t>(sent);
    }
    platform::Shutdown(conn);
    return true;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The bytes merely received: seconds from the first send to the end of the stream.
bool PlainRound(const Peer& peer, const Bytes& stream, double& seconds) {
    const platform::Socket s = platform::OpenTcpSocket();
    if (s == platform::kInvalidSocket ||
        !platform::Connect(s, platform::kLoopbackAddress, peer.Port())) {
        platform::CloseSocket(s);
        return false;
    }
    const platform::Socket conn = peer.Accept();
    std::size_t received = 0;
    Clock::time_point end;
    std::thread reader([&] {
        std::uint8_t buff[OrvSocket::kReceiveBufferSize];
        int n = 0;
        while ((n = platform::Receive(s, buff, sizeof buff)) > 0)
            received += static_cast<std::size_t>(n);
        end = Clock::now();
    });
    const auto start = Clock::now();
    const bool sent = conn != platform::kInvalidSocket && SendAll(conn, stream);
    if (!sent) platform::Shutdown(s);
    reader.join();
    platform::CloseSocket(conn);
    platform::CloseSocket(s);
    seconds = Seconds(end - start);
    return sent && received == stream.size();
}

struct LinkFigures {
    double seconds = 0;
    long long messages = 0;
    long long allocated = 0;
};

// The link: seconds from the first send until the receive thread has met the stream's end.
bool LinkRound(const Peer& peer, const Bytes& stream, LinkFigures& out) {
    CountingConsumer consumer;
    OrvSocket link(&consumer);
    if (link.Connect("127.0.0.1", peer.Port()) != 0) return false;
    const platform::Socket conn = peer.Accept();
    if (conn == platform::kInvalidSocket) return false;
    const long long before = allocations.load();
    const auto start = Clock::now();
    const bool sent = SendAll(conn, stream);
    const bool ended = sent && consumer.WaitLost();
    platform::CloseSocket(conn);
    if (!ended) return false;
    out.seconds = Seconds(consumer.end - start);
    out.messages = consumer.messages;
    out.allocated = consumer.allocationsAtEnd - before;
    return true;
}

void ReceiveCase(benchmark::State& state) {
    const Bytes stream = ReportStream(kFrames);
    Peer peer;
    if (peer.Port() == 0) {
        state.SkipWithError("no loopback listener");
        return;
    }
    std::vector<double> plain, link;
    long long messages = 0, allocated = 0;
    for (auto _ : state) {
        double p = 0;
        LinkFigures l;
        if (!PlainRound(peer, stream, p) || !LinkRound(peer, stream, l)) {
            state.SkipWithError("a round did not complete");
            return;
        }
        plain.push_back(p);
        link.push_back(l.seconds);
        messages += l.messages;
        allocated += l.allocated;
    }
    const double rounds = static_cast<double>(link.size());
    const double perRound = static_cast<double>(messages) / rounds;
    state.counters["delivered_per_s"] = perRound / Median(link);
    state.counters["received_frames_per_s"] = kFrames / Median(plain);
    state.counters["delivered_share"] = perRound / kFrames;
    state.counters["cost"] = Median(link) / Median(plain) - 1;
    state.counters["allocs_per_msg"] =
        messages > 0 ? static_cast<double>(allocated) / static_cast<double>(messages) : 0;
}

void Declare(const bench::Setup& setup) {
    // Each round takes a few milliseconds; a fixed count keeps the run bounded.
    benchmark::RegisterBenchmark("LinkReceive/7-byte-reports", ReceiveCase)
        ->Iterations(setup.smoke ? 1 : 60)
        ->Unit(benchmark::kMillisecond);
}

std::vector<bench::Row> Summarize(const bench::Results& r, const bench::Setup& setup) {
    const std::string name = "LinkReceive/7-byte-reports";
    const double delivered = r.Counter(name, "delivered_per_s");
    const double received = r.Counter(name, "received_frames_per_s");
    const double cost = r.Counter(name, "cost");
    const double share = r.Counter(name, "delivered_share");
    const double allocs = r.Counter(name, "allocs_per_msg");
    const bool ran = r.Get(name).error.empty();
    if (r.Get(name).error == bench::kDidNotRun) return {};
    bench::Row rate;
    rate.figure = "Link receive, 7-byte messages to a counting consumer (loopback TCP)";
    rate.measured = bench::Number(delivered / 1e6, 2) + " M msg/s delivered (" +
                    bench::Number(100 * share) + " % of those sent)";
    rate.compared =
        "same bytes merely received: " + bench::Number(received / 1e6, 2) + " M frames/s";
    rate.ratio = "decode and delivery cost " + bench::Number(100 * cost, 1) + " % of the receive";
    rate.goal = "cost < 10 %";
    rate.met = bench::Judge(setup, ran && cost < 0.10);
    bench::Row heap;
    heap.figure = "Link receive, heap allocations per message";
    heap.measured = bench::Number(allocs, 3);
    heap.compared = "every operator new of the process, counted";
    heap.ratio = "—";
    heap.goal = "none";
    heap.met = bench::Judge(setup, ran && allocs == 0);
    return {rate, heap};
}

}  // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv, Declare, Summarize); }
