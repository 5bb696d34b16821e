// Every test of this binary logs into a private temporary folder instead of
// logs/ below the working folder.

#include "nutils/NLog.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
class LogEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        mFolder = std::make_unique<TempFolder>();
        NLog::SetLogPath(mFolder->Path().string() + "/logs/");
    }
    void TearDown() override
    {
        if (NLog* log = NLog::GetInstance())
            log->WriteAll();
    }

private:
    std::unique_ptr<TempFolder> mFolder;
};

[[maybe_unused]] testing::Environment* const gLogEnvironment = testing::AddGlobalTestEnvironment(new LogEnvironment);
} // namespace
