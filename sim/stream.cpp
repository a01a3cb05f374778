/*
 * Sends whole buffers, opens listening sockets and serves each accepted connection on its own
 * thread. ServeConnections repeats three steps until told to stop: join finished workers, wait for
 * a free place, then wait for a connection. Both waits are bounded, so the stop flag is seen soon.
 */
#include "sim/stream.h"

#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace sim {

bool SendAll(platform::Socket s, const void* data, int len) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (len > 0) {
        int n = platform::Send(s, p, len, 0);
        // Part of the data may already have been sent when this fails.
        if (n <= 0) return false;
        p += n;
        len -= n;
    }
    return true;
}

platform::UniqueSocket ListenOn(std::uint16_t port, const char* what) {
    platform::UniqueSocket s(platform::OpenTcpSocket());
    // The chain stops at the first step that fails, so the error printed below belongs to that
    // step.
    if (s.Valid() && platform::SetReuseAddress(s.Get()) &&
        platform::Bind(s.Get(), platform::kAnyAddress, port) &&
        platform::Listen(s.Get(), kListenBacklog)) {
        return s;
    }
    std::fprintf(stderr, "vendrel-sim: cannot listen on %s port %u (error %d)\n", what,
                 unsigned{port}, platform::LastSocketError());
    return {};
}

void ServeConnections(platform::Socket listener, int limit, const std::atomic<bool>& stop,
                      const std::function<void(platform::UniqueSocket, platform::Ipv4)>& serve) {
    struct Worker {
        std::thread thread;
        // Shared with the thread, so the flag stays put when the vector moves its workers.
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> workers;
    auto reap = [&] {
        for (auto w = workers.begin(); w != workers.end();) {
            if (!w->done->load()) {
                ++w;
                continue;
            }
            // The flag is the thread's last act, so this join hardly waits.
            w->thread.join();
            w = workers.erase(w);
        }
    };
    while (!stop.load()) {
        reap();
        // At the limit nothing is accepted; new connections wait in the listen backlog.
        if (static_cast<int>(workers.size()) >= limit) {
            platform::SleepMs(kSlotPollMs);
            continue;
        }
        if (!platform::WaitReadable(listener, kPollMs)) continue;
        platform::Ipv4 peer{};
        platform::UniqueSocket conn(platform::Accept(listener, &peer));
        if (!conn.Valid()) continue;
        auto done = std::make_shared<std::atomic<bool>>(false);
        try {
            workers.push_back({std::thread([&serve, conn = std::move(conn), peer, done]() mutable {
                                   serve(std::move(conn), peer);
                                   done->store(true);
                               }),
                               done});
        } catch (const std::system_error&) {
            // No thread to be had: this connection goes unserved, closed with the thread's
            // function that never ran.
        }
    }
    // The threads use `serve` by reference, so none may outlive this call.
    for (Worker& w : workers) w.thread.join();
}

}  // namespace sim
