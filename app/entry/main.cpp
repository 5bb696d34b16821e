// The edger application's entry point.
#include "app/entry/NCrashHandler.h"
#include "app/system/SystemKv4.h"
#include "nutils/file/NFolder.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

int main(int argc, char** argv)
{
    std::cout << "Hello World!\n" << std::endl;
    if (AlreadyRunning())
        return -1;

    const std::string startFolder = NUtils::NFolder::GetCurrentWorkingDirectory();
    std::cout << "CWD = " << startFolder << std::endl;
    // The machine's other services come up meanwhile.
    std::this_thread::sleep_for(std::chrono::microseconds(3000000));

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
