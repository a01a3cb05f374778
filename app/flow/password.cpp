#include "app/flow/password.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/flow/access_value.h"
#include "app/flow/dry_run.h"
#include "app/flow/sockets.h"
#include "app/output/interruption.h"
#include "app/output/report.h"
#include "link/access_value.h"
#include "link/password_command.h"
#include "platform/platform.h"

namespace app {

int RunPasswordCommand(Command& c, RunReport& report) {
    // The address word was read and checked with the command line: st.string holds it as four
    // decimal numbers.
    RunState& st = c.values;
    const LongOptions& longs = c.options;
    std::uint32_t value = 0;
    if (!ReadAccessValue(value, report, {longs.accessValueStdin, longs.dryRun})) return -1;
    if (longs.dryRun) {
        tcplink::WipeSecret(&value, sizeof value);
        report.dryRun = true;
        Say(PasswordDryRunText(st.string).c_str());
        return 0;
    }
    if (!StartSockets(report)) return -1;
    KeepInterruptionReady(report);
    // The outcome is in the report before the wait, for an interruption during it.
    const tcplink::PasswordOutcome outcome =
        tcplink::SendPassword(st.string, value, tcplink::kPasswordPort, tcplink::kPasswordWaitMs,
                              longs.timeoutMs, [&](const tcplink::PasswordOutcome& o) {
                                  report.connected = o.connected;
                                  report.sent = o.sent;
                                  if (o.connected) report.gateway = st.string;
                                  if (!o.connected) {
                                      KeepError(report, ErrorCode::Connect, o.failure);
                                  } else if (!o.sent) {
                                      KeepError(report, ErrorCode::Send, o.failure);
                                  }
                                  KeepInterruptionReady(report);
                              });
    tcplink::WipeSecret(&value, sizeof value);
    platform::CleanupSocketLibrary();
    // A password that did not go out is a failed run; its lines have told why.
    return outcome.sent ? 0 : -1;
}

}  // namespace app
