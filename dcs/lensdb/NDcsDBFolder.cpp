#include "dcs/lensdb/NDcsDBFolder.h"

#include "dcs/lensdb/NDcsDBFiles.h"
#include "dcs/protocol/NDcsPacket.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

NDcsDBFolder::NDcsDBFolder(const std::string& folder, const std::string& extension)
    : mFolder(folder),
      mExtension(extension)
{
    std::error_code ec;
    mCanonicalFolder = fs::weakly_canonical(fs::absolute(fs::path(NFolder::RemoveSlash(folder))), ec).string();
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
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) {
            return false;
        }
        file << text;
        file.close();
        if (!file) {
            std::error_code ec;
            fs::remove(temporary, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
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
