/*
 * Checks folder handling on real temporary folders: how slashes and names are normalised, how
 * files are listed by age, and how trees are copied, filtered, created and removed. File ages are
 * made by moving write times back, so the expected orders do not depend on the speed of the test.
 * Expected paths use forward slashes, the form in which the folder class returns them. Relative
 * paths are tested in a fixture that changes the working folder of the whole process and then
 * restores it.
 */
#include "nutils/file/NFolder.h"

#include "nutils/param/NDoubleParam.h"

#include "nutils/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {
// Sets the write time to `seconds` before now, so a larger number makes an older file.
void Age(const TempFolder& dir, const std::string& name, int seconds)
{
    fs::last_write_time(dir.Path() / name, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

// Gives the path without a slash at its end; callers add "/" to get the prefix of the listed
// paths.
std::string Slashed(const TempFolder& dir)
{
    return dir.Path().generic_string();
}

std::string LogText(const std::string& category)
{
    // Entries still waiting have to reach the file before it is read. The file may also hold lines
    // of earlier tests, so callers search the text and do not compare it whole.
    NLog::GetInstance()->WriteAll();
    std::ifstream in(NLog::GetLogPath() + category + ".log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a test inside a temporary working folder and restores the previous one.
class NFolderInWorkingFolder : public testing::Test {
protected:
    void SetUp() override
    {
        // Has to be saved before the change, or TearDown would have nothing to go back to.
        mPrevious = fs::current_path();
        fs::current_path(mDir.Path());
    }
    // The test framework calls this before the members are destroyed, so the process leaves the
    // temporary folder while `mDir` still exists.
    void TearDown() override { fs::current_path(mPrevious); }
    TempFolder mDir;
    fs::path mPrevious;
};

TEST_F(NFolderInWorkingFolder, PathsNamesAndCreation)
{
    // The constructor creates the folder. With a slash at the end nothing follows the last
    // separator, so the name is empty.
    NFolder word("word/");
    EXPECT_EQ(word.GetFolderPath(), "word/");
    EXPECT_EQ(word.GetFolderName(), "");
    EXPECT_TRUE(fs::is_directory(mDir.Path() / "word"));

    // Backslashes are converted and the missing levels are created. The path gains a slash at its
    // end, which the full path below does not have.
    NFolder nested("one\\two\\three");
    EXPECT_EQ(nested.GetFolderName(), "three");
    EXPECT_EQ(nested.GetFolderPath(), "one/two/three/");
    EXPECT_TRUE(fs::is_directory(mDir.Path() / "one/two/three"));
    // Links are resolved first, because a temporary folder may be reached through one while the
    // system reports the working directory resolved.
    std::string cwd = fs::canonical(mDir.Path()).generic_string();
    EXPECT_EQ(NFolder::GetCurrentWorkingDirectory(), cwd);
    EXPECT_EQ(nested.GetFolderFullPath(), cwd + "/one/two/three");
    EXPECT_EQ(nested.GetDriveLetter(), '/');

    // An object without a path can be built and asked for its name; the error comes with the scan.
    NFolder none;
    EXPECT_EQ(none.GetFolderName(), "");
    EXPECT_THROW(none.ScanForFiles(), fs::filesystem_error);
}

TEST(NFolder, SlashHelpers)
{
    EXPECT_EQ(NFolder::AddSlash("a"), "a/");
    EXPECT_EQ(NFolder::AddSlash("a/"), "a/");
    EXPECT_EQ(NFolder::RemoveSlash("a/"), "a");
    EXPECT_EQ(NFolder::RemoveSlash("a\\"), "a");
    // One slash is removed per call, so a doubled one leaves "a/".
    EXPECT_EQ(NFolder::RemoveSlash("a//"), "a/");
    EXPECT_EQ(NFolder::ConvertSlashesIfNeeded("a\\b\\c"), "a/b/c");
}

TEST(NFolder, ScansByAgeAndName)
{
    TempFolder dir;
    dir.WriteFile("c", "1");
    dir.WriteFile("b", "2");
    dir.WriteFile("a", "3");
    dir.WriteFile("backup_1.zip", "z");
    dir.WriteFile("sub/inner.txt", "i");
    dir.WriteFile("sub/deeper/x.txt", "x");
    Age(dir, "c", 10);
    Age(dir, "b", 5);
    Age(dir, "a", 5);
    Age(dir, "backup_1.zip", 20);

    NFolder folder(dir.Path().string());
    std::string base = Slashed(dir) + "/";
    // With `true` the newest comes first: 5, 5, 10 and 20 seconds. The files below "sub" are not
    // listed.
    EXPECT_EQ(folder.GetFileList(true), (std::vector<std::string>{base + "a", base + "b", base + "c", base + "backup_1.zip"}));
    // Without sorting the order is that of the scan, which is not fixed, so index 0 is compared
    // with the list's own first entry.
    auto scanOrder = folder.GetFileList(false);
    EXPECT_EQ(scanOrder.size(), 4u);
    EXPECT_EQ(folder.GetFileName(0), scanOrder[0].substr(base.size()));
    // An index past the end gives an empty name and no exception.
    EXPECT_EQ(folder.GetFileName(9), "");
    auto ages = folder.GetFileAges();
    // Ages are whole seconds, so the short time since the files were aged does not show.
    EXPECT_EQ(ages[base + "c"], 10);
    EXPECT_EQ(ages[base + "a"], 5);

    EXPECT_EQ(folder.GetOldestFile(), base + "backup_1.zip");
    // The newest of a kind, even when a newer file of another kind sorts first.
    EXPECT_EQ(folder.GetNewestFile("", ".zip"), base + "backup_1.zip");
    // Empty filters accept any name, which leaves the age to decide.
    EXPECT_EQ(folder.GetNewestFile("", ""), base + "a");
    EXPECT_EQ(folder.GetNewestFile("backup", ""), base + "backup_1.zip");
    // The ending is longer than the file names, a case that a comparison from the back must handle
    // by length first.
    EXPECT_EQ(folder.GetNewestFile("", "a-very-long-ending-that-no-path-has-because-it-is-long.zip"), "");

    EXPECT_TRUE(folder.IsFileExist("b"));
    EXPECT_FALSE(folder.IsFileExist("inner.txt"));
    EXPECT_EQ(folder.GetNumberOfFiles(), 4u);
    EXPECT_EQ(folder.GetNumberOfSubfolders(), 1u);
    EXPECT_EQ(folder.GetSubfolderList(), std::vector<std::string>{base + "sub"});
    // 4 files here, 1 in "sub" and 1 in "sub/deeper".
    EXPECT_EQ(folder.GetRecursiveNumFiles(), 6u);

    TempFolder empty;
    NFolder nothing(empty.Path().string());
    EXPECT_EQ(nothing.GetOldestFile(), "");
    EXPECT_EQ(nothing.GetNewestFile("", ""), "");
}

TEST(NFolder, CopyToKeepsExistingFilesUnlessOverwriting)
{
    TempFolder source, target;
    source.WriteFile("same.txt", "new");
    source.WriteFile("other.bin", std::string("\0\1\2", 3));
    source.WriteFile("sub/deep.txt", "deep");
    target.WriteFile("same.txt", "old");

    NFolder folder(source.Path().string());
    std::string destination = target.Path().string() + "/copy";
    target.WriteFile("copy/same.txt", "old");
    // Three files exist in the source, but same.txt is already in the destination and is kept, so
    // 2 are counted. With overwriting, the count is 3, unchanged files included.
    EXPECT_EQ(folder.CopyTo(destination, false), 2u);
    EXPECT_EQ(target.ReadFile("copy/same.txt"), "old");
    EXPECT_EQ(target.ReadFile("copy/other.bin"), std::string("\0\1\2", 3));
    EXPECT_EQ(target.ReadFile("copy/sub/deep.txt"), "deep");
    EXPECT_EQ(folder.CopyTo(destination, true), 3u);
    EXPECT_EQ(target.ReadFile("copy/same.txt"), "new");
}

TEST(NFolder, CopyToAndReturnListFiltersOnLowerCaseNames)
{
    TempFolder source, target;
    source.WriteFile("JOB_1.XML", "1");
    source.WriteFile("notes.txt", "2");
    source.WriteFile("sub/Job_2.xml", "3");
    NFolder folder(source.Path().string());
    std::string base = Slashed(source) + "/";

    // The file name is lower-cased for the comparison and the filter is not: "job" finds
    // JOB_1.XML, while "JOB" finds nothing. "*" takes every file. The returned paths are those of
    // the source files, not of their copies.
    struct Case {
        std::string filter;
        std::vector<std::string> written;
    } cases[] = {
        {"job", {base + "sub/Job_2.xml", base + "JOB_1.XML"}},
        {"JOB", {}},
        {"*", {base + "sub/Job_2.xml", base + "JOB_1.XML", base + "notes.txt"}},
    };
    int n = 0;
    for (auto& c : cases) {
        // Overwriting is off, so a folder used twice would keep the earlier copies and shorten the
        // list.
        std::string destination = target.Path().string() + "/run" + std::to_string(n++);
        NUtils::NDoubleParam progress(false);
        auto written = folder.CopyToAndReturnList(destination, false, c.filter, &progress, nullptr);
        // The order of copying is not part of what is tested, so both lists are sorted.
        std::sort(written.begin(), written.end());
        auto expected = c.written;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(written, expected) << c.filter;
        EXPECT_LT(progress.GetValue(), 100.0) << "the last file starts at its share, not at 100";
        EXPECT_GE(progress.GetValue(), 0.0);
    }

    // A stop request copies nothing more and reports 100 percent.
    std::atomic<bool> stop{true};
    NUtils::NDoubleParam progress(false);
    auto written = folder.CopyToAndReturnList(target.Path().string() + "/stopped", true, "*", &progress, &stop);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(progress.GetValue(), 100.0);
}

TEST(NFolder, ExistenceChecksAreLoggedInTheIoCategory)
{
    TempFolder dir;
    dir.WriteFile("plain.txt", "x");
    NFolder folder(dir.Path().string());
    EXPECT_TRUE(folder.FolderExists(dir.Path().string() + "/"));
    EXPECT_FALSE(folder.FolderExists(dir / "missing"));
    // A plain file is no folder either, and it gets a log text of its own.
    EXPECT_FALSE(folder.FolderExists(dir / "plain.txt"));
    std::string log = LogText("io");
    EXPECT_NE(log.find("[USR] Folder: Cannot access " + (dir / "missing")), std::string::npos) << log;
    EXPECT_NE(log.find("[USR] Folder: " + (dir / "plain.txt") + " Is not a valid folder"), std::string::npos) << log;

    EXPECT_TRUE(folder.CreateFolder(dir / "x\\y\\z"));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "x/y/z"));
    EXPECT_TRUE(folder.DeleteFolder(dir / "x"));
    // The first call removed "x" with the folders inside it; with nothing left to delete the
    // result is false.
    EXPECT_FALSE(folder.DeleteFolder(dir / "x"));

    dir.WriteFile("inner/a.txt", "a");
    NFolder inner(dir / "inner");
    inner.ClearFolder();
    EXPECT_TRUE(fs::is_directory(dir.Path() / "inner"));
    EXPECT_EQ(inner.GetNumberOfFiles(), 0u);
}

} // namespace
