#include "dcs/lensdb/NDcsDBFolder.h"

#include "dcs/lensdb/NDcsDBFiles.h"
#include "dcs/protocol/NDcsPacket.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The folder's canonical form, links followed; empty when it cannot be resolved.
std::string ResolvedDbFolder(const NFolder& folder)
{
    std::error_code ec;
    std::string resolved =
        fs::weakly_canonical(fs::absolute(fs::path(NFolder::RemoveSlash(folder.GetFolderPath()))), ec).string();
    return ec ? std::string() : resolved;
}

} // namespace

NDcsDBFolder::NDcsDBFolder(const std::string& folder, const std::string& extension)
    : mFolder(folder),
      mExtension(extension)
{
    mCanonicalFolder = ResolvedDbFolder(mFolder);
}

bool NDcsDBFolder::IsSafeName(const std::string& name)
{
    if (name.empty() || name.front() == '.') {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || u < 0x20 || u == 0x7f;
    });
}

void NDcsDBFolder::ReplaceStringInPlace(std::string& text, const std::string& oldText, const std::string& newText)
{
    if (oldText.empty()) {
        return;
    }
    std::size_t pos = 0;
    while ((pos = text.find(oldText, pos)) != std::string::npos) {
        text.replace(pos, oldText.size(), newText);
        pos += newText.size();
    }
}

bool NDcsDBFolder::WriteTextSafely(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".tmp~";
    // Created, never opened: O_EXCL does not follow a link put in its place.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(temporary.c_str(), kFlags, 0666);
    if (fd < 0 && errno == EEXIST) {
        // Left by a write that was interrupted (or put there): it goes.
        ::unlink(temporary.c_str());
        fd = ::open(temporary.c_str(), kFlags, 0666);
    }
    if (fd < 0) {
        return false;
    }
    bool written = true;
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            written = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        written = false;
    }
    // Only a complete file takes the place of the old one.
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool NDcsDBFolder::IsInsideFolder(const std::string& path) const
{
    std::error_code ec;
    const std::string resolved = fs::weakly_canonical(fs::absolute(fs::path(path)), ec).string();
    if (ec || mCanonicalFolder.empty()) {
        return false;
    }
    return resolved.size() > mCanonicalFolder.size() + 1 &&
           resolved.compare(0, mCanonicalFolder.size(), mCanonicalFolder) == 0 &&
           resolved[mCanonicalFolder.size()] == '/';
}

std::string NDcsDBFolder::ResolveFolder() const
{
    const std::string resolved = ResolvedDbFolder(mFolder);
    return !mCanonicalFolder.empty() && resolved == mCanonicalFolder ? resolved : std::string();
}

bool NDcsDBFolder::IsLexicallyBelow(std::string_view relative)
{
    if (relative.empty() || relative.find('\0') != std::string_view::npos) {
        return false;
    }
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = std::min(relative.find('/', begin), relative.size());
        const std::string_view name = relative.substr(begin, end - begin);
        if (name.empty() || name == "." || name == "..") {
            return false;
        }
        if (end == relative.size()) {
            return true;
        }
        begin = end + 1;
    }
}

bool NDcsDBFolder::WriteLinesSafely(const NDcsPacket& packet, const std::string& path) const
{
    if (!IsInsideFolder(path)) {
        return false;
    }
    std::string text;
    for (const auto& record : packet.GetRecords()) {
        text += record->mLine;
        text += '\n';
    }
    return WriteTextSafely(path, text);
}

void NDcsDBFolder::RemoveFile(const std::string& path) const
{
    if (!IsInsideFolder(path)) {
        return;
    }
    std::error_code ec;
    fs::remove(path, ec);
}

void NDcsDBFolder::RemoveFolderIfEmpty(const std::string& path) const
{
    const auto pos = path.find_last_of('/');
    if (pos == std::string::npos) {
        return;
    }
    const std::string folder = path.substr(0, pos);
    if (!IsInsideFolder(folder)) {
        return;
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (NDcsDBFiles::IsRegularFile(entry)) {
            return;
        }
    }
    if (!ec) {
        fs::remove_all(folder, ec);
    }
}
