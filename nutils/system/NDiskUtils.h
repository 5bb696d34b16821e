#pragma once
// Removable drives mounted under /media, found from the block-device list.

#include <string>
#include <vector>

class NDiskUtils {
public:
    // Mount point of the first removable drive, or the empty text.
    static std::string FindRemovableDisk();
    // Mount points of every removable drive, each once, in the order listed.
    static std::vector<std::string> FindAllRemovableDisks();
    // The mount points found in the block-device list text (the output of lsblk).
    static std::vector<std::string> ParseBlockDeviceList(const std::string& lsblkOutput);

    static std::string GetDriveLabel(char driveLetter);
    static void ClearDir(char* path);

    // Folder watching is not available: no handle, never a change.
    static void* StartWatchingFolder(const wchar_t* path, bool watchSubtree);
    static bool FolderModified(void* handle);
    static void DoneWatchingFolder(void* handle);
};

// Also reachable as NUtils::NDiskUtils.
namespace NUtils {
using ::NDiskUtils;
} // namespace NUtils
