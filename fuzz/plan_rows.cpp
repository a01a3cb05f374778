// The rows of a --plan file's text, and the refusal of the text as a whole, on arbitrary bytes.
//
// Checks: the rows are those of the plan grammar as read plainly below (a UTF-8 byte order mark
// passed over, line numbers, words in order, the blank and the comma-separated forms); a text
// that holds a NUL or another control byte but tab (a CR only at a line's end) is refused; of a
// text that is not refused, no word holds a control byte but tab.
#include "app/cli/each_devices.h"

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

// True for a byte no line of a plan may hold: a control byte but tab, or DEL.
bool Control(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && c != '\t') || b == 0x7F;
}

std::vector<Row> ReadPlan(std::string_view text, bool& control) {
    std::vector<Row> rows;
    control = false;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int number = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        for (char c : line) control = control || Control(c);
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
    bool control = false;
    const std::vector<Row> expected = ReadPlan(text, control);
    const bool refused = !app::PlanTextFault(text).empty();
    if (control) Check(refused, "a text with a control byte is not refused");
    Check(rows.size() == expected.size(), "the number of rows");
    for (std::size_t k = 0; k < rows.size() && k < expected.size(); ++k) {
        Check(rows[k].line == expected[k].line, "a row's line number");
        Check(rows[k].words == expected[k].words, "a row's words");
        if (refused) continue;
        for (const std::string& w : rows[k].words) {
            for (char c : w) Check(!Control(c), "a control byte in a word of a text not refused");
        }
    }
    return 0;
}
