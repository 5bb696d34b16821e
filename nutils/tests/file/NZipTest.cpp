/*
 * Drives the static ZRV::NZip calls through whole backups and restores, then checks the results on
 * disk, in captured stdout and with the unzip tool. The calls take no object, so the open archive,
 * the item count and the restore limits carry over from one call to the next. For that reason the
 * fixture closes the archive after each test, and LimitsScope puts the limits back. Archives named
 * with "../" land beside the working folder, inside the test's own temporary folder. Entries that
 * need unusual names, sizes or contents come from MakeArchive, which uses libzip directly, and one
 * archive then has its header bytes patched.
 */
#include "nutils/file/NZip.h"
#include "nutils/system/NCommandRunner.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, so comparing the result with non-empty text
// also proves that the file exists. Binary mode keeps line ends and zero bytes as they are.
std::string ReadFile(const fs::path& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& aPath, const std::string& aContent) {
    // A bare name such as "a.txt" has an empty parent path, which names no folder to create, so
    // "." stands in for it.
    fs::create_directories(aPath.parent_path().empty() ? "." : aPath.parent_path());
    // The temporary stream is destroyed at the end of this statement, so the content is flushed
    // and closed before the caller opens the file. Existing content is replaced.
    std::ofstream(aPath, std::ios::binary) << aContent;
}

// Runs each test in a fresh working folder: restored paths are relative to it.
class NZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The current folder belongs to the whole process, so it is saved before the change for
        // TearDown to return to.
        mPrevious = fs::current_path();
        // The process id keeps parallel runs apart, and the test name keeps the tests of one run
        // apart.
        mDir = fs::temp_directory_path() / ("nzip-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(mDir);
        fs::create_directories(mDir / "work");
        fs::current_path(mDir / "work");
    }
    void TearDown() override {
        // A failed ASSERT leaves a test before its own close, and some tests end with the archive
        // still open. Closing here keeps that state out of the next test.
        ZRV::NZip::CloseZipFile("");
        // The folder has to be left before it is removed; otherwise the process would stand in a
        // deleted folder and the next SetUp could not read its current path.
        fs::current_path(mPrevious);
        fs::remove_all(mDir);
    }
    // An archive written with libzip directly, for names NZip itself would not add.
    void MakeArchive(const std::string& aPath, const std::vector<std::pair<std::string, std::string>>& aEntries) {
        int error = 0;
        zip_t* archive = zip_open(aPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        // A failed ASSERT returns from this helper only; the calling test carries on with its next
        // line.
        ASSERT_NE(archive, nullptr);
        for (const auto& [name, content] : aEntries) {
            // The final 0 leaves the buffer owned by the caller. libzip reads it as late as
            // zip_close, so aEntries must stay alive until then, which holds because the archive
            // is closed before returning.
            zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
            ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name;
        }
        ASSERT_EQ(zip_close(archive), 0);
    }

    fs::path mPrevious;
    fs::path mDir;
};

TEST_F(NZipTest, BackupAndRestoreRoundTrip) {
    // The explicit length is needed because the text holds a zero byte; without it the string
    // would end after "a".
    const std::string binary("a\0b\xff\n\r", 6);
    WriteFile("setup/machine.xml", "<machine/>\n");
    WriteFile("logs/old/cycle.log", binary);

    ASSERT_TRUE(ZRV::NZip::CreateNewZip("../backup.zip", ""));
    ZRV::NZip::AddFiletoZip("setup/machine.xml");
    ZRV::NZip::AddFiletoZip("./logs/old/cycle.log");
    EXPECT_EQ(ZRV::NZip::CloseZipFile(""), 0);

    // The unzip tool reads it and sees the names exactly as they were added.
    NUtils::NSystemCommandRunner runner;
    EXPECT_TRUE(runner.Run({"unzip", "-tq", "../backup.zip"}).Succeeded());
    auto listing = runner.Run({"unzip", "-Z1", "../backup.zip"});
    EXPECT_EQ(listing.mOutput, "setup/machine.xml\n./logs/old/cycle.log\n");

    // With logs gone and setup/machine.xml changed, the restore has to both recreate folders and
    // replace an existing file.
    fs::remove_all("setup");
    fs::remove_all("logs");
    WriteFile("setup/machine.xml", "changed since the backup");

    ASSERT_TRUE(ZRV::NZip::OpenZipFile("../backup.zip", ""));
    ASSERT_EQ(ZRV::NZip::GetNumZipItems(), 2);
    for (int i = 0; i < ZRV::NZip::GetNumZipItems(); ++i) {
        std::string name = ZRV::NZip::GetZipItemName(i);
        EXPECT_EQ(ZRV::NZip::UnzipItemAtIndex(i, name.c_str()), 0) << name;
    }
    EXPECT_EQ(ZRV::NZip::CloseZipFile(""), 0);
    EXPECT_EQ(ReadFile("setup/machine.xml"), "<machine/>\n");
    EXPECT_EQ(ReadFile("logs/old/cycle.log"), binary);
}

