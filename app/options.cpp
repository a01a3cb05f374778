#include "app/options.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/converters.h"
#include "app/input_hints.h"
#include "app/motor_list.h"
#include "app/password.h"
#include "app/report.h"
#include "app/usage.h"

namespace app {
namespace {

constexpr const char* kFormatError = "ERROR! Wrong parameter format\n";

void Say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void PrintHelp() {
    Say("use -reload -- to reload gatway firmware\n");
    Say("use -setmac -- to set MAC address\n  EXAMPLE: vendrel.exe -setmac 1.2.3.4.5.6\n");
    Say("use -setip -- to set IP address, MASK, gateway IP\n"
        "  EXAMPLE: vendrel.exe -setip 192.168.2.25 255.255.255.0 192.168.2.1\n");
    Say("use -setcan -- to set CAN baudrate\nUse one of the list: 1000, 500\n"
        "  EXAMPLE: vendrel.exe -setcan 1000\n");
    Say("use -setmot -- to control motors parameters settings\n");
    Say("use -reset -- to reset all settings of gateway to default\n");
}

bool Is(const char* word, const char* option) { return std::strcmp(word, option) == 0; }

// The help words every command-line tool answers; asking for help must never switch a gateway
// into boot-load mode. They print the whole usage and end with 0, as help asked for does.
bool IsHelpWord(const char* word) { return Is(word, "--help") || Is(word, "-h") || Is(word, "/?"); }

constexpr ScanResult Discover() { return {true, 0}; }
constexpr ScanResult End(int code) { return {false, code}; }

// True when no dotted number of an accepted address word is above 255: a device must never be
// given an address that only the modulo reading makes of what was typed.
bool NumbersWithinOctets(const char* word) {
    unsigned value = 0;
    for (const char* p = word; *p != '\0' && *p != ' '; ++p) {
        if (*p == '.') {
            value = 0;
        } else if ((value = value * 10 + static_cast<unsigned>(*p - '0')) > 255) {
            return false;
        }
    }
    return true;
}

// A hint goes to standard error, so that standard output keeps the run's own lines alone.
void Hint(const std::string& line) {
    if (line.empty()) return;
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

ScanResult FormatError() {
    SayError(kFormatError);
    return End(-1);
}

ScanResult SetMac(int argc, char** argv, int i, RunState& st) {
    if (argc != 3 || i + 1 >= argc) return FormatError();
    st.mode = RunMode::SetMac;
    // Six numbers: with four, two octets of the device's MAC would be bytes nobody typed.
    if (!ReadAddressWord(argv[i + 1], st, st.mac, 6)) {
        const ScanResult refused = FormatError();
        Hint(MacNotationHint(argv[i + 1]));
        return refused;
    }
    Hint(MulticastMacWarning(st.mac));
    return Discover();
}

ScanResult SetIp(int argc, char** argv, int i, RunState& st) {
    if (argc != 5 || i + 3 >= argc) return FormatError();
    st.mode = RunMode::SetIp;
    // Four numbers each: the fifth and sixth of a longer word would be dropped unseen.
    std::uint8_t* fields[] = {st.ip, st.mask, st.gw};
    for (int k = 0; k < 3; ++k) {
        if (!ReadAddressWord(argv[i + 1 + k], st, fields[k], 4)) return FormatError();
    }
    return Discover();
}

ScanResult SetCan(int argc, char** argv, int i, RunState& st) {
    if (argc != 3 || i + 1 >= argc) return FormatError();
    st.mode = RunMode::SetCan;
    if (Is(argv[i + 1], "1000")) {
        st.canCode = kCan1000;
    } else if (Is(argv[i + 1], "500")) {
        st.canCode = kCan500;
    } else {
        SayError("ERROR! Unsupported CAN baud rate\n");
        Hint(CanRateHint(argv[i + 1]));
        return End(-1);
    }
    return Discover();
}

ScanResult SendPassword(int argc, char** argv, int i, RunState& st) {
    if (argc != 3 || i + 1 >= argc) return FormatError();
    st.mode = RunMode::SendPassword;
    return End(RunPasswordCommand(argv[i + 1], st));
}

}  // namespace

bool ReadAddressWord(const char* word, RunState& st, std::uint8_t* dest, int needed) {
    // A word that does not fit the text buffer is refused, never cut or copied beyond it.
    if (std::strlen(word) >= sizeof st.string) return false;
    std::memcpy(st.string, word, std::strlen(word) + 1);
    int count = 0;
    if (!ParseOctets(st.string, dest, &count) || !NumbersWithinOctets(st.string)) return false;
    return count == needed;
}

ScanResult ScanOptions(int argc, char** argv, RunState& st) {
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (Is(word, "-?")) {
            PrintHelp();
            return End(-1);
        }
        if (IsHelpWord(word)) {
            PrintHelp();
            PrintUsageRest();
            return End(0);
        }
        // The banner is the version line. Only as the first word: later on (a motor list's
        // setting name, say) it is an ordinary word.
        if (i == 1 && Is(word, "--version")) return End(0);
        if (Is(word, "-setmot")) {
            st.mode = RunMode::SetMotors;
            const MotorListResult result = ParseMotorList(argc, argv, i, st.msg);
            if (result != MotorListOk) {
                SayError(MotorListMessage(result));
                return End(-1);
            }
            continue;  // the scan goes on with the word after "-setmot", the list's words too
        }
        if (Is(word, "-setmac")) return SetMac(argc, argv, i, st);
        if (Is(word, "-setip")) return SetIp(argc, argv, i, st);
        if (Is(word, "-setcan")) return SetCan(argc, argv, i, st);
        if (Is(word, "-reset")) {
            st.mode = RunMode::Reset;
            return Discover();
        }
        if (Is(word, "-reload")) {
            st.mode = RunMode::Reload;
            return Discover();
        }
        if (Is(word, "-sendpswd")) return SendPassword(argc, argv, i, st);
        // Any other word is passed over.
    }
    return Discover();
}

}  // namespace app
