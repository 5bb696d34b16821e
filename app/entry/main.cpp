// The edger application's entry point.
#include "app/entry/NCrashHandler.h"
#include "app/entry/NTerminationSignals.h"
#include "app/system/SystemKv4.h"
#include "nutils/file/NFolder.h"
#include "nutils/system/NApplicationExit.h"
#include "nutils/system/NStandardOutput.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <thread>
#include <sys/resource.h>

namespace {

// The address space a start of the application takes (about 1.3 GiB at its
// peak, the threads' stacks and the libraries' pools among it), with room for
// a job. Under a smaller limit (ulimit -v, ulimit -d) a start runs out part
// way, where a library or a thread cannot end in order but only abort: it
// does not begin.
constexpr rlim_t kAddressSpaceNeeded = rlim_t{2} << 30;

// The smallest soft limit on the address space and the data segment.
rlim_t AddressSpaceLimit()
{
    rlim_t smallest = RLIM_INFINITY;
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < smallest)
            smallest = limit.rlim_cur;
    }
    return smallest;
}

} // namespace

int main(int argc, char** argv)
{
    // From the first moment on, SIGTERM and SIGINT end the application in order.
    InstallTerminationSignals();
    // The machine's threads write to standard output; none of them may wait
    // on whoever reads it.
    NUtils::NStandardOutput::Decouple();
    std::cout << "Hello World!\n" << std::endl;
    if (const rlim_t limit = AddressSpaceLimit(); limit != RLIM_INFINITY && limit < kAddressSpaceNeeded) {
        std::cerr << "arvex-app: the process's address space is limited to " << (limit >> 20)
                  << " MiB, the application needs " << (kAddressSpaceNeeded >> 20)
                  << " MiB: this start is refused." << std::endl;
        return 1;
    }
    // A failed allocation is a std::bad_alloc that start-up reports, not an abort.
    std::set_new_handler([] { throw std::bad_alloc(); });
    const std::string startFolder = NUtils::NFolder::GetCurrentWorkingDirectory();
    // A second start on the same working folder ends here, before it
    // touches the setup or the daemon.
    if (AlreadyRunning(ResolveWorkingFolder(startFolder)))
        return -1;

    std::cout << "CWD = " << startFolder << std::endl;
    // The machine's other services come up meanwhile.
    if (NUtils::NApplicationExit::WaitFor(std::chrono::milliseconds(3000)))
        return 0; // asked to end before anything was built

    const std::string workFolder = ResolveWorkingFolder(startFolder);
    if (workFolder != startFolder) {
        std::error_code ec;
        std::filesystem::current_path(workFolder, ec);
        if (ec) {
            std::cerr << "cannot change to " << workFolder << ": " << ec.message() << std::endl;
            return 1;
        }
    }
    InstallSegfaultHandler();

    int exitCode = 0;
    {
        SystemKv4 system(argc, argv);
        exitCode = system.GetExitCode();
    }
    return exitCode;
}
