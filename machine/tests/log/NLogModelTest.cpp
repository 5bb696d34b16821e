// The log model: which files of logs/ it lists.

#include "machine/log/NLogModel.h"

#include "nutils/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// Takes its list by value, so the caller's own vector keeps the order the model gave it.
std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Sixteen log files go in and five come out. The numbered cycle0.log and tools0.log are dropped
// beside their current files, and so are both .csv files and names such as robot.log.
TEST(NLogModelTest, KeepsTheCurrentFilesOfTheMainCategoriesOnly)
{
    // Set up before the model, whose names are relative ("./logs/...") and must resolve inside
    // this folder.
    WorkingFolder folder;
    for (const char* name :
         {"cycle.log", "cycle0.log", "job.csv", "ErrorHistory.csv", "params.log", "blockless.log", "registry.log",
          "test screen.log", "robot.log", "throughput.log", "pvt_sender.log", "my_ui.log", "machine.log", "io.log",
          "tools.log", "tools0.log"})
        folder.WriteFile(std::string("logs/") + name, "x");
    std::filesystem::create_directories(folder.Path() / "logs/ui.log.d"); // a folder is no log file

    NLogModel model;
    EXPECT_EQ(Sorted(model.GetFileNames()),
              (std::vector<std::string>{"./logs/cycle.log", "./logs/io.log", "./logs/machine.log", "./logs/my_ui.log",
                                        "./logs/tools.log"}));
    // Left unsorted on purpose: GetName(i) has to follow the order of this very list.
    const std::vector<std::string> names = model.GetFileNames();
    for (int i = 0; i < static_cast<int>(names.size()); ++i)
        EXPECT_EQ(model.GetName(i), names[static_cast<size_t>(i)]);
    // One past the last index and -1 both throw instead of giving back an empty name.
    EXPECT_THROW(model.GetName(static_cast<int>(names.size())), std::out_of_range);
    EXPECT_THROW(model.GetName(-1), std::out_of_range);

    // A snapshot: later files are not seen.
    folder.WriteFile("logs/sys.log", "x");
    EXPECT_EQ(model.GetFileNames().size(), names.size());
    EXPECT_EQ(model.GetText("TEST_SCREEN").Str(), "test screen");
}

TEST(NLogModelTest, AMissingLogsFolderIsCreatedEmpty)
{
    WorkingFolder folder;
    NLogModel model;
    EXPECT_TRUE(model.GetFileNames().empty());
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "logs"));
}
