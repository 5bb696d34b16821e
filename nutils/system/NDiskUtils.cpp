#include "nutils/system/NDiskUtils.h"

#include "nutils/system/NCommandRunner.h"

#include <algorithm>

namespace {
std::string ListBlockDevices()
{
    NUtils::NCommandResult result = NUtils::NCommandRunner::Instance().Run({"lsblk"});
    if (result.mExitCode < 0)
        return {};
    return result.mOutput;
}
} // namespace

std::vector<std::string> NDiskUtils::ParseBlockDeviceList(const std::string& lsblkOutput)
{
    std::vector<std::string> disks;
    size_t start = 0;
    while (start <= lsblkOutput.size()) {
        size_t end = lsblkOutput.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = lsblkOutput.size();
        std::string line = lsblkOutput.substr(start, end - start);
        start = end + 1;
        // Only drives mounted under /media, and only partitions or whole disks.
        if (line.find("/media") == std::string::npos)
            continue;
        if (line.find("part") == std::string::npos && line.find("disk") == std::string::npos)
            continue;
        size_t at = line.find("/media");
        if (at == std::string::npos)
            at = line.find("/disk");
        disks.push_back(at == std::string::npos ? line : line.substr(at));
    }
    return disks;
}

std::string NDiskUtils::FindRemovableDisk()
{
    std::vector<std::string> disks = ParseBlockDeviceList(ListBlockDevices());
    return disks.empty() ? std::string() : disks.front();
}

std::vector<std::string> NDiskUtils::FindAllRemovableDisks()
{
    std::vector<std::string> unique;
    for (auto& disk : ParseBlockDeviceList(ListBlockDevices()))
        if (std::find(unique.begin(), unique.end(), disk) == unique.end())
            unique.push_back(disk);
    return unique;
}

std::string NDiskUtils::GetDriveLabel(char)
{
    return {};
}

void NDiskUtils::ClearDir(char*)
{
}

void* NDiskUtils::StartWatchingFolder(const wchar_t*, bool)
{
    return nullptr;
}

bool NDiskUtils::FolderModified(void*)
{
    return false;
}

void NDiskUtils::DoneWatchingFolder(void*)
{
}
