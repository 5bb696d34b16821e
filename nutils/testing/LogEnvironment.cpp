// Every test of this binary logs into a private temporary folder instead of
// logs/ below the working folder, and takes its controller claims (the
// host-wide locks of a machine's controller) in a folder of its own: test
// programs running side by side are not controllers of one machine. A
// folder already named (by the test program that started this one) stays.
// Commands that act on the whole host (flushing its disks, powering it off,
// ending its programs, installing packages) are answered without being run;
// a test that checks them installs a fake runner of its own.

#include "nutils/system/NCommandRunner.h"
#include "nutils/system/NStandardOutput.h"
#include "nutils/thread/NLog.h"

#include "nutils/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {
// Made before the log exists and removed at the very end, after the log
// thread has been stopped at exit.
TempFolder gLogFolder;

// The machine's threads print as they work; a test runner that reads the
// output late must not hold them up (a heartbeat or a safety publication
// waiting on a full pipe is a machine stop).
[[maybe_unused]] const bool gOutputDecoupled = NUtils::NStandardOutput::Decouple();

[[maybe_unused]] const bool gLockFolderSet = [] {
    const std::filesystem::path locks = gLogFolder.Path() / "locks";
    std::error_code ec;
    std::filesystem::create_directories(locks, ec);
    ::setenv("ARVEX_LOCK_DIR", locks.c_str(), 0);
    return true;
}();

class HostSafeRunner : public NUtils::NCommandRunner {
public:
    NUtils::NCommandResult Run(const std::vector<std::string>& argv) override
    {
        static const std::set<std::string> hostWide{"/usr/bin/sync", "sync",   "shutdown", "reboot",  "poweroff",
                                                    "systemctl",     "pkill",  "killall",  "apt",     "apt-get",
                                                    "dpkg",          "sudo",   "timedatectl", "hostnamectl"};
        if (argv.empty() || hostWide.count(argv[0]) != 0)
            return {0, ""};
        return mSystem.Run(argv);
    }

private:
    NUtils::NSystemCommandRunner mSystem;
};

[[maybe_unused]] const bool gHostCommandsHeld = [] {
    NUtils::NCommandRunner::Replace(std::make_shared<HostSafeRunner>());
    return true;
}();

class LogEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        NLog::SetLogPath(gLogFolder.Path().string() + "/logs/");
        NLog::GetInstance();
    }
    void TearDown() override { NLog::GetInstance()->WriteAll(); }
};

[[maybe_unused]] testing::Environment* const gLogEnvironment = testing::AddGlobalTestEnvironment(new LogEnvironment);
} // namespace
