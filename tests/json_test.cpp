// The JSON writer: the exact bytes of its strings under both escapes, and of objects, lists,
// numbers and null put together.
#include "json/writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

using jsonout::Escape;
using jsonout::Writer;

struct StringCase {
    std::string text;
    std::string asText;   // Escape::Text
    std::string asBytes;  // Escape::Bytes
};

TEST(JsonWriter, StringsUnderBothEscapes) {
    const StringCase cases[] = {
        {"plain", R"("plain")", R"("plain")"},
        {"", R"("")", R"("")"},
        {"a\"b\\c", R"("a\"b\\c")", R"("a\"b\\c")"},
        // Text has the short forms; Bytes writes every control byte by its number.
        {"\n\r\t", R"("\n\r\t")", R"("\u000a\u000d\u0009")"},
        {std::string("a\0b", 3), R"("a\u0000b")", R"("a\u0000b")"},
        {"\x01\x1f", R"("\u0001\u001f")", R"("\u0001\u001f")"},
        // DEL is escaped as text and stays a byte of its own in Bytes.
        {"\x7f", R"("\u007f")", "\"\x7f\""},
        // Well-formed UTF-8 of two, three and four bytes.
        {"caf\xc3\xa9", "\"caf\xc3\xa9\"", R"("caf\u00c3\u00a9")"},
        {"\xe2\x82\xac", "\"\xe2\x82\xac\"", R"("\u00e2\u0082\u00ac")"},
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\"", R"("\u00f0\u009f\u0098\u0080")"},
        // Not UTF-8: a lone byte, a cut sequence, an overlong form, a surrogate, past U+10FFFF.
        {"\xff", R"("\ufffd")", R"("\u00ff")"},
        {"\xe2\x82", R"("\ufffd\ufffd")", R"("\u00e2\u0082")"},
        {"\xc0\xaf", R"("\ufffd\ufffd")", R"("\u00c0\u00af")"},
        {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")", R"("\u00ed\u00a0\u0080")"},
        {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")", R"("\u00f4\u0090\u0080\u0080")"},
        // A broken sequence takes only its first byte: the next one starts afresh.
        {"\xc3\x61\xc3\xa9", "\"\\ufffda\xc3\xa9\"", R"("\u00c3a\u00c3\u00a9")"},
    };
    for (const StringCase& c : cases) {
        EXPECT_EQ(jsonout::String(c.text), c.asText) << c.asBytes;
        EXPECT_EQ(jsonout::String(c.text, Escape::Bytes), c.asBytes);
        std::string out = "x";
        jsonout::AppendString(out, c.text, Escape::Bytes);
        EXPECT_EQ(out, "x" + c.asBytes);
    }
}

struct WriterCase {
    const char* what;
    std::function<void(Writer&)> write;
    std::string text;
};

TEST(JsonWriter, ValuesAndNesting) {
    const WriterCase cases[] = {
        {"an empty object", [](Writer& w) { w.Object().End(); }, "{}"},
        {"an empty list", [](Writer& w) { w.List().End(); }, "[]"},
        {"fields take commas between them",
         [](Writer& w) { w.Object().Str("a", "x").Int("b", 2).Bool("c", false).End(); },
         R"({"a":"x","b":2,"c":false})"},
        {"null, and text or null",
         [](Writer& w) {
             w.Object().Null("n").StrOrNull("s", true, "t").StrOrNull("u", false, "t").End();
         },
         R"({"n":null,"s":"t","u":null})"},
        {"a list of values",
         [](Writer& w) { w.List().Str("a").Int(-1).Bool(true).Null().Tenths(0.5).End(); },
         R"(["a",-1,true,null,0.5])"},
        {"lists of objects in an object, and fields after them",
         [](Writer& w) {
             w.Object().List("gateways");
             for (int k = 1; k <= 2; ++k) {
                 w.Object().Int("n", k).List("senders").Object().Int("m", k).End().End().End();
             }
             w.End().Int("after", 3).End();
         },
         R"({"gateways":[{"n":1,"senders":[{"m":1}]},{"n":2,"senders":[{"m":2}]}],"after":3})"},
        {"an object in an object",
         [](Writer& w) { w.Object().Object("motors").Int("count", 0).End().Int("resets", 1); },
         R"({"motors":{"count":0},"resets":1})"},
        {"what is still open is closed in the text",
         [](Writer& w) { w.Object().List("l").Object().Int("a", 1); }, R"({"l":[{"a":1}]})"},
        {"an End with nothing open does nothing", [](Writer& w) { w.Object().End().End(); }, "{}"},
        {"a name is escaped as a string",
         [](Writer& w) { w.Object().Str("a\"b", "c").Key("\xff").Null(); },
         R"({"a\"b":"c","\ufffd":null})"},
        {"integers of every width and sign",
         [](Writer& w) {
             w.List()
                 .Int(0)
                 .Int(static_cast<unsigned char>(200))
                 .Int(-2147483647 - 1)
                 .Int(LLONG_MIN)
                 .Int(LLONG_MAX)
                 .Int(ULLONG_MAX)
                 .Int(std::size_t{7})
                 .End();
         },
         "[0,200,-2147483648,-9223372036854775808,9223372036854775807,18446744073709551615,"
         "7]"},
        {"tenths as %.1f writes them",
         [](Writer& w) {
             w.List().Tenths(0).Tenths(12.34).Tenths(0.06).Tenths(-3.21).Tenths(1e6).End();
         },
         "[0.0,12.3,0.1,-3.2,1000000.0]"},
        {"a number JSON cannot carry is null",
         [](Writer& w) {
             w.Object()
                 .Tenths("nan", std::nan(""))
                 .Tenths("inf", std::numeric_limits<double>::infinity())
                 .Tenths("after", 1.0)
                 .End();
         },
         R"({"nan":null,"inf":null,"after":1.0})"},
    };
    for (const WriterCase& c : cases) {
        Writer w;
        c.write(w);
        EXPECT_EQ(w.Text(), c.text) << c.what;
        EXPECT_EQ(w.Line(), c.text + "\n") << c.what;
    }
}

// No finite number is cut short: the largest double has 309 digits before its decimal.
TEST(JsonWriter, TheLargestNumberIsWrittenWhole) {
    Writer w;
    w.List().Tenths(-std::numeric_limits<double>::max()).Int(1).End();
    const std::string text = w.Text();
    EXPECT_EQ(text.size(), std::string("[-").size() + 309 + std::string(".0,1]").size());
    EXPECT_EQ(text.rfind("[-17976931348623157", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 5), ".0,1]") << text;
}

// The simulated gateway's records: one escape for the names and the values alike.
TEST(JsonWriter, TheBytesEscapeHoldsForTheWholeRecord) {
    Writer w(Escape::Bytes);
    w.Object().Str("kind", "tcp-bytes").Str("r\xc3\xa9", "\xc3\xa9\n");
    EXPECT_EQ(w.Line(), R"({"kind":"tcp-bytes","r\u00c3\u00a9":"\u00c3\u00a9\u000a"})"
                        "\n");
}

// A record is written while its writer stays open: what follows adds to it.
TEST(JsonWriter, TheTextLeavesTheWriterOpen) {
    Writer w;
    w.Object().Int("t", 1);
    EXPECT_EQ(w.Text(), R"({"t":1})");
    w.Str("kind", "stop");
    EXPECT_EQ(w.Text(), R"({"t":1,"kind":"stop"})");
    EXPECT_EQ(w.End().Text(), R"({"t":1,"kind":"stop"})");
}

}  // namespace
