#include "app/input_hints.h"

#include <cstdio>
#include <cstring>

#include "app/status_line.h"
#include "app/words.h"
#include "gateway/datagrams.h"
#include "link/access_value.h"

namespace app {
namespace {

constexpr int kMacOctets = 6;

}  // namespace

void WarnPassedOver(const Extracted& words, RunMode mode) {
    // Words after "-reset" or "-reload" are passed over as well; the other options that end
    // the scan take no words after their values.
    const OptionWord* ended =
        words.endedAt > 0 ? FindOptionWord(words.words[static_cast<std::size_t>(words.endedAt)])
                          : nullptr;
    const bool afterToo = ended != nullptr && ended->values == 0;
    for (std::size_t k = 1; k < words.roles.size(); ++k) {
        const WordRole r = words.roles[k];
        if (r != WordRole::PassedOver && !(afterToo && r == WordRole::Unread)) continue;
        const char* w = words.words[k];
        if (w[0] != '-' && w[0] != '/') {
            // A word that spells one of ours without its dashes was most likely meant as it.
            const char* meant = SpelledWord(w);
            if (meant != nullptr) {
                Notice(std::string("vendrel: passed over \"") + w +
                       "\", which is no option word (did you mean " + meant + "?); " +
                       WordOfMode(mode).does + "\n");
            }
            continue;
        }
        if (FindOptionWord(w) != nullptr) {
            // A real option word, passed over only because the scan had ended before it.
            Notice(std::string("vendrel: passed over \"") + w + "\", an option word after " +
                   ended->word + ", which ends the option words; " + WordOfMode(mode).does + "\n");
            continue;
        }
        const char* near = NearestWord(w);
        std::string hint;
        if (near != nullptr) hint = std::string(" (did you mean ") + near + "?)";
        Notice(std::string("vendrel: passed over \"") + w + "\", which is no option word" + hint +
               "; " + WordOfMode(mode).does + "\n");
    }
}

std::string MacNotationHint(const char* word) {
    // Six groups of one or two hex digits, all split by the same one of ':', '-' or '.'.
    std::uint8_t octets[kMacOctets] = {};
    const char* p = word;
    char separator = '\0';
    for (int k = 0; k < kMacOctets; ++k) {
        if (k == 1) separator = *p;
        if (k > 0) {
            if (separator == '\0' || std::strchr(":-.", separator) == nullptr) return "";
            if (*p++ != separator) return "";
        }
        int digits = 0;
        for (std::uint8_t v; digits < 2 && (v = tcplink::HexDigitValue(*p)) != 0xFF;
             ++digits, ++p) {
            octets[k] = static_cast<std::uint8_t>(octets[k] * 16 + v);
        }
        if (digits == 0) return "";
    }
    if (*p != '\0') return "";
    return std::string("vendrel: -setmac takes six decimal numbers between dots: ") + word +
           " is written " + gateway::DottedText(octets, kMacOctets) + "\n";
}

std::string MulticastMacWarning(const std::uint8_t* mac) {
    if ((mac[0] & 0x01) == 0) return "";
    return "vendrel: warning: " + gateway::DottedText(mac, kMacOctets) +
           " is a multicast MAC address (its first number is odd), which a device should not "
           "take as its own; a locally administered unicast address begins with 2, 6, 10, 14, "
           "... (such as 2.0.0.0.0.25)\n";
}

std::string CanRateHint(const char* word) {
    // The word is the user's and may be long: it is named only when it is short.
    std::string line = "vendrel: -setcan takes 1000 or 500 (kbit/s)";
    if (std::strlen(word) <= 16) line += std::string(", not \"") + word + "\"";
    return line + "\n";
}

}  // namespace app
