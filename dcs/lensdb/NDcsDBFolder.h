#pragma once
// The folder of a lens database as its tree nodes see it: the name rules,
// the check that a path stays inside the folder, safe file writes and
// removals, and the one re-entrant lock that guards the tree and its files.
// The store (NDcsDatabase) is such a folder; the nodes of its tree reach
// their files only through this part of it.

#include "nutils/file/NFolder.h"

#include <mutex>
#include <string>
#include <string_view>

class NDcsPacket;

class NDcsDBFolder {
public:
    NDcsDBFolder(const std::string& folder, const std::string& extension);
    virtual ~NDcsDBFolder() = default;
    NDcsDBFolder(const NDcsDBFolder&) = delete;
    NDcsDBFolder& operator=(const NDcsDBFolder&) = delete;

    // A name that may stand as one folder or file name level: not empty, no
    // leading dot (".", ".." included), no slash, backslash or control character.
    static bool IsSafeName(const std::string& name);
    static void ReplaceStringInPlace(std::string& text, const std::string& oldText, const std::string& newText);

    // Writes the text to a temporary file beside the path and moves it over
    // the path, so that an existing file is replaced only by a complete one.
    // The temporary file is always made new: a leftover of an interrupted
    // write is removed first, and a link in its place is never followed.
    static bool WriteTextSafely(const std::string& path, const std::string& text);

    // The path lies strictly inside the database folder (every link of the
    // path resolved).
    bool IsInsideFolder(const std::string& path) const;
    // The database folder as it resolves now, links followed; empty when it
    // cannot be resolved or no longer resolves to the folder the store was
    // made with (then nothing may be written below it).
    std::string ResolveFolder() const;
    // A relative path that stays below its folder read as text: names joined
    // by single slashes, none of them empty, "." or "..", no zero byte.
    static bool IsLexicallyBelow(std::string_view relative);
    // Writes the packet's record lines as read to the path through a
    // temporary file in the same folder; false when that failed.
    bool WriteLinesSafely(const NDcsPacket& packet, const std::string& path) const;
    // Removes the file when it lies inside the folder; a missing file is no error.
    void RemoveFile(const std::string& path) const;
    // Deletes the folder of the path when it holds no regular file.
    void RemoveFolderIfEmpty(const std::string& path) const;

    std::unique_lock<std::recursive_mutex> LockTree() const { return std::unique_lock(mTreeLock); }

    const std::string& GetExtension() const { return mExtension; }
    std::string GetFolderPath() const { return mFolder.GetFolderPath(); }

protected:
    NFolder mFolder;
    mutable std::recursive_mutex mTreeLock;
    std::string mExtension;

private:
    // The canonical form of the database folder.
    std::string mCanonicalFolder;
};
