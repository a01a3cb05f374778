// What a run that a stop signal (Ctrl+C, SIGTERM, SIGHUP; the console's control events on
// Windows) ends early leaves behind: with --json the report as it stands, its `error` naming the
// signal, and with --list the lines of the gateways seen so far. It is kept ready as the run
// goes, for the interruption to write on whichever thread it comes.
#pragma once

#include <string>

namespace app {

// Where the --json report goes: a handle of platform::DivertStdoutToStderr; -1: no report.
void SetReportHandle(int saved);

// True when a --json report is kept for an interruption.
bool ReportIsKept();

// Makes ready what an interruption leaves now: the run's report and the --list `lines`.
void KeepInterruptionReady(const std::string& lines = "");

}  // namespace app
