// The process-level test harness, in one include: runs the utility and the simulated gateway as
// real processes and reads what they leave behind. POSIX only. Every test that sends anything
// derives from NamespaceTest, which fails at once outside a private network namespace holding
// only `lo` (and, for a Windows build under wine, without a wineserver in that namespace).
//
//   files.h            temporary directories, reading files, bounded waits
//   spawn.h            the one way to start a process: Spawn, FileActions, Environment, and
//                      how it ended: Reaped, Decode, KillAndReap
//   run.h              running a process: Run, Result, ExitStatus
//   pty_driver.h       a process on a pseudo-terminal of its own: TerminalProcess
//   programs.h         the utility and the sim: paths, RunVendrel, kBanner, FakeOpener
//   labels.h           ctest labels declared beside a test: HARNESS_TEST_LABEL, HARNESS_SUITE_LABEL
//   namespace_check.h  the private namespace and the wineserver checks, NamespaceTest
//   sim_control.h      the running sim: Sim, its log (LogEntry), Requests, JsonField
//   namespaces.h       neighbour namespaces, Sh, the host with TwoNetworks
//   peers.h            the sim's peers on loopback: UdpClient, TcpClient, Fetch
#pragma once

#include "tests/process/files.h"
#include "tests/process/labels.h"
#include "tests/process/namespace_check.h"
#include "tests/process/namespaces.h"
#include "tests/process/peers.h"
#include "tests/process/programs.h"
#include "tests/process/pty_driver.h"
#include "tests/process/run.h"
#include "tests/process/sim_control.h"
#include "tests/process/spawn.h"
