// The edger application's entry point.
#include "app/entry/NCrashHandler.h"
#include "app/entry/NTerminationSignals.h"
#include "app/system/SystemKv4.h"
#include "nutils/file/NFolder.h"
#include "nutils/system/NApplicationExit.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

int main(int argc, char** argv)
{
    // From the first moment on, SIGTERM and SIGINT end the application in order.
    InstallTerminationSignals();
    std::cout << "Hello World!\n" << std::endl;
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
