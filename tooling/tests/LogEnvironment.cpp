// Every test of this binary logs into a private temporary folder.

#include "nutils/NLog.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {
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
