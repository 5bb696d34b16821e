#include "app/entry/NCrashHandler.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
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
    // The default action, then the same signal again: the process ends as
    // killed by it. Should that not happen, end anyway.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
    ::_exit(1);
}

} // namespace

extern "C" void segfault_handler(int signalNumber)
{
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

    const int fd = OpenLog(0);
    const int previous = gLogFd.exchange(fd);
    if (previous >= 0)
        ::close(previous);

    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    // With SA_SIGINFO the three-argument form is the one called.
    action.sa_sigaction = [](int signalNumber, siginfo_t*, void*) { segfault_handler(signalNumber); };
    ::sigaction(SIGSEGV, &action, nullptr);
}

bool AlreadyRunning()
{
    return false;
}

std::string ResolveWorkingFolder(const std::string& startFolder)
{
    if (startFolder.find("opt/quintrel/arvex") != std::string::npos)
        return kInstallFolder;
    return startFolder;
}
