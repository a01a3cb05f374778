#include "app/password.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/access_value.h"
#include "app/dry_run.h"
#include "app/long_options.h"
#include "app/report.h"
#include "app/sockets.h"
#include "gateway/datagrams.h"
#include "link/access_value.h"
#include "link/password_command.h"
#include "platform/platform.h"

namespace app {

int RunPasswordCommand(const char* addressWord, RunState& st) {
    // The link is opened to the address as read here: four decimal numbers, so that what the
    // user typed and where the password goes can never differ (no octal or short forms). It
    // must name one host: 0.0.0.0 would connect to this one.
    RunReport& report = Report();
    report.password = true;
    if (!ReadAddressWord(addressWord, st, st.ip, 4) || !gateway::IsUnicastAddress(st.ip)) {
        SayError(ErrorCode::Usage, "ERROR! Wrong parameter format\n");
        return -1;
    }
    const LongOptions none;
    const LongOptions& longs = st.longs != nullptr ? *st.longs : none;
    if (longs.hasTarget || !longs.interfaces.empty()) {
        SayError(
            ErrorCode::Usage,
            "ERROR! --target and --interface choose among the gateways that answer a broadcast; "
            "-sendpswd connects to the address it is given\n");
        return -1;
    }
    const std::string dotted = gateway::DottedText(st.ip, 4);  // shorter than the word read
    std::memcpy(st.string, dotted.c_str(), dotted.size() + 1);
    std::uint32_t value = 0;
    if (!ReadAccessValue(value)) return -1;
    if (longs.dryRun) {
        tcplink::WipeSecret(&value, sizeof value);
        report.dryRun = true;
        Say(PasswordDryRunText(st.string).c_str());
        return 0;
    }
    if (!StartSockets()) return -1;
    const tcplink::PasswordOutcome outcome = tcplink::SendPassword(
        st.string, value, tcplink::kPasswordPort, tcplink::kPasswordWaitMs, longs.timeoutMs);
    tcplink::WipeSecret(&value, sizeof value);
    report.connected = outcome.connected;
    report.sent = outcome.sent;
    if (!outcome.connected) {
        KeepError(ErrorCode::Connect, outcome.failure);
    } else if (!outcome.sent) {
        KeepError(ErrorCode::Send, outcome.failure);
    }
    if (outcome.connected) report.gateway = st.string;
    platform::CleanupSocketLibrary();
    // After the start-up the run ends with 0 whether or not the password went out: the printed
    // lines tell.
    return 0;
}

}  // namespace app
