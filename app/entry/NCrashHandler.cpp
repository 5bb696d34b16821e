#include "app/entry/NCrashHandler.h"
#include "nutils/system/NFatalSignal.h"
#include "nutils/system/NStandardOutput.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::atomic<int> gLogFd{-1};

int OpenLog(int flags)
{
    return ::open(kSegfaultLog, O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
}

void WriteAll(int fd, const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

void WriteText(int fd, const char* text)
{
    WriteAll(fd, text, std::strlen(text));
}

[[noreturn]] void DieBySignal(int signalNumber)
{
    // What the program wrote before reaches the reader of its output first,
    // as far as it takes it within a bound; then the default action, then
    // the same signal again: the process ends as killed by it. Should that
    // not happen, end anyway.
    NUtils::NStandardOutput::HandOnBeforeDeath();
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
    ::_exit(1);
}

} // namespace

extern "C" void segfault_handler(int signalNumber)
{
    // First: the heartbeat falls silent, whatever the rest takes.
    NUtils::NFatalSignal::MarkDying();
    int fd = gLogFd.load();
    if (fd >= 0) {
        ::ftruncate(fd, 0);
        ::lseek(fd, 0, SEEK_SET);
    } else {
        fd = OpenLog(O_TRUNC);
    }
    if (fd < 0) {
        // perror is not safe in a signal handler: the same line, by hand.
        WriteText(STDERR_FILENO, "error openning segfault log, caught segfault: ");
        const int openError = errno;
        WriteText(STDERR_FILENO, openError == ENOENT   ? "No such file or directory"
                                 : openError == EACCES ? "Permission denied"
                                                       : "cannot open the file");
        WriteText(STDERR_FILENO, "\n");
        DieBySignal(signalNumber);
    }
    void* frames[32];
    const int count = ::backtrace(frames, 32);
    WriteText(STDERR_FILENO, "--- Stack Trace---\n");
    ::backtrace_symbols_fd(frames, count, fd);
    ::fsync(fd);
    DieBySignal(signalNumber);
}

void InstallSegfaultHandler()
{
    // The first backtrace loads the unwinder (which allocates): done here,
    // not in the handler.
    void* warmUp[2];
    ::backtrace(warmUp, 2);

    // A stack overflow leaves the thread's own stack no room for the handler.
    NUtils::NFatalSignal::ProvideSignalStack();

    const int fd = OpenLog(0);
    const int previous = gLogFd.exchange(fd);
    if (previous >= 0)
        ::close(previous);

    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    // With SA_SIGINFO the three-argument form is the one called.
    action.sa_sigaction = [](int signalNumber, siginfo_t*, void*) { segfault_handler(signalNumber); };
    ::sigaction(SIGSEGV, &action, nullptr);
}

bool AlreadyRunning(const std::string& workFolder)
{
    // Held until the process ends; not handed to the programs it runs.
    static int lockFd = -1;
    if (lockFd >= 0)
        return false;
    const std::string path = (std::filesystem::path(workFolder) / kInstanceLockFile).string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "arvex-app: cannot make the single-instance lock %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        char holder[32] = {};
        const ssize_t n = ::pread(fd, holder, sizeof holder - 1, 0);
        ::close(fd);
        if (error != EWOULDBLOCK) {
            std::fprintf(stderr, "arvex-app: cannot take the single-instance lock %s: %s\n", path.c_str(),
                         std::strerror(error));
            return false;
        }
        const std::string pid = n > 0 ? std::string(holder, static_cast<size_t>(n)) : std::string("?");
        std::fprintf(stderr,
                     "arvex-app: another arvex-app (process %s) already runs in %s; one machine has one "
                     "controller: this start is refused.\n",
                     pid.c_str(), workFolder.c_str());
        return true;
    }
    // The holder's process id, for the message of a second start.
    const std::string pid = std::to_string(::getpid());
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) < 0)
        std::fprintf(stderr, "arvex-app: cannot write the process id into %s\n", path.c_str());
    lockFd = fd;
    return false;
}

std::string ResolveWorkingFolder(const std::string& startFolder)
{
    if (startFolder.find("opt/quintrel/arvex") != std::string::npos)
        return kInstallFolder;
    return startFolder;
}
