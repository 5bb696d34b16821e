#pragma once
// Zip archives for the backup and restore of the working folder, over
// libzip. One archive is open at a time for the whole process.
//
// Backup: CreateNewZip, AddFiletoZip for every file, CloseZipFile.
// Restore: OpenZipFile; for i < GetNumZipItems(): UnzipItemAtIndex(i,
// GetZipItemName(i)); CloseZipFile. Entries are named by the path they were
// added under and are extracted to that path, relative to the working folder.

#include <cstdint>

namespace ZRV {

// How much one restore (from OpenZipFile to CloseZipFile) may write. An
// archive whose entries claim, or unpack to, more than this is damaged or
// hostile: a backup of the working folder is far smaller, and deflate packs
// its texts and logs well below the ratio.
struct NZipRestoreLimits {
    // Bytes written by the whole restore.
    std::uint64_t mMaxTotalBytes = 2ull * 1024 * 1024 * 1024;
    // Bytes written per byte of the archive file, over the whole restore
    // (the first mRatioAllowance bytes are always allowed).
    std::uint64_t mMaxRatio = 100;
    std::uint64_t mRatioAllowance = 1024 * 1024;
};

class NZip {
public:
    // Creates a new archive at aPath; an existing file there is an error.
    // Throws std::runtime_error "Failed to open output file<path>: <reason>".
    // aUnused is not used.
    static bool CreateNewZip(const char* aPath, const char* aUnused);
    // Opens an existing archive for reading; a missing or unreadable archive
    // throws like CreateNewZip. aUnused is not used.
    static bool OpenZipFile(const char* aPath, const char* aUnused);
    // Adds the file at aPath as an entry of the same name; the file is read
    // when the archive is closed. Failures are printed and the file skipped.
    static void AddFiletoZip(const char* aPath);
    // Writes and closes the open archive; libzip's status (0 on success,
    // also when none is open). aUnused is not used.
    static int CloseZipFile(const char* aUnused);

    // Number of entries of the open archive; 0 when none is open.
    static int GetNumZipItems();
    // Name of the entry at aIndex; empty when there is no archive or entry.
    // The text stays valid until the next call.
    static const char* GetZipItemName(int aIndex);
    // Writes the entry named aName to the file aName below the working
    // folder, creating missing folders. Names that are absolute or contain
    // ".." are refused. The entry is streamed in small chunks into a file
    // beside the target, which replaces the target only when the entry was
    // read whole; an entry that would pass the restore limits is refused
    // before or while it is read. 0 on success (and when no archive is open),
    // -1 on an error, which is printed. aIndex is not used.
    static int UnzipItemAtIndex(int aIndex, const char* aName);

    // The limits of the restores that follow (the defaults above until set).
    static void SetRestoreLimits(const NZipRestoreLimits& aLimits);
    static NZipRestoreLimits GetRestoreLimits();
};

} // namespace ZRV
