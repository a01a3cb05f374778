#include "app/flow/access_value.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/output/report.h"
#include "link/access_value.h"
#include "platform/platform.h"

namespace app {

namespace {

// How a value is written, in every line that asks for one.
const std::string kRule = "0x and 1 to 8 hex digits, or a decimal number up to 4294967295";

void SayRefused(RunReport& report, const std::string& line) {
    SayError(report, ErrorCode::AccessValue, line.c_str());
}

enum class LineValue { Taken, Empty, Malformed };

// One line of standard input, without its line end, judged as the variable is judged. The buffer
// holds every text the parser takes and one byte more: a longer line, or one that holds a NUL or
// another control byte, is read to its end and refused whole, never cut to a value that was not
// given.
LineValue ReadValueLine(std::uint32_t& value) {
    char line[tcplink::kMaxAccessValueText + 2];
    bool refused = false;
    const bool got = platform::ReadSecretLine(line, sizeof line, &refused);
    LineValue r = LineValue::Malformed;
    if (!got || (!refused && line[0] == '\0')) {
        r = LineValue::Empty;
    } else if (!refused && tcplink::ParseAccessValue(line, value)) {
        r = LineValue::Taken;
    }
    tcplink::WipeSecret(line, sizeof line);
    return r;
}

// The value of --access-value-stdin: one line of a pipe or a file.
bool ReadFromStdin(std::uint32_t& value, RunReport& report) {
    if (platform::StdinIsTerminal()) {
        SayError(report, ErrorCode::AccessValue,
                 "ERROR! --access-value-stdin reads the access value from a pipe or a file, and "
                 "standard input is a terminal: leave the option out to be asked for it\n");
        return false;
    }
    switch (ReadValueLine(value)) {
        case LineValue::Taken:
            return true;
        case LineValue::Empty:
            SayRefused(report,
                       "ERROR! --access-value-stdin: standard input holds no access value: give "
                       "one line, " +
                           kRule + "\n");
            return false;
        case LineValue::Malformed:
            break;
    }
    SayRefused(report, "ERROR! The access value on standard input is malformed: give it as " +
                           kRule + "\n");
    return false;
}

}  // namespace

bool ReadAccessValue(std::uint32_t& value, RunReport& report, const AccessValueWay& way) {
    if (way.fromStdin) return ReadFromStdin(value, report);
    const char* text = std::getenv(kAccessValueVariable);
    if (text != nullptr) {
        if (tcplink::ParseAccessValue(text, value)) return true;
        SayRefused(report, "ERROR! " + std::string(kAccessValueVariable) +
                               " is malformed: give the access value as " + kRule + "\n");
        return false;
    }
    if (way.dryRun) return true;
    if (platform::StdinIsTerminal()) {
        // The prompt goes to standard error: standard output carries only the run's own lines.
        std::fputs("Access value: ", stderr);
        std::fflush(stderr);
        if (ReadValueLine(value) == LineValue::Taken) return true;
        SayRefused(report, "ERROR! The access value must be " + kRule + "\n");
        return false;
    }
    SayRefused(report, "ERROR! No access value: set " + std::string(kAccessValueVariable) +
                           " to the device's access value (" + kRule +
                           "), or run from a terminal to be asked for it\n");
    return false;
}

}  // namespace app
