#include "app/motor_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using app::MotorListResult;
using app::ParseMotorList;
using Block = gateway::MotorSettingsBlock;

// A request buffer with a guard zone behind it, and a command line that starts with "-setmot".
struct ListRun {
    std::uint8_t buf[gateway::GatewayRequest::kSize + 32];
    std::vector<std::string> words;

    explicit ListRun(std::vector<std::string> after) {
        std::memset(buf, 0, sizeof buf);
        std::memset(buf + gateway::GatewayRequest::kSize, 0xEE, 32);
        words = {"vendrel", "-setmot"};
        words.insert(words.end(), after.begin(), after.end());
    }
    std::uint8_t (&msg())[gateway::GatewayRequest::kSize] {
        return *reinterpret_cast<std::uint8_t(*)[gateway::GatewayRequest::kSize]>(buf);
    }
    MotorListResult Parse(int at = 1, app::MotorListFault* fault = nullptr) {
        std::vector<const char*> argv;
        for (auto& w : words) argv.push_back(w.c_str());
        argv.push_back(nullptr);
        return ParseMotorList(static_cast<int>(words.size()), argv.data(), at, msg(), fault);
    }
    bool GuardIntact() const {
        for (std::size_t k = gateway::GatewayRequest::kSize; k < sizeof buf; ++k)
            if (buf[k] != 0xEE) return false;
        return true;
    }
    std::string Name(std::size_t m) const {
        return std::string(reinterpret_cast<const char*>(buf + Block::SettingName(m, 0)), 6);
    }
    unsigned Value(std::size_t m) const {
        return buf[Block::SettingValue(m, 0)] | (buf[Block::SettingValue(m, 0) + 1] << 8);
    }
};

// Commas before the first entry or after the last change nothing, so the three lists give the same
// block.
TEST(MotorList, OneEntryIsLaidOutInTheBlock) {
    for (auto words :
         {std::vector<std::string>{"0x0001", "0x0002", "VEL", "0x03E8", ","},
          std::vector<std::string>{"0x0001", "0x0002", "VEL", "0x03E8"},
          std::vector<std::string>{",", ",", "0x0001", "0x0002", "VEL", "0x03E8", ","}}) {
        ListRun r(words);
        ASSERT_EQ(r.Parse(), app::MotorListOk);
        EXPECT_EQ(r.buf[Block::kMarker], 0x5A);
        EXPECT_EQ(r.buf[Block::kMotorCount], 1);
        EXPECT_EQ(r.buf[Block::MotorByte1(0)], 0x01);
        EXPECT_EQ(r.buf[Block::MotorByte2(0)], 0x02);
        EXPECT_EQ(r.Name(0), std::string("VEL\0\0\0", 6));
        EXPECT_EQ(r.Value(0), 0x03E8u);
        EXPECT_EQ(r.buf[86], 0xE8);  // low byte first
        EXPECT_EQ(r.buf[87], 0x03);
    }
}

// The two motor bytes lie in separate arrays of three, from 26 and from 29, so entry 1 lands at 27
// and 30.
TEST(MotorList, TwoEntriesInOrderAndTheSecondAtItsOffsets) {
    ListRun r({"0x0001", "0x0002", "A", "0x0010", ",", "0x0003", "0x0004", "B", "0x1234", "."});
    ASSERT_EQ(r.Parse(), app::MotorListOk);
    EXPECT_EQ(r.buf[Block::kMotorCount], 2);
    EXPECT_EQ(r.buf[26], 0x01);
    EXPECT_EQ(r.buf[27], 0x03);
    EXPECT_EQ(r.buf[29], 0x02);
    EXPECT_EQ(r.buf[30], 0x04);
    EXPECT_EQ(r.buf[50], 'B');   // entry 1, slot 0: 32 + 18
    EXPECT_EQ(r.buf[92], 0x34);  // entry 1, slot 0: 86 + 6
    EXPECT_EQ(r.buf[93], 0x12);
    EXPECT_EQ(r.Value(0), 0x10u);
}

