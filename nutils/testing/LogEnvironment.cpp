// Every test of this binary logs into a private temporary folder instead of
// logs/ below the working folder, and takes its controller claims (the
// host-wide locks of a machine's controller) in a folder of its own: test
// programs running side by side are not controllers of one machine. A
// folder already named (by the test program that started this one) stays.

#include "nutils/system/NStandardOutput.h"
#include "nutils/thread/NLog.h"

#include "nutils/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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
