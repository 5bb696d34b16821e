/*
 * Checks how mount points under /media are taken from lsblk output. The parser is first fed
 * recorded listings directly, then the same listing goes through a fake command runner to the
 * public lookups. No real disk or command is involved.
 */
#include "nutils/system/NDiskUtils.h"

#include "nutils/system/NCommandRunner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

using namespace NUtils;

namespace {
// Binary mode keeps the carriage returns that one of the listings is there to test. A file that
// cannot be opened gives an empty string.
std::string ReadData(const std::string& name)
{
    std::ifstream in(std::string(ARVEX_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::shared_ptr<NFakeCommandRunner> FakeLsblk(const std::string& output, int exitCode = 0)
{
    // The output and exit code are captured by copy, since the handler runs after this function
    // has returned. It answers every command alike, so a test has to check the recorded calls
    // itself.
    return std::make_shared<NFakeCommandRunner>([output, exitCode](const std::vector<std::string>&) {
        NCommandResult r;
        r.mExitCode = exitCode;
        r.mOutput = output;
        return r;
    });
}
} // namespace

TEST(NDiskUtils, ParsesMountPointsOfPartitionsAndDisksUnderMedia)
{
    // The parser keeps the order of the listing and repeats a mount point that occurs twice.
    // FindAllRemovableDisks gives the same listing without the repeat, two entries for three.
    auto disks = NDiskUtils::ParseBlockDeviceList(ReadData("lsblk_media.txt"));
    EXPECT_EQ(disks, (std::vector<std::string>{"/media/operator/USB STICK", "/media/operator/RAW",
                                               "/media/operator/USB STICK"}));
    // Carriage returns split lines as well; read-only optical drives are skipped.
    EXPECT_EQ(NDiskUtils::ParseBlockDeviceList(ReadData("lsblk_crlf.txt")),
              std::vector<std::string>{"/media/operator/CR"});
    EXPECT_TRUE(NDiskUtils::ParseBlockDeviceList("").empty());
}

TEST(NDiskUtils, AsksLsblkThroughTheCommandRunner)
{
    auto fake = FakeLsblk(ReadData("lsblk_media.txt"));
    NScopedCommandRunner scope(fake);
    EXPECT_EQ(NDiskUtils::FindRemovableDisk(), "/media/operator/USB STICK");
    EXPECT_EQ(NDiskUtils::FindAllRemovableDisks(),
              (std::vector<std::string>{"/media/operator/USB STICK", "/media/operator/RAW"}));
    ASSERT_EQ(fake->Calls().size(), 2u);
    EXPECT_EQ(fake->Calls()[0], std::vector<std::string>{"lsblk"});

    // A command that cannot be started gives nothing.
    fake->SetHandler([](const std::vector<std::string>&) { return NCommandResult{-1, "sdb1 part /media/x"}; });
    // The handler returns some text along with exit code -1, and still neither lookup may give a
    // disk.
    EXPECT_EQ(NDiskUtils::FindRemovableDisk(), "");
    EXPECT_TRUE(NDiskUtils::FindAllRemovableDisks().empty());
}

TEST(NDiskUtils, FolderWatchingReportsNothing)
{
    // The null handle must be accepted by the two calls that follow, as a caller passes on
    // whatever it got here.
    void* handle = NDiskUtils::StartWatchingFolder(L"/tmp", true);
    EXPECT_EQ(handle, nullptr);
    EXPECT_FALSE(NDiskUtils::FolderModified(handle));
    NDiskUtils::DoneWatchingFolder(handle);
    EXPECT_EQ(NDiskUtils::GetDriveLabel('C'), "");
}
