// Every test of this binary logs into a private temporary folder instead of
// logs/ below the working folder.

#include "nutils/thread/NLog.h"

#include "nutils/testing/TempFolder.h"

#include <gtest/gtest.h>

namespace {
// Made before the log exists and removed at the very end, after the log
// thread has been stopped at exit.
TempFolder gLogFolder;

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
