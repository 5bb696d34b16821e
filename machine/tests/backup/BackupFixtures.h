/*
 * Sets up what backup and restore tests share: a scratch folder, a clock that tests set by hand
 * and direct access to zip archives. BackupFixture hands its services callbacks that point back at
 * the fixture, so a test steers them through mNow and reads mShutDowns afterwards, and no service
 * may outlive the fixture. WriteZip and ReadZip use libzip directly, which lets a test build or
 * inspect an archive without the code under test. Relative paths such as ./backups/ count from the
 * working folder.
 */
#pragma once
// A working folder for backups and restores, a fixed local time, and zip
// archives read and written directly (with entries no backup would hold).

#include "machine/backup/NBackup.h"
#include "machine/backup/NRestore.h"

#include "nutils/system/NCommandRunner.h"
#include "nutils/testing/TempFolder.h"

#include <zip.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace BackupTest {

struct ZipEntry {
    std::string name;
    std::string content;
    unsigned mode = 0; // Unix file mode of the entry, 0 for none
};

// Returns void because the ASSERT macros need that; a failing one leaves this helper, while the
// calling test runs on.
inline void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries)
{
    int code = 0;
    // Truncating lets a test write the same archive name again without entries of the former
    // round.
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(zip, nullptr) << code;
    for (const ZipEntry& e : entries) {
        zip_int64_t index = -1;
        if (!e.name.empty() && e.name.back() == '/') {
            index = zip_dir_add(zip, e.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // The last argument 0 leaves the buffer with the caller. libzip reads it in zip_close,
            // so entries must live until then.
            zip_source_t* source = zip_source_buffer(zip, e.content.data(), e.content.size(), 0);
            index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_RAW);
        }
        ASSERT_GE(index, 0) << e.name << ": " << zip_strerror(zip);
        // Unix modes sit in the upper 16 bits: S_IFLNK | 0777 is 0xA1FF and is stored as
        // 0xA1FF0000.
        if (e.mode)
            zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(e.mode) << 16);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// Entry names and contents of an archive.
inline std::map<std::string, std::string> ReadZip(const std::string& path)
{
    std::map<std::string, std::string> entries;
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!zip) {
        ADD_FAILURE() << "cannot open " << path;
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        const std::string name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
        zip_stat_t stat;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat);
        std::string content(static_cast<size_t>(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        if (file) {
            zip_fread(file, content.data(), content.size());
            zip_fclose(file);
        }
        // If a name occurs twice, the later entry replaces the earlier one.
        entries[name] = content;
    }
    zip_discard(zip);
    return entries;
}

// The map makes the names come out in byte order, so "t 1.counters.xml" stands before "t.xml".
inline std::vector<std::string> Names(const std::map<std::string, std::string>& entries)
{
    std::vector<std::string> names;
    for (const auto& [name, content] : entries)
        names.push_back(name);
    return names;
}

class BackupFixture : public testing::Test {
protected:
    BackupFixture()
    {
        mSerial.Init("0000", "SerialNumber");
        mNow.SetYear(2024);
        mNow.SetMonth(3);
        mNow.SetDay(7);
        mNow.SetHour(9);
        mNow.SetMinute(5);
        mNow.SetSecond(2);
    }

    std::unique_ptr<NBackup> MakeBackup(NUtils::NStringParam* serial)
    {
        // The clock callback copies mNow when it is called, so a later change of mNow still
        // counts.
        auto backup = std::make_unique<NBackup>(serial, [this] { return mNow; });
        backup->SetSettleTimeMs(0);
        return backup;
    }

    std::unique_ptr<NRestore> MakeRestore()
    {
        return std::make_unique<NRestore>([this] { ++mShutDowns; });
    }

    // A file in backups/ last written ageSeconds ago.
    void Aged(const std::string& path, int64_t ageSeconds)
    {
        // An existing file keeps its content and gets a new write time.
        if (!mFolder.Exists(path))
            mFolder.WriteFile(path, "zip");
        const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(ageSeconds);
        std::filesystem::last_write_time(mFolder.Path() / path, when);
    }

    std::vector<std::string> Backups() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mFolder.Path() / "backups"))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so comparisons need the sort.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Must stay above mScoped, which is initialised from it.
    std::shared_ptr<NUtils::NFakeCommandRunner> mRunner = std::make_shared<NUtils::NFakeCommandRunner>();
    NUtils::NScopedCommandRunner mScoped{mRunner};
    WorkingFolder mFolder;
    NUtils::NStringParam mSerial;
    NSystemTime mNow;
    std::atomic<int> mShutDowns{0};
};

} // namespace BackupTest