TEST_F(NZipTest, CreatingOverAnExistingFileThrows) {
    WriteFile("exists.zip", "not an archive");
    try {
        ZRV::NZip::CreateNewZip("exists.zip", "");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // Searching backwards from position 0 can only match at the start, so this checks the
        // prefix and leaves the reason after it open.
        EXPECT_EQ(std::string(e.what()).rfind("Failed to open output fileexists.zip: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(ReadFile("exists.zip"), "not an archive");
    // The failed creation must leave no archive open, which shows as a count of zero.
    EXPECT_EQ(ZRV::NZip::GetNumZipItems(), 0);
}

TEST_F(NZipTest, OpeningAMissingArchiveThrowsAndCreatesNothing) {
    EXPECT_THROW(ZRV::NZip::OpenZipFile("missing.zip", ""), std::runtime_error);
    EXPECT_FALSE(fs::exists("missing.zip"));
    WriteFile("broken.zip", "PK but not really");
    EXPECT_THROW(ZRV::NZip::OpenZipFile("broken.zip", ""), std::runtime_error);
    EXPECT_EQ(ZRV::NZip::CloseZipFile(""), 0);
}

TEST_F(NZipTest, FilesThatCannotBeAddedAreReportedAndSkipped) {
    WriteFile("a.txt", "A");
    ASSERT_TRUE(ZRV::NZip::CreateNewZip("out.zip", ""));
    ::testing::internal::CaptureStdout();
    ZRV::NZip::AddFiletoZip("a.txt");
    ZRV::NZip::AddFiletoZip("a.txt");
    ZRV::NZip::AddFiletoZip("gone.txt");
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, "error adding file: a.txt\nFailed to create buffer\n"
                      "error adding file: gone.txt\nFailed to create buffer\n");
    EXPECT_EQ(ZRV::NZip::GetNumZipItems(), 1);
    // The archive is still written, with the file that could be added.
    EXPECT_EQ(ZRV::NZip::CloseZipFile(""), 0);

    // With no archive open the calls answer neutrally: no items, an empty name, and 0 rather than
    // -1 from the restore.
    EXPECT_EQ(ZRV::NZip::GetNumZipItems(), 0);
    EXPECT_STREQ(ZRV::NZip::GetZipItemName(0), "");
    EXPECT_EQ(ZRV::NZip::UnzipItemAtIndex(0, "a.txt"), 0);

    ASSERT_TRUE(ZRV::NZip::OpenZipFile("out.zip", ""));
    EXPECT_EQ(ZRV::NZip::GetNumZipItems(), 1);
    EXPECT_STREQ(ZRV::NZip::GetZipItemName(0), "a.txt");
    EXPECT_STREQ(ZRV::NZip::GetZipItemName(5), "");
}

TEST_F(NZipTest, RestoreNeverWritesOutsideTheWorkingFolder) {
    // Seen from the working folder, the first three entries all resolve to this one path, so a
    // single existence check at the end covers them.
    const std::string outside = (mDir / "outside.txt").string();
    MakeArchive("../evil.zip", {{"../outside.txt", "x"},
                                {"deep/../../outside.txt", "x"},
                                {outside, "x"},
                                {"fine/../inside.txt", "y"},
                                {"ok.txt", "z"}});
    ASSERT_TRUE(ZRV::NZip::OpenZipFile("../evil.zip", ""));
    ::testing::internal::CaptureStdout();
    // The name passed equals the entry's own name, so the refusal comes from the path and not from
    // a failed lookup.
    EXPECT_EQ(ZRV::NZip::UnzipItemAtIndex(0, "../outside.txt"), -1);
    EXPECT_EQ(ZRV::NZip::UnzipItemAtIndex(1, "deep/../../outside.txt"), -1);
    EXPECT_EQ(ZRV::NZip::UnzipItemAtIndex(2, outside.c_str()), -1);
    // ".." anywhere is refused, even when it would stay inside.
    EXPECT_EQ(ZRV::NZip::UnzipItemAtIndex(3, "fine/../inside.txt"), -1);
    // A name that is not in the archive.
    EXPECT_EQ(ZRV::NZip::UnzipItemAtIndex(4, "other.txt"), -1);
    EXPECT_EQ(ZRV::NZip::UnzipItemAtIndex(4, "ok.txt"), 0);
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Error: cannot extract ../outside.txt"), std::string::npos) << output;
    EXPECT_NE(output.find("Error: cannot extract other.txt"), std::string::npos) << output;

    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists("inside.txt"));
    EXPECT_FALSE(fs::exists("other.txt"));
    EXPECT_EQ(ReadFile("ok.txt"), "z");
}

// Sets the restore limits for one test and puts the previous ones back.
struct LimitsScope {
    // The member initialiser runs before the body, so the old limits are read before the new ones
    // replace them.
    explicit LimitsScope(const ZRV::NZipRestoreLimits& aLimits) : mPrevious(ZRV::NZip::GetRestoreLimits()) {
        ZRV::NZip::SetRestoreLimits(aLimits);
    }
    // Runs on an early return from a failed ASSERT too, so changed limits cannot reach later
    // tests.
    ~LimitsScope() { ZRV::NZip::SetRestoreLimits(mPrevious); }
    ZRV::NZipRestoreLimits mPrevious;
};

// Writes `aSize` into the uncompressed-size fields of the first local and
// central headers, as a damaged or hostile archive would claim it.
void ClaimUncompressedSize(const std::string& aPath, uint32_t aSize) {
    std::string bytes = ReadFile(aPath);
    // Stores the lowest byte first, as ZIP headers do: 0xFFFFFFF0 becomes F0 FF FF FF.
    auto put = [&](size_t aAt) {
        for (int i = 0; i < 4; ++i)
            bytes[aAt + static_cast<size_t>(i)] = static_cast<char>((aSize >> (8 * i)) & 0xFF);
    };
    const size_t local = bytes.find(std::string("PK\x03\x04", 4));
    const size_t central = bytes.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    // Offsets count from each signature. Both copies get the same value so they agree, and
    // overwriting in place keeps the file length and all stored offsets unchanged.
    put(local + 22);
    put(central + 24);
    std::ofstream(aPath, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(NZipTest, RestoreStaysWithinItsLimits) {
    // An entry whose headers claim almost 4 GiB in an archive of a few
    // hundred bytes: refused before anything is allocated or written.
    MakeArchive("../claims.zip", {{"setup/machine.xml", "<machine/>"}});
    // Stays below 0xFFFFFFFF, which in ZIP headers means that the real size is in a Zip64 field.
    ClaimUncompressedSize("../claims.zip", 0xFFFFFFF0u);
    WriteFile("setup/machine.xml", "kept");
    ASSERT_TRUE(ZRV::NZip::OpenZipFile("../claims.zip", ""));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ZRV::NZip::UnzipItemAtIndex(0, "setup/machine.xml"), -1);
    std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Error: cannot extract setup/machine.xml"), std::string::npos) << output;
    EXPECT_EQ(ReadFile("setup/machine.xml"), "kept");
    ZRV::NZip::CloseZipFile("");

    // A bomb: 20 MB of zeros packs to some 20 KB, far past the ratio. It is
    // stopped while streaming; the old file stays and no part is left.
    MakeArchive("../bomb.zip", {{"small.txt", "fine"}, {"logs/cycle.log", std::string(20 * 1000 * 1000, '\0')}});
    WriteFile("logs/cycle.log", "old log");
    ASSERT_TRUE(ZRV::NZip::OpenZipFile("../bomb.zip", ""));
    ::testing::internal::CaptureStdout();
    // An ordinary entry of the same archive still restores; the refusal concerns the single entry.
    EXPECT_EQ(ZRV::NZip::UnzipItemAtIndex(0, "small.txt"), 0);
    EXPECT_EQ(ZRV::NZip::UnzipItemAtIndex(1, "logs/cycle.log"), -1);
    output = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Error: cannot extract logs/cycle.log"), std::string::npos) << output;
    EXPECT_EQ(ReadFile("small.txt"), "fine");
    EXPECT_EQ(ReadFile("logs/cycle.log"), "old log");
    EXPECT_FALSE(fs::exists("logs/cycle.log.restoring"));
    ZRV::NZip::CloseZipFile("");

    // The limits are settings: a higher ratio lets the same archive through,
    // and a total below what the archive holds stops it again.
    {
        ZRV::NZipRestoreLimits generous;
        // 20 MB from about 20 KB is roughly 1000 to 1, well under 5000. The other limits keep
        // their defaults.
        generous.mMaxRatio = 5000;
        LimitsScope scope(generous);
        ASSERT_TRUE(ZRV::NZip::OpenZipFile("../bomb.zip", ""));
        EXPECT_EQ(ZRV::NZip::UnzipItemAtIndex(1, "logs/cycle.log"), 0);
        EXPECT_EQ(fs::file_size("logs/cycle.log"), 20u * 1000 * 1000);
        ZRV::NZip::CloseZipFile("");
    }
    {
        ZRV::NZipRestoreLimits small;
        // a.txt takes 4 of the 6 bytes and passes; b.txt would bring the total to 8 and is
        // refused.
        small.mMaxTotalBytes = 6;
        LimitsScope scope(small);
        MakeArchive("../two.zip", {{"a.txt", "1234"}, {"b.txt", "5678"}});
        ASSERT_TRUE(ZRV::NZip::OpenZipFile("../two.zip", ""));
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(ZRV::NZip::UnzipItemAtIndex(0, "a.txt"), 0);
        EXPECT_EQ(ZRV::NZip::UnzipItemAtIndex(1, "b.txt"), -1);  // 8 bytes in all
        ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(fs::exists("b.txt"));
        ZRV::NZip::CloseZipFile("");
        // Each restore counts from its own start.
        ASSERT_TRUE(ZRV::NZip::OpenZipFile("../two.zip", ""));
        // Reopening has dropped the 4 bytes counted for a.txt, so b.txt alone needs 4 of 6 and now
        // fits.
        EXPECT_EQ(ZRV::NZip::UnzipItemAtIndex(1, "b.txt"), 0);
        EXPECT_EQ(ReadFile("b.txt"), "5678");
    }
}

} // namespace
