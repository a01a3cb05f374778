#include "app/flow/access_value.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "app/output/report.h"
#include "link/access_value.h"
#include "platform/platform.h"

namespace app {

namespace {

enum class LineValue { Taken, Empty, Malformed };

// One line of standard input, without its line end, judged as the variable is judged. The buffer
// holds every text the parser takes and one byte more: a longer line is read to its end and
// refused whole, never cut to a value that was not given.
LineValue ReadValueLine(std::uint32_t& value) {
    char line[tcplink::kMaxAccessValueText + 2];
    bool tooLong = false;
    const bool got = platform::ReadSecretLine(line, sizeof line, &tooLong);
    LineValue r = LineValue::Malformed;
    if (!got || (!tooLong && line[0] == '\0')) {
        r = LineValue::Empty;
    } else if (!tooLong && tcplink::ParseAccessValue(line, value)) {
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
            SayError(report, ErrorCode::AccessValue,
                     "ERROR! --access-value-stdin: standard input holds no access value: give one "
                     "line, 0x and 1 to 8 hex digits or a decimal number up to 4294967295\n");
            return false;
        case LineValue::Malformed:
            break;
    }
    SayError(report, ErrorCode::AccessValue,
             "ERROR! The access value on standard input is malformed: give it as 0x and 1 to 8 hex "
             "digits, or as a decimal number up to 4294967295\n");
    return false;
}

}  // namespace

bool ReadAccessValue(std::uint32_t& value, RunReport& report, const AccessValueWay& way) {
    if (way.fromStdin) return ReadFromStdin(value, report);
    const char* text = std::getenv(kAccessValueVariable);
    if (text != nullptr) {
        if (tcplink::ParseAccessValue(text, value)) return true;
        char line[160];
        std::snprintf(line, sizeof line,
                      "ERROR! %s is malformed: give the access value as 0x and 1 to 8 hex "
                      "digits, or as a decimal number up to 4294967295\n",
                      kAccessValueVariable);
        SayError(report, ErrorCode::AccessValue, line);
        return false;
    }
    if (way.dryRun) return true;
    if (platform::StdinIsTerminal()) {
        // The prompt goes to standard error: standard output carries only the run's own lines.
        std::fputs("Access value: ", stderr);
        std::fflush(stderr);
        if (ReadValueLine(value) == LineValue::Taken) return true;
        SayError(report, ErrorCode::AccessValue,
                 "ERROR! The access value must be 0x and 1 to 8 hex digits, or a decimal number "
                 "up to 4294967295\n");
        return false;
    }
    char line[200];
    std::snprintf(line, sizeof line,
                  "ERROR! No access value: set %s to the device's access value (0x and 1 to 8 "
                  "hex digits, or a decimal number), or run from a terminal to be asked for it\n",
                  kAccessValueVariable);
    SayError(report, ErrorCode::AccessValue, line);
    return false;
}

}  // namespace app