// Of the first two words only the low byte is kept (0x03E8 gives 0xE8), and a name is cut to 6
// characters without a terminator.
TEST(MotorList, NamesValuesAndDroppedHighBytes) {
    ListRun r({"0x03E8", "0x01F4", "ABCDEFGH", "0x0010"});
    ASSERT_EQ(r.Parse(), app::MotorListOk);
    EXPECT_EQ(r.buf[26], 0xE8);
    EXPECT_EQ(r.buf[29], 0xF4);
    EXPECT_EQ(r.Name(0), "ABCDEF");
    EXPECT_EQ(r.buf[38], 0);  // slot 1 untouched

    // Loose forms that still parse: text after the four hex digits is ignored, the second word
    // needs no "0x", and a comma in the name position is the name.
    ListRun odd({"0x0001Z", "xy0005", ",", "0x0007"});
    ASSERT_EQ(odd.Parse(), app::MotorListOk);
    EXPECT_EQ(odd.buf[26], 0x01);
    EXPECT_EQ(odd.buf[29], 0x05);
    EXPECT_EQ(odd.Name(0), std::string(",\0\0\0\0\0", 6));
}

TEST(MotorList, EmptyListsStillSetTheMarker) {
    for (auto words : {std::vector<std::string>{}, std::vector<std::string>{"."}}) {
        ListRun r(words);
        ASSERT_EQ(r.Parse(), app::MotorListOk);
        EXPECT_EQ(r.buf[Block::kMarker], 0x5A);
        EXPECT_EQ(r.buf[Block::kMotorCount], 0);
    }
}

struct ErrorCase {
    std::vector<std::string> words;
    MotorListResult result;
};

class MotorListErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(MotorListErrors, CodeAndNothingOutsideTheRequest) {
    ListRun r(GetParam().words);
    EXPECT_EQ(r.Parse(), GetParam().result);
    EXPECT_TRUE(r.GuardIntact());
    // Three entries fill the block: names take 18 bytes per entry from 32 and end at 86, where the
    // values start.
    EXPECT_LE(r.buf[Block::kMotorCount], 3);
}

// The prefix is checked before the word count, so a lone "-reset" gives NoPrefix, not TooShort. In
// the first case the "." straight after a value passes as the separator, so "-reload" is read as
// the start of another entry.
INSTANTIATE_TEST_SUITE_P(
    Lists, MotorListErrors,
    ::testing::Values(
        ErrorCase{{"0x0001", "0x0002", "A", "0x0010", ".", "-reload"}, app::MotorListNoPrefix},
        ErrorCase{{"-reset"}, app::MotorListNoPrefix},
        ErrorCase{{"0X0001", "0x0002", "A", "0x0010"}, app::MotorListNoPrefix},
        ErrorCase{{"abc", "0x0002", "A", "0x0010"}, app::MotorListNoPrefix},
        ErrorCase{{"0x0001", "0x0002", "A"}, app::MotorListTooShort},
        ErrorCase{{"0x12G4", "0x0002", "A", "0x0010"}, app::MotorListBadFirst},
        ErrorCase{{"0xFFFF", "0x0002", "A", "0x0010"}, app::MotorListBadFirst},
        ErrorCase{{"0x01", "0x0002", "A", "0x0010"}, app::MotorListBadFirst},
        ErrorCase{{"0x0001", "0xFFFF", "A", "0x0010"}, app::MotorListBadValue},
        ErrorCase{{"0x0001", "0x12", "A", "0x0010"}, app::MotorListBadValue},
        ErrorCase{{"0x0001", "0x0002", "A", "0x12G4"}, app::MotorListBadValue},
        // A fourth entry is refused before any of its words is written.
        ErrorCase{{"0x0001", "0x0001", "A", "0x0001", ",", "0x0002", "0x0002", "B", "0x0002", ",",
                   "0x0003", "0x0003", "C", "0x0003", ",", "0x0004", "0x0004", "D", "0x0004"},
                  app::MotorListTooMany}));

