// The run report as JSON: read back with a real JSON parser.
#include "app/output/report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace {

using nlohmann::json;

TEST(Report, StringsAreEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\r\t", "\"\\n\\r\\t\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        // Not UTF-8: a lone byte, a cut sequence, an overlong form, a surrogate.
        {"\xff", "\"\\ufffd\""},
        {"\xe2\x82", "\"\\ufffd\\ufffd\""},
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(app::JsonString(text), expected);
        EXPECT_TRUE(json::accept(app::JsonString(text))) << expected;
    }
}

TEST(Report, EveryKeyReadsBack) {
    app::RunReport r;
    r.mode = "setcan";
    r.gateway = "127.0.0.2";
    // Two hosts claim 127.0.0.2.
    r.gateways.push_back(
        {"127.0.0.2",
         "127.0.0.1",
         "lo",
         21,
         3,
         {{"127.0.0.1", "lo", 21, 2, "02:00:00:0a:00:02"}, {"127.0.0.9", "eth1", 30, 1, ""}},
         2,
         false,
         "02:00:00:0a:00:02"});
    r.gateways.push_back({"127.0.0.3",
                          "127.0.0.1",
                          "eth\"0",
                          40,
                          1,
                          {{"127.0.0.1", "eth\"0", 40, 1, ""}},
                          1,
                          false,
                          ""});
    r.gatewaysLeftOut = 7;
    r.hasRequest = true;
    r.request[0] = 0xA4;
    r.request[1] = 0x1C;
    r.sent = true;
    r.hasError = true;
    r.error = "ERROR! \xff";
    r.errorCode = app::ErrorCode::Bind;
    r.exitCode = -1;
    const std::string text = app::ReportJson(r);
    ASSERT_EQ(text.back(), '\n');
    const json j = json::parse(text);
    EXPECT_EQ(j["mode"], "setcan");
    EXPECT_EQ(j["gateway"], "127.0.0.2");
    ASSERT_EQ(j["gateways"].size(), 2u);
    EXPECT_EQ(j["gateways"][1]["interface"], "eth\"0");
    EXPECT_EQ(j["gateways"][0]["first_ms"], 21);
    EXPECT_EQ(j["gateways"][0]["replies"], 3);
    EXPECT_EQ(j["gateways"][0]["from"], "127.0.0.1");
    EXPECT_EQ(j["gateways"][0]["hosts"], 2);
    ASSERT_EQ(j["gateways"][0]["senders"].size(), 2u);
    EXPECT_EQ(j["gateways"][0]["mac"], "02:00:00:0a:00:02");
    EXPECT_EQ(j["gateways"][0]["senders"][0]["mac"], "02:00:00:0a:00:02");
    EXPECT_EQ(j["gateways"][0]["senders"][1],
              json::parse(R"({"from":"127.0.0.9","interface":"eth1","mac":null,"first_ms":30,)"
                          R"("replies":1})"));
    EXPECT_TRUE(j["gateways"][1]["mac"].is_null());
    EXPECT_EQ(j["gateways"][1]["senders"][0]["interface"], "eth\"0");
    EXPECT_EQ(j["gateways_left_out"], 7);
    EXPECT_EQ(j["request"], "a41c" + std::string(204, '0'));
    EXPECT_EQ(j["sent"], true);
    EXPECT_EQ(j["error"], "ERROR! \xef\xbf\xbd");
    EXPECT_EQ(j["error_code"], "bind");
    EXPECT_EQ(j["exit"], -1);
    EXPECT_FALSE(j.contains("connected"));

    app::RunReport none;
    none.password = true;
    const json p = json::parse(app::ReportJson(none));
    EXPECT_TRUE(p["gateway"].is_null());
    EXPECT_TRUE(p["error"].is_null());
    EXPECT_TRUE(p["error_code"].is_null());
    EXPECT_EQ(p["connected"], false);
    EXPECT_FALSE(p.contains("request"));
    EXPECT_EQ(p["exit"], 0);
}

// Scripts match these words: each is fixed once given.
TEST(Report, ErrorCodesAreStableWords) {
    using app::ErrorCode;
    const std::pair<ErrorCode, const char*> words[] = {
        {ErrorCode::Usage, "usage"},
        {ErrorCode::NoGateway, "no-gateway"},
        {ErrorCode::Interface, "interface"},
        {ErrorCode::AccessValue, "access-value"},
        {ErrorCode::Startup, "startup"},
        {ErrorCode::Socket, "socket"},
        {ErrorCode::Bind, "bind"},
        {ErrorCode::Thread, "thread"},
        {ErrorCode::Send, "send"},
        {ErrorCode::Connect, "connect"},
        {ErrorCode::Interrupted, "interrupted"},
        {ErrorCode::Help, "help"},
    };
    for (const auto& [code, word] : words) EXPECT_STREQ(app::ErrorCodeName(code), word);
}

// The first error of a run is the one kept, with its code; its line end is not part of it.
TEST(Report, TheFirstErrorIsKeptWithItsCode) {
    app::RunReport report;
    app::KeepError(report, app::ErrorCode::Connect,
                   "Can't connect to remote tcp socket. Error code = 111\n");
    app::KeepError(report, app::ErrorCode::Send, "ERROR! Can't send the command");
    const json j = json::parse(app::ReportJson(report));
    EXPECT_EQ(j["error"], "Can't connect to remote tcp socket. Error code = 111");
    EXPECT_EQ(j["error_code"], "connect");
}

// A --list line names the host's link-layer address after the time where it is known, before
// what says that another host claims the address too.
TEST(Report, AListLineNamesTheMacWhereKnown) {
    app::SenderSeen s{"10.9.0.2", "mb", 2140, 1, ""};
    EXPECT_EQ(app::GatewayLine("192.168.2.25", s, "10.9.0.2", "mb"),
              "192.168.2.25     from 10.9.0.2         on mb  first reply at 2140 ms\n");
    s.mac = "02:00:00:0a:00:02";
    EXPECT_EQ(app::GatewayLine("192.168.2.25", s, "10.9.0.2", "mb"),
              "192.168.2.25     from 10.9.0.2         on mb  first reply at 2140 ms  mac "
              "02:00:00:0a:00:02\n");
    EXPECT_EQ(app::GatewayLine("192.168.2.25", s, "10.9.0.7", "mb"),
              "192.168.2.25     from 10.9.0.2         on mb  first reply at 2140 ms  mac "
              "02:00:00:0a:00:02  (10.9.0.7 answers with this address too: reboot one at a "
              "time)\n");
}

}  // namespace
