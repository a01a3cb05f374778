// The link's receive path over loopback TCP: a peer in this process sends framed 7-byte motor
// reports, and OrvSocket's receive thread takes them out and hands each one to a counting
// consumer. Next to it, the same bytes merely received: a thread that reads them in the link's
// 1024-byte receives and looks at nothing. The difference is what decoding and delivery cost.
// Every heap allocation in the process is counted while the link receives.
//
// Two ways of sending. As a gateway sends its reports, one at a time as they come off the
// bus: each frame its own send, the next one only after the receiver has taken it, so every
// receive brings one frame; the cost is the receiving thread's CPU time per message. And as a
// stream without pause, about a mebibyte sent as fast as loopback takes it, so every receive
// brings 1024 bytes, about 113 frames; the cost is the time until the stream's end.
//
// Each iteration makes one round of each receiver, one after the other, on fresh connections;
// the figures are the medians of the rounds.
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
#include "link/motor_message.h"
#include "link/orv_socket.h"
#include "platform/platform.h"
#include "tests/support/loopback_listener.h"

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
// Reports one at a time: a round of these takes a few tenths of a second.
constexpr int kPacedFrames = 20000;
constexpr int kSendSize = 64 * 1024;
// Bounds every wait; a round that reaches it fails the case.
constexpr auto kRoundLimit = std::chrono::seconds(20);
constexpr std::uint16_t kReportCommand = 0x05;

// Motor reports 1, 2, 3, ...: com 0x05, addr n, value n, each in its frame; `ends`, when
// given, gets the stream's length after each frame.
Bytes ReportStream(int frames, std::vector<std::size_t>* ends = nullptr) {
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
        if (ends != nullptr) ends->push_back(stream.size());
    }
    return stream;
}

