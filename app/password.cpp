#include "app/password.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/access_value.h"
#include "app/dry_run.h"
#include "app/input_hints.h"
#include "app/interruption.h"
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
        Hint(AddressWordHint(AddressWord::Gateway, addressWord));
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
    if (!ReadAccessValue(value, {longs.accessValueStdin, longs.dryRun})) return -1;
    if (longs.dryRun) {
        tcplink::WipeSecret(&value, sizeof value);
        report.dryRun = true;
        Say(PasswordDryRunText(st.string).c_str());
        return 0;
    }
    if (!StartSockets()) return -1;
    report.mode = "sendpswd";
    KeepInterruptionReady();
    // The outcome is in the report before the wait, for an interruption during it.
    const tcplink::PasswordOutcome outcome =
        tcplink::SendPassword(st.string, value, tcplink::kPasswordPort, tcplink::kPasswordWaitMs,
                              longs.timeoutMs, [&](const tcplink::PasswordOutcome& o) {
                                  report.connected = o.connected;
                                  report.sent = o.sent;
                                  if (o.connected) report.gateway = st.string;
                                  if (!o.connected) {
                                      KeepError(ErrorCode::Connect, o.failure);
                                  } else if (!o.sent) {
                                      KeepError(ErrorCode::Send, o.failure);
                                  }
                                  KeepInterruptionReady();
                              });
    tcplink::WipeSecret(&value, sizeof value);
    platform::CleanupSocketLibrary();
    // A password that did not go out is a failed run; its lines have told why.
    return outcome.sent ? 0 : -1;
}

}  // namespace app
