// The simulated gateway's settings and mode: what the configuration commands change, what the
// status page shows, and the state file a test reads. Shared by the UDP, TCP and HTTP sides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "gateway/datagrams.h"
#include "platform/platform.h"

namespace sim {

// What a reset restores. The router and MAC address of a factory-fresh device are all zero,
// and its CAN code and motor block are empty.
struct DeviceSettings {
    platform::Ipv4 ip{};
    platform::Ipv4 mask{{255, 255, 255, 0}};
    platform::Ipv4 router{};
    std::uint8_t mac[6] = {};
    std::uint8_t canCode = 0;
    std::uint8_t motors[gateway::GatewayRequest::kMotorBlockSize] = {};
};

class Device {
  public:
    // `ip` is the address the device starts with and returns to on a reset; `statePath` (may
    // be empty) receives the state as one JSON object after every change.
    Device(platform::Ipv4 ip, std::string statePath);

    // Counts one request and applies its command. Returns what became of it, for the log:
    // "applied", "bootload" (the caller decides when to answer), "too-short" (the datagram
    // lacks bytes the command reads; nothing changes) or "unknown". The caller logs the request
    // and then calls Save: a reader who sees the state change finds the log line too.
    const char* HandleRequest(const std::uint8_t* data, std::size_t len);
    // The device has answered a boot-load request: it is in boot-load mode now.
    void EnterBootload();
    // The outcome of the latest password message: true, false, or none to check against.
    // Like every change below, it is saved at once.
    void RecordPassword(std::optional<bool> ok);

    std::string Json() const;
    std::string StatusPage() const;
    // False when the state file could not be written (reported once on stderr).
    bool Save();

  private:
    std::string JsonLocked() const;
    void SaveLocked();

    const std::string statePath;
    const platform::Ipv4 startIp;
    mutable std::mutex lock;
    DeviceSettings settings;
    bool bootload = false;
    long long resets = 0;
    long long requests = 0;
    std::optional<bool> passwordOk;
    bool saveFailed = false;
};

}  // namespace sim
