#include "sim/device.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "json/writer.h"
#include "sim/journal.h"

namespace sim {
namespace {

using gateway::GatewayRequest;
using gateway::MotorSettingsBlock;

}  // namespace

Device::Device(platform::Ipv4 ip, std::string statePath)
    : statePath(std::move(statePath)), startIp(ip) {
    settings.ip = ip;
}

const char* Device::HandleRequest(const std::uint8_t* data, std::size_t len) {
    std::lock_guard<std::mutex> hold(lock);
    // Counted before parsing, so short and unknown datagrams raise the number too.
    ++requests;
    gateway::RequestValues v;
    if (!gateway::ReadRequest(data, len, v)) return "too-short";
    switch (v.command) {
        // Nothing but the count changes here; the mode flips in EnterBootload, once the caller has
        // answered.
        case gateway::CmdBootload:
            return "bootload";
        case gateway::CmdSetIp:
            settings.ip = v.ip;
            settings.mask = v.mask;
            settings.router = v.router;
            break;
        case gateway::CmdSetMac:
            std::memcpy(settings.mac, v.mac, sizeof settings.mac);
            break;
        case gateway::CmdSetCan:
            settings.canCode = v.canCode;
            break;
        case gateway::CmdSetMotors:
            // Copied straight from the datagram rather than from v, so it relies on ReadRequest
            // having refused one too short to hold the block.
            std::memcpy(settings.motors, data + GatewayRequest::kMotorBlock,
                        sizeof settings.motors);
            break;
        case gateway::CmdReset:
            // The defaults hold an all-zero address, so the start address has to be put back after
            // them. Mode, password outcome and request count lie outside DeviceSettings and
            // survive the reset.
            settings = DeviceSettings{};
            settings.ip = startIp;
            ++resets;
            break;
        default:
            return "unknown";
    }
    return "applied";
}

void Device::EnterBootload() {
    std::lock_guard<std::mutex> hold(lock);
    // A repeated request does not rewrite the file; no command, not even a reset, clears the flag
    // again.
    if (bootload) return;
    bootload = true;
    SaveLocked();
}

void Device::RecordPassword(std::optional<bool> ok) {
    std::lock_guard<std::mutex> hold(lock);
    passwordOk = ok;
    SaveLocked();
}

std::string Device::Json() const {
    std::lock_guard<std::mutex> hold(lock);
    return JsonLocked();
}

std::string Device::JsonLocked() const {
    const std::uint8_t* block = settings.motors;
    jsonout::Writer state(jsonout::Escape::Bytes);
    state.Object()
        .Str("ip", AddressText(settings.ip))
        .Str("mask", AddressText(settings.mask))
        .Str("router", AddressText(settings.router))
        .Str("mac", gateway::DottedText(settings.mac, 6))
        .Int("can_code", settings.canCode)
        .Object("motors")
        .Int("marker", block[MotorSettingsBlock::kMarker - GatewayRequest::kMotorBlock])
        .Int("count", block[MotorSettingsBlock::kMotorCount - GatewayRequest::kMotorBlock])
        .Str("block", HexText(block, sizeof settings.motors))
        .End()
        .Str("mode", bootload ? "bootload" : "running")
        .Int("resets", resets);
    if (passwordOk) {
        state.Bool("password_ok", *passwordOk);
    } else {
        state.Null("password_ok");
    }
    return state.Int("requests", requests).End().Text();
}

// With an empty path nothing is written and the result is true, since saveFailed then never leaves
// false.
bool Device::Save() {
    std::lock_guard<std::mutex> hold(lock);
    SaveLocked();
    return !saveFailed;
}

void Device::SaveLocked() {
    if (statePath.empty()) return;
    // A reader sees the old file or the new one, never half of one.
    std::string temp = statePath + ".tmp";
    bool ok = false;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << JsonLocked() << '\n';
        // Buffered output may fail only when flushed, so the result is taken here; the destructor
        // would swallow the error. The inner scope then closes the file before the rename, which
        // Windows can refuse for an open one.
        ok = static_cast<bool>(out.flush());
    }
    std::error_code ec;
    if (ok) std::filesystem::rename(temp, statePath, ec);
    // Only the step from working to failing prints. With the outcomes fail, fail, success, fail,
    // the first and the fourth are reported.
    if ((!ok || ec) && !saveFailed) {
        std::fprintf(stderr, "vendrel-sim: cannot write the state file %s\n", statePath.c_str());
    }
    saveFailed = !ok || ec;
}

std::string Device::StatusPage() const {
    // Held until the page is built, so all rows show the same moment.
    std::lock_guard<std::mutex> hold(lock);
    const std::uint8_t* block = settings.motors;
    struct Row {
        const char* name;
        std::string value;
    };
    const Row rows[] = {
        {"Mode", bootload ? "boot-load" : "running"},
        {"IP address", AddressText(settings.ip)},
        {"Network mask", AddressText(settings.mask)},
        {"Router", AddressText(settings.router)},
        {"MAC address", gateway::DottedText(settings.mac, 6)},
        {"CAN bit-rate code", std::to_string(settings.canCode)},
        {"Motor settings marker",
         std::to_string(block[MotorSettingsBlock::kMarker - GatewayRequest::kMotorBlock])},
        {"Motor entries",
         std::to_string(block[MotorSettingsBlock::kMotorCount - GatewayRequest::kMotorBlock])},
        {"Resets", std::to_string(resets)},
        {"Requests received", std::to_string(requests)},
        {"Password", passwordOk ? (*passwordOk ? "accepted" : "rejected") : "not checked"},
    };
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
        "<title>CAN-Ethernet gateway (simulated)</title></head>\n<body>\n"
        "<h1>CAN-Ethernet gateway (simulated)</h1>\n<table>\n";
    // Every value is made of digits, dots and letters: nothing needs escaping.
    for (const Row& r : rows) {
        page += "<tr><th>";
        page += r.name;
        page += "</th><td>";
        page += r.value;
        page += "</td></tr>\n";
    }
    page += "</table>\n</body></html>\n";
    return page;
}

}  // namespace sim
