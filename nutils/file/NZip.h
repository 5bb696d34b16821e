#pragma once
// Zip archives for the backup and restore of the working folder, over
// libzip. One archive is open at a time for the whole process.
//
// Backup: CreateNewZip, AddFiletoZip for every file, CloseZipFile.
// Restore: OpenZipFile; for i < GetNumZipItems(): UnzipItemAtIndex(i,
// GetZipItemName(i)); CloseZipFile. Entries are named by the path they were
// added under and are extracted to that path, relative to the working folder.

namespace ZRV {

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
    // ".." are refused. 0 on success (and when no archive is open), -1 on
    // an error, which is printed. aIndex is not used.
    static int UnzipItemAtIndex(int aIndex, const char* aName);
};

} // namespace ZRV
