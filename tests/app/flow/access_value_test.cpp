#include "app/flow/access_value.h"
#include "link/access_value.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/output/report.h"
#include "tests/support/capture_stdout.h"

namespace {

// Sets the variable for this process, or removes it when `value` is null.
void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
    // The C runtime's copy of the environment is what getenv reads; "" removes the variable.
    _putenv_s(name, value ? value : "");
#else
    if (value) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
#endif
}

TEST(AccessValue, HexDigitValueOfEveryByte) {
    const std::string digits = "0123456789abcdefABCDEF";
    const int values[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                          11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
    for (std::size_t k = 0; k < digits.size(); ++k)
        EXPECT_EQ(tcplink::HexDigitValue(digits[k]), values[k]);
    for (int c = 0; c < 256; ++c) {
        if (digits.find(static_cast<char>(c)) != std::string::npos && c != 0) continue;
        EXPECT_EQ(tcplink::HexDigitValue(static_cast<char>(c)), 0xFF) << c;
    }
}

TEST(AccessValue, Grammar) {
    struct Case {
        std::string text;
        bool ok;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"0x1A030201", true, 0x1A030201},
        {"0X1a", true, 0x1A},
        {"0x0", true, 0},
        {"0xFFFFFFFF", true, 0xFFFFFFFF},
        {"42", true, 42},
        {"4294967295", true, 0xFFFFFFFF},
        {"0007", true, 7},
        {"", false, 0},
        {"0x", false, 0},
        {"0x123456789", false, 0},
        {"4294967296", false, 0},
        {"99999999999999999999", false, 0},
        {"-1", false, 0},
        {"12 ", false, 0},
        {" 12", false, 0},
        {"0x12G", false, 0},
        {"1e3", false, 0},
        // One bound on the text, wherever it comes from: the prompt reads no more than this.
        {std::string(62, '0') + "7", true, 7},
        {std::string(63, '0') + "7", false, 0},
        {std::string(64, '0') + "4294967296", false, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t v = 0xDEADBEEF;
        EXPECT_EQ(tcplink::ParseAccessValue(c.text.c_str(), v), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(AccessValue, FromTheEnvironmentAndNeverPrinted) {
    SetVariable(app::kAccessValueVariable, "0x1A030201");
    std::uint32_t v = 0;
    app::RunReport report;
    std::string out =
        testing_support::Captured([&] { EXPECT_TRUE(app::ReadAccessValue(v, report)); });
    EXPECT_EQ(v, 0x1A030201u);
    EXPECT_EQ(out, "");

    SetVariable(app::kAccessValueVariable, "0xZZ1A03");
    out = testing_support::Captured([&] { EXPECT_FALSE(app::ReadAccessValue(v, report)); });
    EXPECT_EQ(out.rfind("ERROR! ", 0), 0u) << out;
    EXPECT_NE(out.find(app::kAccessValueVariable), std::string::npos);
    EXPECT_EQ(out.find("ZZ1A03"), std::string::npos) << "the malformed value is echoed";
    EXPECT_EQ(report.errorCode, app::ErrorCode::AccessValue);
    SetVariable(app::kAccessValueVariable, nullptr);
}

}  // namespace
