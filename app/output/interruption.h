// What a run that a stop signal (Ctrl+C, SIGTERM, SIGHUP; the console's control events on
// Windows) ends early leaves behind: with --json the report as it stands, its `error` naming the
// signal. (The lines a run has printed, those of --list among them, stay as they are.) It is kept
// ready as the run goes, for the interruption to write on whichever thread it comes.
#pragma once

namespace app {

struct RunReport;

// Where the --json report goes: a handle of platform::DivertStdoutToStderr; -1: no report.
void SetReportHandle(int saved);

// True when a --json report is kept for an interruption.
bool ReportIsKept();

// Makes ready what an interruption leaves now: the run's report as it stands. The signal
// handler writes what was made ready; it reads no report.
void KeepInterruptionReady(const RunReport& report);

}  // namespace app
