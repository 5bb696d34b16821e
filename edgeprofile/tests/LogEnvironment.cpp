// Every test of this binary logs into a private temporary folder, and no
// command (the flush after a setup file is written) really runs.

#include "nutils/system/NCommandRunner.h"
#include "nutils/thread/NLog.h"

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
        NUtils::NCommandRunner::Replace(std::make_shared<NUtils::NFakeCommandRunner>());
    }
    void TearDown() override { NLog::GetInstance()->WriteAll(); }
};

[[maybe_unused]] testing::Environment* const gLogEnvironment = testing::AddGlobalTestEnvironment(new LogEnvironment);
} // namespace
