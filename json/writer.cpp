#include "json/writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace jsonout {
namespace {

// The length of the well-formed UTF-8 sequence at `p` (of `n` bytes left), or 0.
std::size_t Utf8Length(const unsigned char* p, std::size_t n) {
    const unsigned char c = p[0];
    std::size_t len = 0;
    unsigned min = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (n < len) return 0;
    unsigned cp = c & (0x3F >> (len - 1));
    for (std::size_t k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (p[k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// One byte as the character of that number: 0x01 -> \u0001, 0xE9 -> \u00e9.
void AppendByteEscape(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0x0F]};
    out.append(esc, sizeof esc);
}

void AppendText(std::string& out, std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            AppendByteEscape(out, c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            const std::size_t len = Utf8Length(p + i, n - i);
            if (len == 0) {
                out += "\\ufffd";
                ++i;
                continue;
            }
            out.append(text.substr(i, len));
            i += len;
            continue;
        }
        ++i;
    }
}

void AppendBytes(std::string& out, std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u >= 0x80) {
            AppendByteEscape(out, u);
        } else {
            out += c;
        }
    }
}

}  // namespace

void AppendString(std::string& out, std::string_view text, Escape escape) {
    out += '"';
    if (escape == Escape::Text) {
        AppendText(out, text);
    } else {
        AppendBytes(out, text);
    }
    out += '"';
}

std::string String(std::string_view text, Escape escape) {
    std::string out;
    AppendString(out, text, escape);
    return out;
}

void Writer::Separate() {
    if (more) out += ',';
}

Writer& Writer::Open(char opener, char closer) {
    Separate();
    out += opener;
    closers += closer;
    more = false;
    return *this;
}

Writer& Writer::Object() { return Open('{', '}'); }

Writer& Writer::List() { return Open('[', ']'); }

Writer& Writer::End() {
    if (closers.empty()) return *this;  // nothing is open: nothing to close
    out += closers.back();
    closers.pop_back();
    more = true;
    return *this;
}

Writer& Writer::Key(std::string_view name) {
    Separate();
    AppendString(out, name, escape);
    out += ':';
    more = false;
    return *this;
}

Writer& Writer::Str(std::string_view text) {
    Separate();
    AppendString(out, text, escape);
    more = true;
    return *this;
}

template <typename T>
Writer& Writer::Digits(T value) {
    Separate();
    char digits[24];  // 20 digits and a sign at the most
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
    more = true;
    return *this;
}

Writer& Writer::Signed(long long value) { return Digits(value); }

Writer& Writer::Unsigned(unsigned long long value) { return Digits(value); }

Writer& Writer::Tenths(double value) {
    if (!std::isfinite(value)) return Null();
    Separate();
    // The largest finite double takes 309 digits, its sign and ".0" besides.
    char text[320];
    const int n = std::snprintf(text, sizeof text, "%.1f", value);
    out.append(text, n > 0 ? static_cast<std::size_t>(n) : 0);
    more = true;
    return *this;
}

Writer& Writer::Bool(bool value) {
    Separate();
    out += value ? "true" : "false";
    more = true;
    return *this;
}

Writer& Writer::Null() {
    Separate();
    out += "null";
    more = true;
    return *this;
}

std::string Writer::Text() const {
    std::string text = out;
    text.append(closers.rbegin(), closers.rend());
    return text;
}

std::string Writer::Line() const { return Text() + '\n'; }

}  // namespace jsonout
