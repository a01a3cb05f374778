// The status line's fit to the terminal: cut by characters, never inside one.
#include "app/output/status_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StatusLine, FitsTheWidthByCharacters) {
    struct Case {
        std::string text;
        int columns;
        std::string fitted;
    };
    const Case cases[] = {
        {"Waiting for a gateway", 7, "Waiting"},
        {"Waiting", 7, "Waiting"},
        {"Waiting", 0, "Waiting"},  // width unknown: no cut
        {"Waiting", 1, "W"},
        {"a\xc3\xa9 b", 2, "a\xc3\xa9"},  // a two-byte character is one column
        {"\xe2\x82\xac\xe2\x82\xac", 1, "\xe2\x82\xac"},
        {"", 5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::FitToColumns(c.text, c.columns), c.fitted) << c.text << " " << c.columns;
}

}  // namespace
