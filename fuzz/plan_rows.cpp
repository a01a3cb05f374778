// The rows of a --plan file's text, and the line of its first NUL, on arbitrary bytes.
//
// Checks: the rows are those of the plan grammar as read plainly below (line numbers, words in
// order, the blank and the comma-separated forms), and the line said to hold the first NUL is
// the one that does; without a NUL, no word holds one.
#include "app/each_devices.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"

namespace {

using fuzzing::Check;

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
    return s;
}

// The words of a line split at blanks.
std::vector<std::string> BlankWords(std::string_view t) {
    std::vector<std::string> words;
    std::size_t k = 0;
    while (k < t.size()) {
        while (k < t.size() && Blank(t[k])) ++k;
        const std::size_t from = k;
        while (k < t.size() && !Blank(t[k])) ++k;
        if (k > from) words.emplace_back(t.substr(from, k - from));
    }
    return words;
}

// The fields of a comma-separated line: a field in double quotes may hold a comma, "" stands
// for a quote, each field is trimmed, and a last field left empty by a closing comma is none.
std::vector<std::string> CommaFields(std::string_view t) {
    std::vector<std::string> fields(1);
    bool inQuotes = false;
    for (std::size_t k = 0; k < t.size(); ++k) {
        const char c = t[k];
        if (inQuotes && c == '"' && k + 1 < t.size() && t[k + 1] == '"') {
            fields.back() += '"';
            ++k;
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ',' && !inQuotes) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    for (std::string& f : fields) f = std::string(Trim(f));
    if (fields.back().empty()) fields.pop_back();
    return fields;
}

struct Row {
    int line;
    std::vector<std::string> words;
};

std::vector<Row> ReadPlan(std::string_view text, int& nulLine) {
    std::vector<Row> rows;
    nulLine = 0;
    int number = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++number;
        if (nulLine == 0 && line.find('\0') != std::string_view::npos) nulLine = number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        // Comma-separated when the first word ends at a comma, blanks before it or not.
        std::size_t k = 0;
        while (k < t.size() && t[k] != ',' && t[k] != ' ' && t[k] != '\t') ++k;
        while (k < t.size() && Blank(t[k])) ++k;
        const bool csv = k < t.size() && t[k] == ',';
        rows.push_back({number, csv ? CommaFields(t) : BlankWords(t)});
    }
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<app::PlanRow> rows = app::PlanRows(text);
    int nulLine = -1;
    const std::vector<Row> expected = ReadPlan(text, nulLine);
    Check(app::PlanLineWithNul(text) == nulLine, "the line of the first NUL");
    Check(rows.size() == expected.size(), "the number of rows");
    for (std::size_t k = 0; k < rows.size() && k < expected.size(); ++k) {
        Check(rows[k].line == expected[k].line, "a row's line number");
        Check(rows[k].words == expected[k].words, "a row's words");
        if (nulLine != 0) continue;
        for (const std::string& w : rows[k].words)
            Check(w.find('\0') == std::string::npos, "a NUL in a word of a text without one");
    }
    return 0;
}
