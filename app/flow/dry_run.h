// The two texts of a dry run: what a run would send, described without sending it.
#pragma once

#include <string>

#include "app/cli/run_state.h"

namespace app {

// The text of a dry run for the run state after the scan: each datagram the run would send, in
// hex and by its named fields. Leaves `st.msg` as the completion would send it.
std::string DryRunText(RunState& st);

// The text of a dry run of "-sendpswd" to `address`: the frame, the value bytes shown as "**".
std::string PasswordDryRunText(const char* address);

}  // namespace app