// Counts what the link delivers and notes when the peer's close reaches it; the CPU time of
// the receive thread from the first message to the close.
class CountingConsumer : public tcplink::OrvDataConsumer {
  public:
    void OnReceive(int, const std::uint8_t* msg, int len) override {
        if (len != MotorMessage::kSize || msg[0] != kReportCommand) return;
        // Only this thread writes the count: a plain store, no locked add.
        const long long n = messages.load(std::memory_order_relaxed);
        messages.store(n + 1, std::memory_order_release);
        if (n == 0) [[unlikely]]
            NoteStart();
    }
    void OnError(int, int) override {
        const double cpu = platform::ThreadCpuSeconds();
        const long long allocated = allocations.load(std::memory_order_relaxed);
        std::lock_guard<std::mutex> lock(mutex);
        cpuEnd = cpu;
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

    std::atomic<long long> messages{0};
    // Written by the receive thread, read after WaitLost.
    double cpuStart = 0, cpuEnd = 0;
    Clock::time_point end;
    long long allocationsAtEnd = 0;

  private:
    // Out of line, so that the call for every other message saves no registers.
    [[gnu::noinline, gnu::cold]] void NoteStart() { cpuStart = platform::ThreadCpuSeconds(); }

    std::mutex mutex;
    std::condition_variable cv;
    bool lost = false;
};

// The gateway's end: a loopback listener on an ephemeral port.
class Peer {
  public:
    Peer() { listener = testing_support::OpenLoopbackListener(port); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    std::uint16_t Port() const { return port; }

    // The next connection, or none (not Valid) when none comes in time.
    platform::UniqueSocket Accept() const {
        if (!platform::WaitReadable(listener.Get(), 5000)) return {};
        return platform::UniqueSocket(platform::Accept(listener.Get(), nullptr));
    }

  private:
    platform::UniqueSocket listener;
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

// A plain TCP connection to the peer, or none (not Valid).
platform::UniqueSocket ConnectTo(const Peer& peer) {
    platform::UniqueSocket s(platform::OpenTcpSocket());
    if (s.Valid() && !platform::Connect(s.Get(), platform::kLoopbackAddress, peer.Port()))
        return {};
    return s;
}

// The bytes merely received: seconds from the first send to the end of the stream.
bool PlainRound(const Peer& peer, const Bytes& stream, double& seconds) {
    const platform::UniqueSocket s = ConnectTo(peer);
    if (!s.Valid()) return false;
    const platform::UniqueSocket conn = peer.Accept();
    std::size_t received = 0;
    Clock::time_point end;
    std::thread reader([&] {
        std::uint8_t buff[OrvSocket::kReceiveBufferSize];
        int n = 0;
        while ((n = platform::Receive(s.Get(), buff, sizeof buff)) > 0)
            received += static_cast<std::size_t>(n);
        end = Clock::now();
    });
    const auto start = Clock::now();
    const bool sent = conn.Valid() && SendAll(conn.Get(), stream);
    if (!sent) platform::Shutdown(s.Get());
    reader.join();
    seconds = Seconds(end - start);
    return sent && received == stream.size();
}

// The same frames to both receivers, a frame at a time, in turns: frame k to the plain reader,
// then, once it has it, frame k to the link, and once the link has delivered it, frame k + 1.
// So both see the machine in the same state, and every receive brings one frame. Gives each
// receiving thread's CPU seconds from its first receive to the end of the stream.
bool PacedRound(const Peer& peer, const Bytes& stream, const std::vector<std::size_t>& ends,
                double& plainCpu, double& linkCpu) {
    const platform::UniqueSocket s = ConnectTo(peer);
    if (!s.Valid()) return false;
    const platform::UniqueSocket plainConn = peer.Accept();
    CountingConsumer consumer;
    OrvSocket link(&consumer);
    const bool linked = link.Connect("127.0.0.1", peer.Port()) == 0;
    const platform::UniqueSocket linkConn = linked ? peer.Accept() : platform::UniqueSocket();

    std::atomic<std::size_t> received{0};
    double cpuStart = 0, cpuEnd = 0;
    std::thread reader([&] {
        std::uint8_t buff[OrvSocket::kReceiveBufferSize];
        int n = 0;
        while ((n = platform::Receive(s.Get(), buff, sizeof buff)) > 0) {
            const std::size_t total = received.load(std::memory_order_relaxed);
            if (total == 0) cpuStart = platform::ThreadCpuSeconds();
            received.store(total + static_cast<std::size_t>(n), std::memory_order_release);
        }
        cpuEnd = platform::ThreadCpuSeconds();
    });

    // Sends one frame on `conn` and waits until `taken` says the receiver has it.
    const auto deadline = Clock::now() + kRoundLimit;
    const auto sendOne = [&](platform::Socket conn, const std::uint8_t* frame, int n, auto taken) {
        if (platform::Send(conn, frame, n, 0) != n) return false;
        while (!taken()) {
            if (Clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    };
    bool sent = plainConn.Valid() && linkConn.Valid();
    if (sent) {
        // The next frame must not wait for the receiver's acknowledgement of the last one.
        platform::SetNoDelay(plainConn.Get());
        platform::SetNoDelay(linkConn.Get());
    }
    std::size_t at = 0;
    for (std::size_t k = 0; sent && k < ends.size(); ++k) {
        const int n = static_cast<int>(ends[k] - at);
        const long long delivered = static_cast<long long>(k) + 1;
        sent = sendOne(plainConn.Get(), stream.data() + at, n,
                       [&] { return received.load(std::memory_order_acquire) >= ends[k]; }) &&
               sendOne(linkConn.Get(), stream.data() + at, n, [&] {
                   return consumer.messages.load(std::memory_order_acquire) >= delivered;
               });
        at = ends[k];
    }
    // The stream's end reaches both; a failed round ends them too.
    if (plainConn.Valid()) platform::Shutdown(plainConn.Get());
    if (linkConn.Valid()) platform::Shutdown(linkConn.Get());
    if (!sent) platform::Shutdown(s.Get());
    reader.join();
    const bool ended = linked && linkConn.Valid() && consumer.WaitLost();
    plainCpu = cpuEnd - cpuStart;
    linkCpu = consumer.cpuEnd - consumer.cpuStart;
    return sent && ended && received.load() == stream.size() &&
           consumer.messages.load() == static_cast<long long>(ends.size());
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
    platform::UniqueSocket conn = peer.Accept();
    if (!conn.Valid()) return false;
    const long long before = allocations.load();
    const auto start = Clock::now();
    const bool sent = SendAll(conn.Get(), stream);
    const bool ended = sent && consumer.WaitLost();
    conn.Reset();
    if (!ended) return false;
    out.seconds = Seconds(consumer.end - start);
    out.messages = consumer.messages.load();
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

void PacedCase(benchmark::State& state) {
    std::vector<std::size_t> ends;
    const Bytes stream = ReportStream(kPacedFrames, &ends);
    Peer peer;
    if (peer.Port() == 0) {
        state.SkipWithError("no loopback listener");
        return;
    }
    std::vector<double> plain, link, ratio;
    for (auto _ : state) {
        double p = 0, l = 0;
        if (!PacedRound(peer, stream, ends, p, l) || p <= 0) {
            state.SkipWithError("a round did not complete");
            return;
        }
        plain.push_back(p);
        link.push_back(l);
        ratio.push_back(l / p);
    }
    // Both receivers miss the CPU of their first receive alike; kPacedFrames - 1 messages each.
    const double messages = kPacedFrames - 1;
    state.counters["plain_us_per_msg"] = 1e6 * Median(plain) / messages;
    state.counters["link_us_per_msg"] = 1e6 * Median(link) / messages;
    state.counters["cost"] = Median(ratio) - 1;
}

const char* const kPacedName = "LinkReceive/7-byte-reports-one-at-a-time";
const char* const kStreamName = "LinkReceive/7-byte-reports";

void Declare(const bench::Setup& setup) {
    // Each round takes at most a few tenths of a second; a fixed count keeps the run bounded.
    benchmark::RegisterBenchmark(kPacedName, PacedCase)
        ->Iterations(setup.smoke ? 1 : 20)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(kStreamName, ReceiveCase)
        ->Iterations(setup.smoke ? 1 : 60)
        ->Unit(benchmark::kMillisecond);
}

std::vector<bench::Row> Summarize(const bench::Results& r, const bench::Setup& setup) {
    std::vector<bench::Row> rows;
    if (r.Get(kPacedName).error != bench::kDidNotRun) {
        const bool ran = r.Get(kPacedName).error.empty();
        const double cost = r.Counter(kPacedName, "cost");
        bench::Row row;
        row.figure =
            "Link receive, 7-byte reports one at a time, as a gateway sends them (loopback TCP)";
        row.measured = ran ? bench::Number(r.Counter(kPacedName, "link_us_per_msg"), 2) +
                                 " µs of the receive thread's CPU per message"
                           : r.Get(kPacedName).error;
        row.compared = "same frames merely received: " +
                       bench::Number(r.Counter(kPacedName, "plain_us_per_msg"), 2) +
                       " µs per message";
        row.ratio =
            "decode and delivery cost " + bench::Number(100 * cost, 1) + " % of the receive";
        row.goal = "cost < 10 %";
        row.met = bench::Judge(setup, ran && cost < 0.10);
        rows.push_back(row);
    }
    if (r.Get(kStreamName).error == bench::kDidNotRun) return rows;
    const double delivered = r.Counter(kStreamName, "delivered_per_s");
    const double received = r.Counter(kStreamName, "received_frames_per_s");
    const double cost = r.Counter(kStreamName, "cost");
    const double share = r.Counter(kStreamName, "delivered_share");
    const double allocs = r.Counter(kStreamName, "allocs_per_msg");
    const bool ran = r.Get(kStreamName).error.empty();
    bench::Row rate;
    rate.figure = "Link receive, 7-byte reports in a stream without pause (loopback TCP)";
    rate.measured = ran ? bench::Number(delivered / 1e6, 2) + " M msg/s delivered (" +
                              bench::Number(100 * share) + " % of those sent)"
                        : r.Get(kStreamName).error;
    rate.compared =
        "same bytes merely received: " + bench::Number(received / 1e6, 2) + " M frames/s";
    rate.ratio = "decode and delivery cost " + bench::Number(100 * cost, 1) + " % of the receive";
    // About 113 frames share each receive here, so the receive's share per frame is a few
    // nanoseconds, and decoding and delivering 100 of them must stay below half of it.
    rate.goal = "cost < 50 % (113 frames a receive)";
    rate.met = bench::Judge(setup, ran && cost < 0.50);
    bench::Row heap;
    heap.figure = "Link receive, heap allocations per message";
    heap.measured = ran ? bench::Number(allocs, 3) : r.Get(kStreamName).error;
    heap.compared = "every operator new of the process, counted during the stream";
    heap.ratio = "—";
    heap.goal = "none";
    heap.met = bench::Judge(setup, ran && allocs == 0);
    rows.push_back(rate);
    rows.push_back(heap);
    return rows;
}

}  // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv, Declare, Summarize); }
