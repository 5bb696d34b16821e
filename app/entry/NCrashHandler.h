#pragma once
// The process entry's helpers: the stack trace the crash path leaves in
// logs/segfault.log when the process takes a segmentation fault, the
// working-folder rule and the single-instance lock.
//
// The crash path is the process's one fatal-signal handler
// (nutils/system/NFatalSignal.h): it sets the dying mark first (the
// heartbeat, the publications and the drives' points stop at once), says
// "--- Stack Trace---" on standard error without waiting on its reader,
// truncates the log (opened when the handler is installed: the previous
// trace stays until a new crash replaces it; the backtrace machinery is
// loaded then as well), writes the trace, syncs it, hands on the process's
// output and raises the signal again with its default action, so the
// process ends as killed by SIGSEGV (and a core dump, where enabled, shows
// the real fault). A fault inside the handler ends the process at once.

#include <string>

// The log the handler writes, relative to the working folder.
inline constexpr const char* kSegfaultLog = "logs/segfault.log";

// The crash path, for a caller's own SIGSEGV handler; never returns.
extern "C" void segfault_handler(int signalNumber);

// Installs the crash path for every fatal signal (SA_SIGINFO, SA_ONSTACK,
// not SA_NODEFER) with the trace for SIGSEGV, gives the calling thread an
// alternate signal stack (a stack overflow runs the handler too) and opens
// the log now. When logs/ does not exist yet the handler tries the open
// again at the crash. Installing again re-opens the log.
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
