#pragma once
// Writing a file so that a crash, a kill or a full disk at any moment leaves
// either its old or its new content whole, and setting damaged files aside.
//
// Replace writes path + ".tmp", flushes it to the disk, reads it back and
// compares it, lets the caller check it (parse it), and only then renames it
// over path and flushes the folder entry. On any failure the old file stays
// untouched and the ".tmp" is removed.

#include <cstddef>
#include <functional>
#include <string>

namespace NUtils {

class NSafeFile {
public:
    // Checks the written ".tmp" (by its path); false refuses the replacement.
    using Check = std::function<bool(const std::string& tmpPath)>;

    // Room a replacement needs beyond its content: the file system's block
    // that the new file and its folder entry may take.
    static constexpr std::size_t kRoomBeyondContent = 4096;

    // True when path now holds content. error (when given) receives the
    // reason of a failure. A folder whose file system has less room than the
    // content and kRoomBeyondContent (NDiskSpace) is not written: the reason
    // names the folder and "no space left".
    static bool Replace(const std::string& path, const std::string& content, const Check& check = {},
                        std::string* error = nullptr);

    // Appends content to path (made when missing) and flushes it to the disk,
    // with the room check, the reasons and the listener of Replace: for a log
    // that only grows, which a replacement would have to copy whole. A write
    // that fails part-way is taken back (the file is cut to its old length),
    // so the file keeps only whole appends. True when path now ends with content.
    static bool Append(const std::string& path, const std::string& content, std::string* error = nullptr);

    // Told of each replacement or append that fails, with the path and the reason, on
    // the thread that tried, while it holds whatever locks the writer holds:
    // it must not wait on anything. None by default; hands back the previous one.
    using FailureListener = std::function<void(const std::string& path, const std::string& why)>;
    static FailureListener SetFailureListener(FailureListener listener);

    // Renames from over to and flushes the folder entry; true on success.
    static bool Rename(const std::string& from, const std::string& to);

    // Renames a damaged file to path + "." + time stamp + ".bad" so that it is
    // kept for inspection and never read again; the new name, empty on failure.
    static std::string SetAside(const std::string& path);

    // Whether path names an existing regular file.
    static bool IsFile(const std::string& path);
};

} // namespace NUtils
