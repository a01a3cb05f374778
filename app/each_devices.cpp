#include "app/each_devices.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "gateway/datagrams.h"

namespace app {

StepKind SplitStep(const std::string& word, std::string& address, unsigned& step) {
    const std::size_t plus = word.find('+');
    if (plus == std::string::npos) return StepKind::None;
    address = word.substr(0, plus);
    const std::string digits = word.substr(plus + 1);
    // At most three digits, so the sum below cannot overflow. `address` is already written when
    // the answer is Bad.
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
    // `count` must be at least 1, or `count - 1` wraps. From 25 with step 2 and count 3 the last
    // is 25 + 2 * 2 = 29.
    const unsigned long long last =
        first[numbers - 1] + static_cast<unsigned long long>(step) * (count - 1);
    if (last > 255) {
        return head + ": the last number would reach " + std::to_string(last) + ", past 255\n";
    }
    // A MAC address is done here, before `mask` is read.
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
    // The added blank ends the last word, so it is pushed like the others.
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
            // The doubled quote is tested before the closing one: "a""b" in quotes yields a"b.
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
    // Trimming comes after unquoting, so blanks at the edges of a quoted field go too.
    fields.push_back(Trimmed(f));
    // A trailing comma closes the row; it holds no empty word.
    if (!fields.empty() && fields.back().empty()) fields.pop_back();
    return fields;
}

// Calls `take(number, line)` for each line of a plan's text from line 1, its line end (LF or
// CRLF) cut off, after a UTF-8 byte order mark (a spreadsheet's "CSV UTF-8" begins with one).
template <class Take>
void ForEachLine(const std::string& text, Take take) {
    static constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
    int number = 0;
    std::size_t at = text.rfind(kUtf8Mark, 0) == 0 ? sizeof kUtf8Mark - 1 : 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!take(number, line)) return;
    }
}

// A line that is no row: blank, or a comment.
bool IsNoRow(const std::string& trimmed) { return trimmed.empty() || trimmed[0] == '#'; }

}  // namespace

std::vector<PlanRow> PlanRows(const std::string& text) {
    std::vector<PlanRow> rows;
    ForEachLine(text, [&rows](int number, const std::string& line) {
        const std::string t = Trimmed(line);
        if (IsNoRow(t)) return true;
        // Comma-separated when the first word ends at a comma.
        const std::size_t cut = t.find_first_of(", \t");
        const bool csv = cut != std::string::npos && Trimmed(t.substr(cut)).rfind(',', 0) == 0;
        rows.push_back({number, csv ? Fields(t) : Blanked(t)});
        return true;
    });
    return rows;
}

std::string PlanTextFault(const std::string& text) {
    const auto byte = [&text](std::size_t k) {
        return k < text.size() ? static_cast<unsigned char>(text[k]) : 0x100u;
    };
    // UTF-32 little-endian begins as UTF-16 does, and then two zero bytes.
    if (byte(0) == 0xFF && byte(1) == 0xFE && byte(2) == 0 && byte(3) == 0) {
        return " is in UTF-32 (save it as UTF-8 or plain text)";
    }
    // A byte order mark, or (without one) a first character with a zero byte beside it.
    const bool mark = (byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF);
    const bool halves = text.size() >= 2 && (byte(0) == 0) != (byte(1) == 0);
    if (mark || halves) return " is in UTF-16 (save it as UTF-8 or plain text)";
    std::string fault;
    ForEachLine(text, [&fault](int number, const std::string& line) {
        const std::string at = " line " + std::to_string(number);
        for (char c : line) {
            const auto u = static_cast<unsigned char>(c);
            if ((u < 0x20 && c != '\t') || u == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02x", u);
                fault = at + " holds the control byte " + hex;
                return false;
            }
        }
        if (IsNoRow(Trimmed(line))) return true;
        // In the comma-separated reading each opening and closing quote is one and each quote
        // inside a quoted field two: a row whose count is odd leaves a field open.
        if (std::count(line.begin(), line.end(), '"') % 2 != 0) {
            fault = at + " has an unbalanced double quote";
            return false;
        }
        return true;
    });
    return fault;
}

namespace {

// The network of `mask` that `ip` lies in, as "192.168.2.0/255.255.255.0".
std::string NetworkText(const std::uint8_t* ip, const std::uint8_t* mask) {
    std::uint8_t base[4];
    for (int k = 0; k < 4; ++k) base[k] = ip[k] & mask[k];
    return gateway::DottedText(base, 4) + "/" + gateway::DottedText(mask, 4);
}

// What a unit's IP address is when no unit may have it, or "".
std::string IpAddressFault(const UnitAddress& u) {
    if (std::memcmp(u.value, u.router, 4) == 0) return "the router's address";
    int hostBits = 0;
    bool zeros = true, ones = true;
    for (int k = 0; k < 4; ++k) {
        const auto host = static_cast<std::uint8_t>(~u.mask[k]);
        hostBits += std::popcount(host);
        zeros = zeros && (u.value[k] & host) == 0;
        ones = ones && (u.value[k] & host) == host;
    }
    // A /31 or /32 has no network or broadcast address of its own.
    if (hostBits < 2) return "";
    if (zeros) return "the network's address of " + NetworkText(u.value, u.mask);
    if (ones) return "the broadcast address of " + NetworkText(u.value, u.mask);
    return "";
}

}  // namespace

AddressFault FirstAddressFault(const std::vector<UnitAddress>& units) {
    // Each address given so far, by its kind and numbers, and the first device given it.
    std::unordered_map<std::uint64_t, std::size_t> given;
    for (std::size_t k = 0; k < units.size(); ++k) {
        const UnitAddress& u = units[k];
        if (u.numbers != 4 && u.numbers != 6) continue;
        AddressFault f;
        f.unit = k;
        f.why = u.numbers == 4 ? IpAddressFault(u) : "";
        if (!f.why.empty()) return f;
        std::uint64_t key = static_cast<std::uint64_t>(u.numbers) << 48;
        for (int n = 0; n < u.numbers; ++n) key |= std::uint64_t{u.value[n]} << (8 * n);
        const auto [at, fresh] = given.emplace(key, k);
        if (fresh) continue;
        f.repeat = true;
        f.same = at->second;
        f.why = "given to an earlier device too";
        return f;
    }
    return AddressFault{};
}

}  // namespace app
