/*
 * Packs files into a zip archive and unpacks them again through libzip, using one process-wide
 * archive handle that the public methods share under one mutex. Opening an archive first closes
 * whatever was left open. A restore goes entry by entry: the name is checked, the claimed size is
 * held against the remaining allowance, and the data is streamed into a side file that is renamed
 * over the target at the end. OpenZipFile restarts the byte count, so the entries of one restore
 * draw on a common allowance.
 */
#include "nutils/file/NZip.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZRV {

namespace {

// Guards the globals below. The public methods take it, and helpers that touch the globals rely on
// their caller holding it; it is not recursive, so a helper that called a public method would
// deadlock.
std::mutex gZipLock;
zip_t* gZipFile = nullptr;
std::string gName;
NZipRestoreLimits gLimits;
// Size of the archive file opened for a restore, and what the restore wrote so far.
std::uint64_t gArchiveBytes = 0;
std::uint64_t gRestoredBytes = 0;

constexpr std::size_t kChunkBytes = 64 * 1024;

// What the open restore may still write under the limits.
std::uint64_t RestoreAllowance() {
    std::uint64_t limit = gLimits.mMaxTotalBytes;
    // With the default limits a 1,000 byte archive gives 1,000 * 100 + 1,048,576 = 1,148,576
    // bytes, well under the 2 GiB total, so the ratio decides. Results that would overflow are
    // pinned to UINT64_MAX, and the max with 1 keeps a ratio of 0 from dividing by zero.
    const std::uint64_t ratioPart =
        gArchiveBytes > UINT64_MAX / std::max<std::uint64_t>(gLimits.mMaxRatio, 1) ? UINT64_MAX
                                                                                   : gArchiveBytes * gLimits.mMaxRatio;
    const std::uint64_t byRatio =
        ratioPart > UINT64_MAX - gLimits.mRatioAllowance ? UINT64_MAX : ratioPart + gLimits.mRatioAllowance;
    limit = std::min(limit, byRatio);
    // The test comes first because the unsigned subtraction would wrap to a huge allowance if the
    // limits were lowered below what is already written.
    return gRestoredBytes >= limit ? 0 : limit - gRestoredBytes;
}

std::string ErrorText(int aCode) {
    zip_error_t error;
    // A failed zip_open leaves only a code and no archive to ask, so a temporary error object
    // yields the text, which is copied before zip_error_fini releases it.
    zip_error_init_with_code(&error, aCode);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

std::string OpenFailure(const char* aPath, int aCode) {
    return std::string("Failed to open output file") + (aPath ? aPath : "") + ": " + ErrorText(aCode);
}

// A previous archive left open is written before another one takes its place.
void CloseOpenArchive() {
    if (!gZipFile)
        return;
    if (zip_close(gZipFile) != 0) {
        std::printf("Error: %s\n", zip_strerror(gZipFile));
        zip_discard(gZipFile);
    }
    gZipFile = nullptr;
}

// Whether aName may be written below the working folder: relative, and
// without a ".." component.
bool IsSafeEntryName(const std::string& aName) {
    if (aName.empty() || aName.front() == '/' || aName.find('\0') != std::string::npos)
        return false;
    // Whole components are compared, so "a..b/c" passes while "a/../b" is refused.
    for (const auto& part : std::filesystem::path(aName))
        if (part == "..")
            return false;
    return true;
}

int ExtractEntry(const std::string& name);

int ExtractionError(const std::string& aName, const std::string& aReason) {
    std::printf("Error: cannot extract %s: %s\n", aName.c_str(), aReason.c_str());
    return -1;
}

} // namespace

bool NZip::CreateNewZip(const char* aPath, const char*) {
    std::lock_guard<std::mutex> lock(gZipLock);
    CloseOpenArchive();
    std::printf("zip_open\n");
    int code = 0;
    zip_t* archive = aPath ? zip_open(aPath, ZIP_CREATE | ZIP_EXCL, &code) : nullptr;
    if (!aPath)
        code = ZIP_ER_INVAL;
    std::printf("zip_open done with code %d\n", code);
    if (!archive) {
        std::string message = OpenFailure(aPath, code);
        std::printf("Error: %s\n", message.c_str());
        throw std::runtime_error(message);
    }
    gZipFile = archive;
    return true;
}

bool NZip::OpenZipFile(const char* aPath, const char*) {
    std::lock_guard<std::mutex> lock(gZipLock);
    CloseOpenArchive();
    int code = ZIP_ER_INVAL;
    // Reading only: a missing archive is an error, never a new empty one.
    zip_t* archive = aPath ? zip_open(aPath, ZIP_RDONLY, &code) : nullptr;
    if (!archive)
        throw std::runtime_error(OpenFailure(aPath, code));
    gZipFile = archive;
    std::error_code ec;
    const auto size = std::filesystem::file_size(aPath, ec);
    // An unreadable size counts as 0, which leaves the restore just mRatioAllowance bytes, or the
    // total limit if that is smaller.
    gArchiveBytes = ec ? 0 : static_cast<std::uint64_t>(size);
    gRestoredBytes = 0;
    return true;
}

void NZip::AddFiletoZip(const char* aPath) {
    std::lock_guard<std::mutex> lock(gZipLock);
    if (!gZipFile)
        return;
    auto report = [aPath] {
        std::printf("error adding file: %s\n", aPath ? aPath : "");
        std::printf("Failed to create buffer\n");
    };
    // The file is read only when the archive is written; one that is missing
    // then would make the whole archive fail, so it is refused now.
    std::error_code ec;
    if (!aPath || !std::filesystem::is_regular_file(aPath, ec)) {
        report();
        return;
    }
    zip_source_t* source = zip_source_file(gZipFile, aPath, 0, -1);
    if (!source) {
        report();
        return;
    }
    // On success the archive owns the source; on failure it must still be freed here. Flags of 0
    // make a name already in the archive an error, so adding a path twice keeps the first entry
    // and reports the second.
    if (zip_file_add(gZipFile, aPath, source, 0) < 0) {
        zip_source_free(source);
        report();
    }
}

int NZip::CloseZipFile(const char*) {
    std::lock_guard<std::mutex> lock(gZipLock);
    if (!gZipFile)
        return 0;
    int status = zip_close(gZipFile);
    if (status != 0) {
        std::printf("Error: %s\n", zip_strerror(gZipFile));
        zip_discard(gZipFile);
    }
    gZipFile = nullptr;
    return status;
}

int NZip::GetNumZipItems() {
    std::lock_guard<std::mutex> lock(gZipLock);
    if (!gZipFile)
        return 0;
    zip_int64_t n = zip_get_num_entries(gZipFile, 0);
    return n < 0 ? 0 : static_cast<int>(n);
}

const char* NZip::GetZipItemName(int aIndex) {
    std::lock_guard<std::mutex> lock(gZipLock);
    gName.clear();
    if (gZipFile && aIndex >= 0) {
        if (const char* name = zip_get_name(gZipFile, static_cast<zip_uint64_t>(aIndex), 0))
            gName = name;
    }
    return gName.c_str();
}

int NZip::UnzipItemAtIndex(int, const char* aName) {
    std::lock_guard<std::mutex> lock(gZipLock);
    if (!gZipFile)
        return 0;
    const std::string name = aName ? aName : "";
    // Whatever goes wrong, the answer is -1 and a printed reason.
    try {
        return ExtractEntry(name);
    } catch (const std::exception& e) {
        return ExtractionError(name, e.what());
    }
}

namespace {

int ExtractEntry(const std::string& name) {
    if (!IsSafeEntryName(name))
        return ExtractionError(name, "the name leaves the working folder");

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(gZipFile, name.c_str(), 0, &stat) != 0)
        return ExtractionError(name, zip_strerror(gZipFile));

