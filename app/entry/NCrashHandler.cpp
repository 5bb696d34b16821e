#include "app/entry/NCrashHandler.h"
#include "nutils/system/NFatalSignal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

extern "C" void segfault_handler(int signalNumber)
{
    NUtils::NFatalSignal::Handle(signalNumber, nullptr, nullptr);
}

void InstallSegfaultHandler()
{
    // The process's one crash handler, with the trace log for a
    // segmentation fault (a stack overflow among them: the calling thread
    // gets its alternate stack there).
    NUtils::NFatalSignal::SetTraceLog(kSegfaultLog);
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
