#pragma once
// How much room the file system of a folder has left for this process.
//
// Every question goes through NDiskSpace::Current(): the file system's own
// count (statvfs) unless a test put a fake in place with Replace, so that a
// full disk can be shown without filling one.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace NUtils {

class NDiskSpace {
public:
    virtual ~NDiskSpace() = default;

    // Bytes this process may still write in the folder's file system (the
    // blocks kept for the administrator count only for the administrator);
    // nothing when the folder's file system cannot be asked.
    virtual std::optional<std::uint64_t> FreeBytes(const std::string& folder) const = 0;

    static std::shared_ptr<NDiskSpace> Current();
    // Puts another source in place (none: the file system's) and hands back the previous one.
    static std::shared_ptr<NDiskSpace> Replace(std::shared_ptr<NDiskSpace> space);

    // What the operator reads when a write does not fit: the folder, "no
    // space left", what is free and what was needed.
    static std::string NoSpaceText(const std::string& folder, std::uint64_t freeBytes, std::uint64_t neededBytes);
};

// The file system's own count.
class NStatvfsDiskSpace : public NDiskSpace {
public:
    std::optional<std::uint64_t> FreeBytes(const std::string& folder) const override;
};

// A disk of the test's choosing: the same free bytes for every folder, or
// none (the file system's count) until set.
class NFakeDiskSpace : public NDiskSpace {
public:
    std::optional<std::uint64_t> FreeBytes(const std::string& folder) const override;
    void SetFreeBytes(std::optional<std::uint64_t> bytes);

private:
    mutable std::mutex mMutex;
    std::optional<std::uint64_t> mFree;
};

// Puts a source in place for the scope's lifetime.
class NScopedDiskSpace {
public:
    explicit NScopedDiskSpace(std::shared_ptr<NDiskSpace> space) : mPrevious(NDiskSpace::Replace(std::move(space))) {}
    ~NScopedDiskSpace() { NDiskSpace::Replace(std::move(mPrevious)); }
    NScopedDiskSpace(const NScopedDiskSpace&) = delete;
    NScopedDiskSpace& operator=(const NScopedDiskSpace&) = delete;

private:
    std::shared_ptr<NDiskSpace> mPrevious;
};

} // namespace NUtils
