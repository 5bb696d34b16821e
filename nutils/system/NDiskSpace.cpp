/*
 * Tells how many bytes can still be written in a folder, through a replaceable process-wide
 * object. The real one asks the file system; the fake gives a set number, or the real answer while
 * none is set.
 */
#include "nutils/system/NDiskSpace.h"

#include <sys/statvfs.h>
#include <unistd.h>

namespace NUtils {

namespace {

std::mutex gSpaceMutex;

std::shared_ptr<NDiskSpace>& Slot()
{
    static std::shared_ptr<NDiskSpace> space = std::make_shared<NStatvfsDiskSpace>();
    return space;
}

} // namespace

std::shared_ptr<NDiskSpace> NDiskSpace::Current()
{
    std::lock_guard<std::mutex> lock(gSpaceMutex);
    // The caller shares ownership, so its object outlives a Replace made meanwhile.
    return Slot();
}

std::shared_ptr<NDiskSpace> NDiskSpace::Replace(std::shared_ptr<NDiskSpace> space)
{
    std::lock_guard<std::mutex> lock(gSpaceMutex);
    if (!space)
        space = std::make_shared<NStatvfsDiskSpace>();
    std::swap(space, Slot());
    return space;
}

std::string NDiskSpace::NoSpaceText(const std::string& folder, std::uint64_t freeBytes, std::uint64_t neededBytes)
{
    return folder + ": no space left on the disk (" + std::to_string(freeBytes) + " bytes free, " +
           std::to_string(neededBytes) + " needed)";
}

std::optional<std::uint64_t> NStatvfsDiskSpace::FreeBytes(const std::string& folder) const
{
    struct statvfs fs {};
    // An empty folder name means the current directory. No value means unknown, which differs from
    // 0 bytes free.
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &fs) != 0)
        return std::nullopt;
    // A file system that counts no blocks at all (some virtual ones) tells nothing.
    if (fs.f_blocks == 0)
        return std::nullopt;
    // Root may also use the blocks reserved for it; other users get only the available ones. With
    // 1000 blocks of 4096 bytes the result is 4096000.
    const std::uint64_t blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
    return blocks * static_cast<std::uint64_t>(fs.f_frsize);
}

std::optional<std::uint64_t> NFakeDiskSpace::FreeBytes(const std::string& folder) const
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mFree)
            return mFree;
    }
    // Asked after the lock is released, as the disk query needs none of the fake's state.
    return NStatvfsDiskSpace().FreeBytes(folder);
}

void NFakeDiskSpace::SetFreeBytes(std::optional<std::uint64_t> bytes)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFree = bytes;
}

} // namespace NUtils
