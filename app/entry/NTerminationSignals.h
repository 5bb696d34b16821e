#pragma once
// The termination signals end the application in order. SIGTERM (what a
// service manager, "shutdown" or a launcher sends) and SIGINT (Ctrl-C) ask
// for the application's end (NUtils::NApplicationExit): the main loop ends,
// the cycle ends, the setup files and counters are saved and the threads
// stop, as after the application's own power-off. A second signal ends the
// process at once (status 128 + the signal), and so does an orderly end that
// has not finished within the grace period (status 1): by then the setup
// files and counters are on the disk.
//
// The handler itself only counts and writes the signal's number into a pipe
// (both async-signal-safe); a thread of its own reads the pipe and asks for
// the end.

// How long an orderly end may take.
inline constexpr int kTerminationGraceSeconds = 30;

// Installs the handlers for SIGTERM and SIGINT and starts the thread that
// serves them; once per process (later calls change nothing).
void InstallTerminationSignals(int graceSeconds = kTerminationGraceSeconds);
