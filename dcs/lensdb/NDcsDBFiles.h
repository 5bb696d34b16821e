#pragma once
// Folder entries as the lens database folders read them.

#include <filesystem>
#include <system_error>

namespace NDcsDBFiles {

// A regular file; false also when its status cannot be read.
inline bool IsRegularFile(const std::filesystem::directory_entry& entry)
{
    std::error_code ec;
    return entry.is_regular_file(ec) && !ec;
}

} // namespace NDcsDBFiles
