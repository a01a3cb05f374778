/*
 * Checks the byte layout of gateway replies and the text made from addresses. A reply carries 0xAA
 * in byte 0 and its address in bytes 20 to 23, last number first, so decoding turns the order
 * round while the text helpers keep it. Replies are built by hand to test the decoder alone, then
 * composed by the program to show that both directions agree.
 */
#include "gateway/datagrams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gateway::DecodeReply;

// Builds a reply of any length with the address from byte 20 on, cut off where the datagram ends:
// with len 23 only three of its numbers fit.
std::vector<std::uint8_t> Reply(std::size_t len, std::uint8_t first,
                                std::vector<std::uint8_t> addr) {
    // The filler is not zero, so an address read from a wrong offset shows up as 119s.
    std::vector<std::uint8_t> d(len, 0x77);
    if (len > 0) d[0] = first;
    for (std::size_t k = 0; k < addr.size() && 20 + k < len; ++k) d[20 + k] = addr[k];
    return d;
}

TEST(Datagrams, ReplyAddressIsReadLastNumberFirst) {
    struct Case {
        std::vector<std::uint8_t> data;
        bool ok;
        std::string text;
    };
    // A reply needs at least 24 bytes and may be longer. The first number of the address, stored
    // in byte 23, decides whether it names a host: 0 and 224 upwards are refused, 127 and 223
    // pass.
    const Case cases[] = {
        {Reply(24, 0xAA, {0x19, 0x02, 0xA8, 0xC0}), true, "192.168.2.25"},
        {Reply(24, 0xAA, {4, 3, 2, 1}), true, "1.2.3.4"},
        {Reply(256, 0xAA, {255, 255, 255, 223}), true, "223.255.255.255"},
        {Reply(24, 0xAA, {1, 0, 0, 127}), true, "127.0.0.1"},  // loopback names one host
        // Addresses that name no one host are passed over like any reply that is no answer.
        {Reply(24, 0xAA, {0, 0, 0, 0}), false, ""},
        {Reply(24, 0xAA, {3, 2, 1, 0}), false, ""},           // 0.1.2.3
        {Reply(24, 0xAA, {1, 0, 0, 224}), false, ""},         // all hosts
        {Reply(24, 0xAA, {250, 255, 255, 239}), false, ""},   // 239.255.255.250
        {Reply(24, 0xAA, {1, 0, 0, 240}), false, ""},         // reserved
        {Reply(256, 0xAA, {255, 255, 255, 255}), false, ""},  // the limited broadcast
        {Reply(24, 0xAB, {4, 3, 2, 1}), false, ""},
        {Reply(23, 0xAA, {4, 3, 2}), false, ""},  // its address never arrived
        {Reply(1, 0xAA, {}), false, ""},
        {Reply(0, 0xAA, {}), false, ""},
    };
    for (const Case& c : cases) {
        // A refused reply must leave the caller's text as it was, so the buffer starts with a
        // known word.
        char text[gateway::kAddressTextSize] = "unchanged";
        EXPECT_EQ(DecodeReply(c.data.data(), c.data.size(), text), c.ok) << c.text;
        EXPECT_EQ(std::string(text), c.ok ? c.text : "unchanged");
    }
}

TEST(Datagrams, DottedTextWritesEachOctetFirstNumberFirst) {
    const std::uint8_t octets[] = {255, 0, 10, 1, 200, 9};
    EXPECT_EQ(gateway::DottedText(octets, 4), "255.0.10.1");
    EXPECT_EQ(gateway::DottedText(octets, 6), "255.0.10.1.200.9");
    EXPECT_EQ(gateway::AddressText({{127, 0, 0, 1}}), "127.0.0.1");
}

TEST(Datagrams, ComposedReplyDecodesToItsAddress) {
    std::uint8_t reply[gateway::GatewayReply::kMinSize];
    const std::uint8_t address[] = {192, 168, 2, 25};
    gateway::ComposeReply(reply, address);
    // The raw bytes are checked as well, because a composer and a decoder that shared the same
    // wrong order would still agree with each other.
    EXPECT_EQ(reply[0], 0xAA);
    EXPECT_EQ(reply[20], 25);
    EXPECT_EQ(reply[23], 192);
    char text[gateway::kAddressTextSize];
    // Must stop the test on failure: text has no initial value, and a refusal writes nothing to
    // it.
    ASSERT_TRUE(DecodeReply(reply, sizeof reply, text));
    EXPECT_STREQ(text, "192.168.2.25");
}

TEST(Datagrams, OctetsGoLastFirst) {
    const std::uint8_t mac[] = {1, 2, 3, 4, 5, 6};
    std::uint8_t field[6];
    gateway::PutOctetsReversed(field, mac, 6);
    EXPECT_EQ(std::vector<std::uint8_t>(field, field + 6),
              (std::vector<std::uint8_t>{6, 5, 4, 3, 2, 1}));
}

}  // namespace
