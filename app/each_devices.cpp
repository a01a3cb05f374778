#include "app/each_devices.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "gateway/datagrams.h"

namespace app {

StepKind SplitStep(const std::string& word, std::string& address, unsigned& step) {
    const std::size_t plus = word.find('+');
    if (plus == std::string::npos) return StepKind::None;
    address = word.substr(0, plus);
    const std::string digits = word.substr(plus + 1);
    if (digits.empty() || digits.size() > 3) return StepKind::Bad;
    step = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return StepKind::Bad;
        step = step * 10 + static_cast<unsigned>(c - '0');
    }
    return step >= 1 && step <= 255 ? StepKind::Step : StepKind::Bad;
}

std::string StepRangeRefusal(const char* option, const std::string& word, const std::uint8_t* first,
                             int numbers, const std::uint8_t* mask, unsigned step, unsigned count) {
    const std::string head =
        "ERROR! " + std::string(option) + " " + word + " with --count " + std::to_string(count);
    const unsigned long long last =
        first[numbers - 1] + static_cast<unsigned long long>(step) * (count - 1);
    if (last > 255) {
        return head + ": the last number would reach " + std::to_string(last) + ", past 255\n";
    }
    if (numbers != 4) return "";
    const std::uint8_t a[4] = {first[0], first[1], first[2], static_cast<std::uint8_t>(last)};
    const std::string text = gateway::DottedText(a, 4);
    if (last > 254) return head + ": the last address would be " + text + ", past .254\n";
    const unsigned net = first[3] & mask[3];
    std::uint8_t base[4];
    for (int k = 0; k < 4; ++k) base[k] = first[k] & mask[k];
    const std::string network = gateway::DottedText(base, 4) + "/" + gateway::DottedText(mask, 4);
    if ((a[3] & mask[3]) != net) {
        return head + ": the last address would be " + text + ", outside the network " + network +
               "\n";
    }
    // Every other number is the first one's: the last is the broadcast address when its host
    // bits, in all four numbers, are ones.
    bool broadcast = true;
    for (int k = 0; k < 4; ++k) broadcast = broadcast && (a[k] | mask[k]) == 0xFF;
    if (broadcast) {
        return head + ": the last address would be " + text +
               ", the broadcast address of the network " + network + "\n";
    }
    return "";
}

namespace {

std::string Trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::vector<std::string> Blanked(const std::string& line) {
    std::vector<std::string> words;
    std::string w;
    for (char c : line + " ") {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!w.empty()) words.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    return words;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::string f;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                f += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                f += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(Trimmed(f));
            f.clear();
        } else {
            f += c;
        }
    }
    fields.push_back(Trimmed(f));
    // A trailing comma closes the row; it holds no empty word.
    if (!fields.empty() && fields.back().empty()) fields.pop_back();
    return fields;
}

}  // namespace

std::vector<PlanRow> PlanRows(const std::string& text) {
    std::vector<PlanRow> rows;
    int number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = Trimmed(line);
        if (t.empty() || t[0] == '#') continue;
        // Comma-separated when the first word ends at a comma.
        const std::size_t cut = t.find_first_of(", \t");
        const bool csv = cut != std::string::npos && Trimmed(t.substr(cut)).rfind(',', 0) == 0;
        rows.push_back({number, csv ? Fields(t) : Blanked(t)});
    }
    return rows;
}

int PlanLineWithNul(const std::string& text) {
    const std::size_t nul = text.find('\0');
    if (nul == std::string::npos) return 0;
    return 1 + static_cast<int>(
                   std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n'));
}

}  // namespace app