// Parse(1) ends at the "." in word 7 with one entry. Parse(8) fills entries 1 and 2, as the next
// index comes from the count in the block; run again, it would need a fourth and must leave the
// request unchanged.
TEST(MotorList, ASecondListCountsOnAndTheFourthEntryIsRefused) {
    ListRun r({"0x0001", "0x0001", "A", "0x0001", ",", ".", "-setmot", "0x0002", "0x0002", "B",
               "0x0002", ",", "0x0003", "0x0003", "C", "0x0003"});
    ASSERT_EQ(r.Parse(1), app::MotorListOk);
    ASSERT_EQ(r.Parse(8), app::MotorListOk);  // the second "-setmot"
    EXPECT_EQ(r.buf[Block::kMotorCount], 3);
    EXPECT_EQ(r.buf[28], 0x03);
    std::uint8_t before[gateway::GatewayRequest::kSize];
    std::memcpy(before, r.buf, sizeof before);
    EXPECT_EQ(r.Parse(8), app::MotorListTooMany);
    EXPECT_EQ(std::memcmp(before, r.buf, sizeof before), 0);
}

// A failed list says which entry failed and where it begins, for the line that tells how to write
// it; the entries are counted over the run's lists.
TEST(MotorList, AFailureNamesTheEntryAndItsFirstWord) {
    struct Case {
        std::vector<std::string> words;  // after "-setmot"
        int entry;
        int first;  // the index of the entry's first word; "-setmot" stands at 1
    };
    const Case cases[] = {
        {{"1", "2", "VEL", "0x03E8"}, 1, 2},
        {{"0x0001", "0x0002", "A", "0x0010", ",", "0x0003", "0x0004", "B"}, 2, 7},
        {{",", ",", "0x0001", "0x0002", "A", "0x12G4"}, 1, 4},
        {{"0x0001", "0x0002", "A", "0x0010", ",", "0x0001", "2", "B", "0x0020"}, 2, 7},
        {{"0x0001", "0x0002", "A", "0x0010", ".", "-reload"}, 2, 7},
        {{"0x0001", "0x0001", "A", "0x0001", ",", "0x0002", "0x0002", "B", "0x0002", ",", "0x0003",
          "0x0003", "C", "0x0003", ",", "0x0004", "0x0004", "D", "0x0004"},
         4,
         17},
    };
    for (const Case& c : cases) {
        ListRun r(c.words);
        app::MotorListFault fault;
        EXPECT_NE(r.Parse(1, &fault), app::MotorListOk);
        EXPECT_EQ(fault.entry, c.entry) << c.words[0];
        EXPECT_EQ(fault.first, c.first) << c.words[0];
    }
    // A second list counts its entries on from the first one's.
    ListRun r(
        {"0x0001", "0x0001", "A", "0x0001", ",", ".", "-setmot", "0x0002", "2", "B", "0x0002"});
    ASSERT_EQ(r.Parse(1), app::MotorListOk);
    app::MotorListFault fault;
    EXPECT_EQ(r.Parse(8, &fault), app::MotorListBadValue);
    EXPECT_EQ(fault.entry, 2);
    EXPECT_EQ(fault.first, 9);
}

TEST(MotorList, Messages) {
    EXPECT_STREQ(app::MotorListMessage(app::MotorListNoPrefix),
                 "ERROR! Wrong parameter format. ErrCode=1\n");
    EXPECT_STREQ(app::MotorListMessage(app::MotorListTooShort),
                 "ERROR! Wrong parameter format. ErrCode=2\n");
    EXPECT_STREQ(app::MotorListMessage(app::MotorListBadFirst),
                 "ERROR! Wrong parameter format. ErrCode=3\n");
    EXPECT_STREQ(app::MotorListMessage(app::MotorListBadValue),
                 "ERROR! Wrong parameter format. ErrCode=4\n");
}

}  // namespace
