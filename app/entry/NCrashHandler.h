#pragma once
// The process entry's helpers: the crash handler that leaves a stack trace
// in logs/segfault.log when the process takes a segmentation fault, the
// working-folder rule and the single-instance lock.
//
// The handler runs inside a signal on whatever thread faulted, so it does
// nothing that is not async-signal-safe: it sets the dying mark first (the
// heartbeat to the I/O daemon stops at once), the log file is opened when the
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

// Installs segfault_handler for SIGSEGV (SA_SIGINFO, SA_NODEFER, SA_ONSTACK,
// empty mask), gives the calling thread an alternate signal stack (a stack
// overflow runs the handler too) and opens its log now. When logs/ does not exist yet the handler tries the
// open again at the crash. Installing again re-opens the log.
void InstallSegfaultHandler();

// One machine has one controller. The single-instance lock is the file
// kInstanceLockFile in the folder the application works in, locked (flock,
// exclusive) for the life of the process: the system lets go of it when the
// process ends, however it ends. AlreadyRunning takes it; when another
// process holds it, it answers true and says so on standard error, naming
// the folder and that process, which it leaves untouched. A lock that cannot
// be made at all (a folder that cannot be written) is reported and does not
// keep the application from starting.
inline constexpr const char* kInstanceLockFile = "arvex-app.lock";
bool AlreadyRunning(const std::string& workFolder);

// The folder the application works in, given the folder it was started in:
// the install folder when the start folder's path contains its path,
// otherwise the start folder unchanged.
std::string ResolveWorkingFolder(const std::string& startFolder);

inline constexpr const char* kInstallFolder = "/opt/quintrel/arvex/";
