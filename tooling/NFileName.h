#pragma once
// The name of a file without its folder, for paths written with slashes.

#include <string>

namespace NToolingDetail {

inline std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace NToolingDetail