    const std::filesystem::path target(name);
    std::error_code ec;
    if (name.back() == '/') {
        std::filesystem::create_directories(target, ec);
        return ec ? ExtractionError(name, ec.message()) : 0;
    }

    // Refused at once when the entry claims more than the restore may write.
    if (stat.valid & ZIP_STAT_SIZE) {
        if (stat.size > RestoreAllowance())
            return ExtractionError(name, "the entry is larger than a restore may write");
    }

    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec)
            return ExtractionError(name, ec.message());
    }
    zip_file_t* entry = zip_fopen(gZipFile, name.c_str(), 0);
    if (!entry)
        return ExtractionError(name, zip_strerror(gZipFile));

    // The entry goes into a file beside the target, which takes the target's
    // place only once the entry was read whole (and its checksum held).
    const std::filesystem::path partial = target.string() + ".restoring";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) {
        zip_fclose(entry);
        return ExtractionError(name, "cannot create the file");
    }
    // aReason is a string copy, so text taken from the entry outlives zip_fclose. The stream is
    // closed before the removal because some platforms refuse to delete an open file.
    auto fail = [&](const std::string& aReason) {
        zip_fclose(entry);
        out.close();
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return ExtractionError(name, aReason);
    };
    std::vector<char> chunk(kChunkBytes);
    std::uint64_t written = 0;
    while (true) {
        // A checksum mismatch shows up as a negative result at the end of the data, so reading on
        // until 0 is what verifies the entry.
        const zip_int64_t got = zip_fread(entry, chunk.data(), chunk.size());
        if (got < 0)
            return fail(zip_file_strerror(entry));
        if (got == 0)
            break;
        // The claimed size may be absent or too low, so each chunk is checked again before it is
        // written: with 50,000 bytes left, a 65,536 byte chunk fails and none of it is written.
        if (static_cast<std::uint64_t>(got) > RestoreAllowance())
            return fail("the archive unpacks to more than a restore may write");
        out.write(chunk.data(), static_cast<std::streamsize>(got));
        if (!out)
            return fail("cannot write the file");
        written += static_cast<std::uint64_t>(got);
        gRestoredBytes += static_cast<std::uint64_t>(got);
    }
    zip_fclose(entry);
    if ((stat.valid & ZIP_STAT_SIZE) && written != stat.size) {
        std::filesystem::remove(partial, ec);
        return ExtractionError(name, "short read");
    }
    // Closing flushes the last buffered bytes, so a full disk may show up only now; the stream is
    // tested again before the rename.
    out.close();
    if (!out) {
        std::filesystem::remove(partial, ec);
        return ExtractionError(name, "cannot write the file");
    }
    std::filesystem::rename(partial, target, ec);
    if (ec) {
        // A second error code keeps the removal from overwriting the rename's reason in ec, which
        // is reported next.
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return ExtractionError(name, ec.message());
    }
    return 0;
}

} // namespace

void NZip::SetRestoreLimits(const NZipRestoreLimits& aLimits) {
    std::lock_guard<std::mutex> lock(gZipLock);
    // RestoreAllowance reads the limits at each check, so a change made during an open restore
    // applies to the rest of it, with bytes already written still counted.
    gLimits = aLimits;
}

NZipRestoreLimits NZip::GetRestoreLimits() {
    std::lock_guard<std::mutex> lock(gZipLock);
    return gLimits;
}

} // namespace ZRV
