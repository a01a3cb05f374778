// The request's two halves: what the utility composes is what a gateway reads back.
#include "gateway/request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using gateway::GatewayRequest;
using gateway::RequestValues;
using Bytes = std::vector<std::uint8_t>;

// Fills the fields of several commands at once, whatever the command, so that a field written or
// read for the wrong command becomes visible. The address and MAC bytes are unequal enough to show
// their order.
RequestValues Values(std::uint8_t command) {
    RequestValues v;
    v.command = command;
    v.ip = {{192, 168, 2, 25}};
    v.mask = {{255, 255, 255, 0}};
    v.router = {{192, 168, 2, 1}};
    const std::uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(v.mac, mac, sizeof mac);
    v.canCode = gateway::kCan500;
    return v;
}

// Each command writes its own bytes 0..12 and nothing else; reading them gives its fields back
// and leaves those of the other commands zero.
TEST(Request, EachCommandWritesAndReadsItsOwnFields) {
    struct Case {
        std::uint8_t command;
        Bytes head;  // bytes 0..12 composed over a request of 0xEE bytes
    };
    // 0xEE occurs in none of the values composed, so a byte still holding it was not written.
    const std::uint8_t E = 0xEE;
    const Case cases[] = {
        {gateway::CmdSetIp, {0xA2, 25, 2, 168, 192, 0, 255, 255, 255, 1, 2, 168, 192}},
        {gateway::CmdSetMac, {0xA1, 6, 5, 4, 3, 2, 1, E, E, E, E, E, E}},
        {gateway::CmdSetCan, {0xA4, 0x1C, E, E, E, E, E, E, E, E, E, E, E}},
        {gateway::CmdSetMotors, {0xA5, E, E, E, E, E, E, E, E, E, E, E, E}},
        {gateway::CmdReset, {0xA3, E, E, E, E, E, E, E, E, E, E, E, E}},
        {gateway::CmdBootload, {0xAA, E, E, E, E, E, E, E, E, E, E, E, E}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(gateway::CommandName(c.command));
        std::uint8_t msg[GatewayRequest::kSize];
        std::memset(msg, E, sizeof msg);
        const RequestValues sent = Values(c.command);
        gateway::ComposeRequest(sent, msg);
        EXPECT_EQ(Bytes(msg, msg + 13), c.head);
        // Composing must leave the rest of the buffer alone, so that motor settings placed there
        // are not lost.
        EXPECT_EQ(Bytes(msg + 13, msg + sizeof msg), Bytes(sizeof msg - 13, E));

        RequestValues read;
        ASSERT_TRUE(gateway::ReadRequest(msg, sizeof msg, read));
        EXPECT_EQ(read.command, c.command);
        // The expected value of each field is what was sent if the command owns it, and zero if
        // not, although the bytes at its place hold 0xEE or another command's data.
        const bool ip = c.command == gateway::CmdSetIp;
        EXPECT_EQ(read.ip, ip ? sent.ip : platform::Ipv4{});
        EXPECT_EQ(read.mask, ip ? sent.mask : platform::Ipv4{});
        EXPECT_EQ(read.router, ip ? sent.router : platform::Ipv4{});
        const Bytes mac = c.command == gateway::CmdSetMac ? Bytes{1, 2, 3, 4, 5, 6} : Bytes(6, 0);
        EXPECT_EQ(Bytes(read.mac, read.mac + 6), mac);
        EXPECT_EQ(read.canCode, c.command == gateway::CmdSetCan ? gateway::kCan500 : 0);
    }
}

// A datagram shorter than what its command reads changes nothing on a gateway.
TEST(Request, ADatagramShorterThanItsCommandReadsIsRefused) {
    struct Case {
        std::uint8_t command;
        std::size_t length;
    };
    const Case cases[] = {
        {gateway::CmdSetIp, 13},
        {gateway::CmdSetMac, 7},
        {gateway::CmdSetCan, 2},
        {gateway::CmdSetMotors, 104},
        {gateway::CmdReset, 1},
        {gateway::CmdBootload, 1},
        {0x00, 1},  // no command: its byte alone is read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.command));
        EXPECT_EQ(gateway::RequestLength(c.command), c.length);
        // The filler is nonzero so that a field taken from it would be noticed.
        Bytes data(c.length, 0x01);
        data[0] = c.command;
        RequestValues v;
        EXPECT_TRUE(gateway::ReadRequest(data.data(), data.size(), v));
        // One byte less than the command needs is the boundary: two bytes are enough for the CAN
        // command, one is not.
        EXPECT_FALSE(gateway::ReadRequest(data.data(), data.size() - 1, v));
        // A refused request still tells its command when that byte arrived. Commands of length 1
        // are cut to nothing here, so they read as 0.
        EXPECT_EQ(v.command, c.length > 1 ? c.command : 0);  // an empty datagram reads as 0x00
        // The same v was filled by the accepted read just before, where the CAN command took its
        // code from the filler 0x01. Zero here means that a refused read clears what an earlier
        // one left.
        EXPECT_EQ(v.canCode, 0);
    }
}

TEST(Request, FieldsNameWhatAGatewayReads) {
    std::uint8_t msg[GatewayRequest::kSize] = {};
    gateway::ComposeRequest(Values(gateway::CmdSetCan), msg);
    EXPECT_EQ(gateway::RequestFields(msg),
              "  command  0xA4 set CAN bit rate\n  CAN code 0x1C (500 kbit/s)\n"
              "  motors   none (marker 0x00)\n");
    // A code with no known bit rate is shown as its number alone, with the line ending right after
    // it.
    msg[GatewayRequest::kCanCode] = 0x33;
    EXPECT_NE(gateway::RequestFields(msg).find("  CAN code 0x33\n"), std::string::npos);
    // With an unknown command the CAN line disappears although its byte is still 0x33: only what
    // the command reads is listed.
    msg[GatewayRequest::kCommand] = 0x42;
    EXPECT_EQ(gateway::RequestFields(msg),
              "  command  0x42 unknown\n  motors   none (marker 0x00)\n");
}

// A setting name is cut at six characters with no terminator; its value travels low byte first.
TEST(Request, MotorSettingFieldsOfAnEntry) {
    std::uint8_t msg[GatewayRequest::kSize];
    std::memset(msg, 0xEE, sizeof msg);
    const std::size_t name = gateway::MotorSettingsBlock::SettingName(1, 0);
    gateway::PutSettingName(msg, 1, "VEL");
    // The short name is padded with zeros to six bytes, and the seventh byte, still 0xEE, shows
    // that the write stops at the field's end.
    EXPECT_EQ(Bytes(msg + name, msg + name + 7), (Bytes{'V', 'E', 'L', 0, 0, 0, 0xEE}));
    gateway::PutSettingName(msg, 1, "POSITION");
    EXPECT_EQ(Bytes(msg + name, msg + name + 7), (Bytes{'P', 'O', 'S', 'I', 'T', 'I', 0xEE}));

    const std::size_t value = gateway::MotorSettingsBlock::SettingValue(2, 0);
    gateway::PutSettingValue(msg, 2, 0x03E8);
    // 0x03E8 is stored as E8, 03; the third byte proves that only two are written.
    EXPECT_EQ(Bytes(msg + value, msg + value + 3), (Bytes{0xE8, 0x03, 0xEE}));
    EXPECT_EQ(gateway::SettingValueOf(msg, 2), 0x03E8);
}

}  // namespace
