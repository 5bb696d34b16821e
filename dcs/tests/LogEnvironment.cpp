// Every suite of this binary runs in a process of its own and logs into a
// private temporary folder: suites running side by side never write, roll
// over or read each other's dcs log.

#include "nutils/thread/NLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

// The process's own folder, made before the log exists and removed at the
// very end, after the log thread has been stopped at exit.
class SuiteLogFolder {
public:
    SuiteLogFolder()
    {
        static int made = 0;
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        do
            mPath = base / ("arvex_dcs_logs_" + std::to_string(::getpid()) + "_" + std::to_string(made++));
        while (!std::filesystem::create_directory(mPath));
    }
    ~SuiteLogFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    const std::filesystem::path& Path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

SuiteLogFolder gLogFolder;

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
