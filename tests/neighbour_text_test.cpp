// The reading of Linux's ARP table text (/proc/net/arp): which entries give a link-layer
// address, on every OS.
#include "platform/neighbour_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char kHeading[] =
    "IP address       HW type     Flags       HW address            Mask     Device\n";

TEST(NeighbourText, OnlyACompleteEntryOnTheLinkGivesItsAddress) {
    const std::string table =
        std::string(kHeading) +
        "10.9.0.2         0x1         0x2         02:00:00:0a:00:02     *    "
        "    mb\n"
        "10.9.0.3         0x1         0x0         00:00:00:00:00:00     *    "
        "    mb\n"
        "10.9.0.4         0x1         0x6         02:AB:cd:00:00:04     *    "
        "    mb\n"
        "10.9.0.2         0x1         0x2         02:00:00:0b:00:02     *    "
        "    mc\n"
        "10.9.0.20        0x1         0x2         02:00:00:0a:00:20     *    "
        "    mb\n"
        "10.9.0.5         0x20        0x2         80:00:00:48:fe:80:00:00:00:"
        "00:00:00:00:00:00:01:00:00:00:05     *        ib0\n"
        "10.9.0.6         0x1         0x2         02:00:00:0a:00     *    mb\n"
        "10.9.0.7         0x1         0xZ         02:00:00:0a:00:07     *    "
        "    mb\n"
        "10.9.0.8         0x1         0x2\n";
    struct Case {
        platform::Ipv4 address;
        const char* device;
        const char* mac;  // nullptr: unknown
    };
    const Case cases[] = {
        {{{10, 9, 0, 2}}, "mb", "02:00:00:0a:00:02"},
        {{{10, 9, 0, 2}}, "mc", "02:00:00:0b:00:02"},  // the same address on another link
        {{{10, 9, 0, 3}}, "mb", nullptr},              // being resolved, or failed
        {{{10, 9, 0, 4}}, "mb", "02:ab:cd:00:00:04"},  // permanent, upper-case digits
        {{{10, 9, 0, 20}}, "mb", "02:00:00:0a:00:20"},
        {{{10, 9, 0, 2}}, "m", nullptr},  // a device name is matched whole
        {{{10, 9, 0, 2}}, "mbb", nullptr},
        {{{10, 9, 0, 5}}, "ib0", nullptr},  // a link-layer address that is not 6 bytes long
        {{{10, 9, 0, 6}}, "mb", nullptr},
        {{{10, 9, 0, 7}}, "mb", nullptr},  // flags that are no number
        {{{10, 9, 0, 8}}, "mb", nullptr},  // a line cut short
        {{{10, 9, 0, 9}}, "mb", nullptr},  // no entry
        {{{10, 9, 0, 0}}, "mb", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.address.octet[3]) + " on " + c.device);
        std::uint8_t mac[6] = {};
        const bool known = platform::ArpTableMac(table, c.address, c.device, mac);
        ASSERT_EQ(known, c.mac != nullptr);
        if (!known) continue;
        char text[18];
        std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                      mac[3], mac[4], mac[5]);
        EXPECT_STREQ(text, c.mac);
    }
}

// The heading is no entry, even when it reads like one; an empty table holds none.
TEST(NeighbourText, TheHeadingAndAnEmptyTableHoldNoEntry) {
    std::uint8_t mac[6] = {};
    EXPECT_FALSE(platform::ArpTableMac("", {{10, 9, 0, 2}}, "mb", mac));
    EXPECT_FALSE(platform::ArpTableMac(kHeading, {{10, 9, 0, 2}}, "mb", mac));
    EXPECT_FALSE(platform::ArpTableMac("10.9.0.2 0x1 0x2 02:00:00:0a:00:02 * mb\n", {{10, 9, 0, 2}},
                                       "mb", mac));
    EXPECT_TRUE(platform::ArpTableMac(std::string(kHeading) +
                                          "10.9.0.2\t0x1\t0x2\t02:00:00:0a:00:02"
                                          "\t*\tmb",
                                      {{10, 9, 0, 2}}, "mb", mac));
}

}  // namespace
