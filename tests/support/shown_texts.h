// What the tables-of-words tests share: reading a manual page or a completion from the source
// tree, and finding a word in it as a user would see it.
#pragma once

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

// The whole file, or an empty text.
inline std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A word as a manual page writes it: every "-" escaped.
inline std::string InManual(const std::string& word) {
    std::string s;
    for (char c : word) s += c == '-' ? std::string("\\-") : std::string(1, c);
    return s;
}

// True when `text` names `word`: not as the start of a longer word.
inline bool Names(const std::string& text, const std::string& word) {
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const char next = at + word.size() < text.size() ? text[at + word.size()] : ' ';
        if (!std::isalnum(static_cast<unsigned char>(next)) && next != '-') return true;
    }
    return false;
}

}  // namespace testing_support
