#include "app/options.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/converters.h"
#include "app/input_hints.h"
#include "app/motor_list.h"
#include "app/password.h"
#include "app/report.h"
#include "app/status_line.h"
#include "app/words.h"

namespace app {
namespace {

constexpr const char* kFormatError = "ERROR! Wrong parameter format\n";

bool Is(const char* word, const char* option) { return std::strcmp(word, option) == 0; }

constexpr ScanResult Discover() { return {true, 0}; }
constexpr ScanResult End(int code) { return {false, code}; }

ScanResult FormatError() {
    SayError(ErrorCode::Usage, kFormatError);
    return End(-1);
}

// The format error of an option word without exactly its value words on the line, and on
// standard error what the option takes.
ScanResult WordCountError(int argc, char** argv, int i) {
    const ScanResult refused = FormatError();
    Hint(WordCountHint(argc, argv, i));
    return refused;
}

}  // namespace

bool ComposeCommand(RunState& st) {
    const OptionWord& row = WordOfMode(st.mode);
    if (row.sends != Sends::Once) return false;
    gateway::RequestValues v;
    v.command = row.command;
    std::memcpy(v.ip.octet, st.ip, 4);
    std::memcpy(v.mask.octet, st.mask, 4);
    std::memcpy(v.router.octet, st.gw, 4);
    std::memcpy(v.mac, st.mac, 6);
    v.canCode = st.canCode;
    // The motor block is in place since the list was read.
    gateway::ComposeRequest(v, st.msg);
    return true;
}

void PrintHelp() {
    for (const OptionWord& row : OptionWords()) {
        if (row.helpLine != nullptr) Say(row.helpLine);
    }
}

ScanResult PrintHelpAndEnd(const OptionWord&, int, char**, int, RunState&) {
    PrintHelp();
    return End(-1);
}

ScanResult ReadMotorList(const OptionWord& row, int argc, char** argv, int i, RunState& st) {
    st.mode = row.mode;
    MotorListFault fault;
    const MotorListResult result = ParseMotorList(argc, argv, i, st.msg, &fault);
    if (result == MotorListOk) return Discover();
    SayError(ErrorCode::Usage, MotorListMessage(result));
    Hint(MotorListHint(argc, argv, result, fault));
    return End(-1);
}

ScanResult SetMac(const OptionWord& row, int, char** argv, int i, RunState& st) {
    st.mode = row.mode;
    // Six numbers: with four, two octets of the device's MAC would be bytes nobody typed.
    if (!ReadAddressWord(argv[i + 1], st, st.mac, 6)) {
        const ScanResult refused = FormatError();
        Hint(AddressWordHint(AddressWord::SetMac, argv[i + 1]));
        return refused;
    }
    Hint(MulticastMacWarning(st.mac));
    return Discover();
}

ScanResult SetIp(const OptionWord& row, int, char** argv, int i, RunState& st) {
    st.mode = row.mode;
    // Four numbers each: the fifth and sixth of a longer word would be dropped unseen.
    std::uint8_t* fields[] = {st.ip, st.mask, st.gw};
    constexpr AddressWord kWords[] = {AddressWord::SetIpAddress, AddressWord::SetIpMask,
                                      AddressWord::SetIpRouter};
    for (int k = 0; k < 3; ++k) {
        if (!ReadAddressWord(argv[i + 1 + k], st, fields[k], 4)) {
            const ScanResult refused = FormatError();
            Hint(AddressWordHint(kWords[k], argv[i + 1 + k]));
            return refused;
        }
    }
    // Doubtful numbers are still sent as typed: the device may be meant to take them.
    Hint(SetIpWarnings(st.ip, st.mask, st.gw));
    return Discover();
}

ScanResult SetCan(const OptionWord& row, int, char** argv, int i, RunState& st) {
    st.mode = row.mode;
    if (Is(argv[i + 1], "1000")) {
        st.canCode = gateway::kCan1000;
    } else if (Is(argv[i + 1], "500")) {
        st.canCode = gateway::kCan500;
    } else {
        SayError(ErrorCode::Usage, "ERROR! Unsupported CAN baud rate\n");
        Hint(CanRateHint(argv[i + 1]));
        return End(-1);
    }
    return Discover();
}

ScanResult SelectMode(const OptionWord& row, int, char**, int, RunState& st) {
    st.mode = row.mode;
    return Discover();
}

ScanResult SendPassword(const OptionWord& row, int, char** argv, int i, RunState& st) {
    st.mode = row.mode;
    return End(RunPasswordCommand(argv[i + 1], st));
}

ScanResult ScanOptions(int argc, char** argv, RunState& st) {
    for (int i = 1; i < argc; ++i) {
        const OptionWord* row = FindOptionWord(argv[i]);
        if (row == nullptr) continue;  // any other word is passed over
        // The options that read value words take the whole command line: exactly their word,
        // its values and the program.
        ScanResult r = row->values > 0 && (argc != row->values + 2 || i + row->values >= argc)
                           ? WordCountError(argc, argv, i)
                           : row->handler(*row, argc, argv, i, st);
        // "-setmot": the scan goes on with the word after it, the list's words too.
        if (r.discover && !row->endsScan) continue;
        r.by = row;
        return r;
    }
    return Discover();
}

}  // namespace app
