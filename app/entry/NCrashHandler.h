#pragma once
// The process entry's helpers: the crash handler that leaves a stack trace
// in logs/segfault.log when the process takes a segmentation fault, the
// working-folder rule and the single-instance question.
//
// The handler runs inside a signal on whatever thread faulted, so it does
// nothing that is not async-signal-safe: the log file is opened when the
// handler is installed (the previous trace stays until a new crash replaces
// it), the backtrace machinery is loaded then as well, and the handler only
// truncates, writes, resets itself to the default action and raises the
// signal again, so the process ends as killed by SIGSEGV (and a core dump,
// where enabled, shows the real fault).

#include <string>

// The log the handler writes, relative to the working folder.
inline constexpr const char* kSegfaultLog = "logs/segfault.log";

// The SIGSEGV handler; never returns.
extern "C" void segfault_handler(int signalNumber);

// Installs segfault_handler for SIGSEGV (SA_SIGINFO, SA_NODEFER, empty mask)
// and opens its log now. When logs/ does not exist yet the handler tries the
// open again at the crash. Installing again re-opens the log.
void InstallSegfaultHandler();

// The application has no single-instance lock: always false.
bool AlreadyRunning();

// The folder the application works in, given the folder it was started in:
// the install folder when the start folder's path contains its path,
// otherwise the start folder unchanged.
std::string ResolveWorkingFolder(const std::string& startFolder);

inline constexpr const char* kInstallFolder = "/opt/quintrel/arvex/";
