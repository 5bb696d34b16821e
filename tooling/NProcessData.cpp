/*
 * Fills five tooling stores in dependency order and hands out pointers to them. Load first copies
 * missing process files from the defaults folder, then reads the stores, adds two default tools
 * where the tool store has no file for them, and last lets derived materials take their defaults
 * from the material they are based on. The mLoaded flag guards both ends: a second Load throws,
 * and the getters throw before loading unless the caller passes unchecked.
 */
#include "tooling/NProcessData.h"

#include "nutils/file/NFolder.h"
#include "nutils/param/NUIListParam.h"
#include "nutils/text/NWException.h"
#include "tooling/NFileName.h"

#include <algorithm>
#include <filesystem>

using namespace NUtils;

namespace {
// Makes the current values of the parameters their defaults.
void ValuesBecomeDefaults(const std::vector<NParam*>& params)
{
    for (NParam* p : params)
        p->SetDefaultValueAsString(p->ToString());
}
} // namespace

NProcessData::NProcessData() = default;

// The order matters: SyncProcessFiles fills the folder that the process-data library then scans,
// and the catalogue is read before InitToolStoreFolder asks it for assemblies. An exception before
// mLoaded is set leaves the object unloaded, so checked getters go on throwing.
void NProcessData::Load()
{
    if (mLoaded)
        throw NWException("Process data already loaded.");
    SyncProcessFiles();
    mMaterialLibrary.Load();
    mProcessDataLibrary.Load();
    mToolStore.Load();
    mToolCatalog.Load();
    // The chuck files are written below it; a missing folder would lose every change.
    NFolder chuckFolder(mChuckStoreFolder);
    mChuckStore.Load();
    InitToolStoreFolder();
    mLoaded = true;
    LoadNonDefaultMaterialDefaults();
    LoadNonDefaultProcessMaterialDefaults();
}

void NProcessData::Save()
{
    mToolStore.Save();
    mProcessDataLibrary.Save();
    mMaterialLibrary.Save();
}

void NProcessData::CheckHasBeenLoaded() const
{
    if (!mLoaded)
        throw NWException("No Process data loaded.");
}

// The pointer is to a member, so it is never null and stays valid as long as this object. The
// other getters work the same way.
NMaterialLibrary* NProcessData::GetMaterialLibrary(bool unchecked)
{
    if (!unchecked)
        CheckHasBeenLoaded();
    return &mMaterialLibrary;
}

NProcessDataLibrary* NProcessData::GetProcessDataLibrary(bool unchecked)
{
    if (!unchecked)
        CheckHasBeenLoaded();
    return &mProcessDataLibrary;
}

NToolStore* NProcessData::GetToolStore(bool unchecked)
{
    if (!unchecked)
        CheckHasBeenLoaded();
    return &mToolStore;
}

NChuckStore* NProcessData::GetChuckStore(bool unchecked)
{
    if (!unchecked)
        CheckHasBeenLoaded();
    return &mChuckStore;
}

NToolCatalog* NProcessData::GetToolCatalog(bool unchecked)
{
    if (!unchecked)
        CheckHasBeenLoaded();
    return &mToolCatalog;
}

// Compares by file name alone: a file that setup already has is left untouched, even if its
// default differs.
void NProcessData::SyncProcessFiles()
{
    NFolder process(mProcessFolder);
    std::vector<std::string> present;
    for (const std::string& path : process.GetFileList(false))
        present.push_back(NToolingDetail::FileNameOf(path));
    if (!std::filesystem::is_directory(mProcessDefaultsFolder))
        return;
    for (const std::string& path : NFolder(mProcessDefaultsFolder).GetFileList(false)) {
        const std::string name = NToolingDetail::FileNameOf(path);
        if (std::find(present.begin(), present.end(), name) != present.end())
            continue;
        // Set before the copy, so it reads true even when the copy fails and throws.
        mProcessFilesAdded = true;
        std::error_code error;
        std::filesystem::copy_file(path, mProcessFolder + name, error);
        if (error)
            throw NWException("Unable to copy the process file " + path + ": " + error.message());
    }
}

void NProcessData::InitToolStoreFolder()
{
    NFolder folder(mToolStoreFolder);
    // The text may stand anywhere in the path, so "tool.dump.1" is deleted as well.
    for (const std::string& path : folder.GetFileList(false))
        if (path.find(".dump") != std::string::npos)
            std::filesystem::remove(path);
    // Both tools share one try block: if the first cannot be added, the second is not tried.
    try {
        if (!HasToolFile("07-316-852"))
            mToolStore.AddNewTool(*mToolCatalog.GetAssemblyID("07-316-852"), !HasToolFile("41736"));
        if (!HasToolFile("58213-27406"))
            mToolStore.AddNewTool(*mToolCatalog.GetAssemblyID("58213-27406"), true);
    } catch (...) {
        // A catalogue without the default assemblies leaves the store as it is.
    }
}

// Looks for the identifier as a part of the path, so "41736" is also found in "A-41736.xml". A
// path with ".counters" in it does not count as a tool.
bool NProcessData::HasToolFile(const std::string& identifier) const
{
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an end iterator instead of an
    // exception, and the answer is false.
    for (const auto& entry : std::filesystem::directory_iterator(mToolStoreFolder, error)) {
        const std::string path = entry.path().generic_string();
        if (path.find(".counters") == std::string::npos && path.find(identifier) != std::string::npos)
            return true;
    }
    return false;
}

// A base material is one whose name equals its default name. For example, "PC-2" with default name
// "PC" takes its defaults from the material "PC" whose default name is also "PC"; the first match
// wins.
void NProcessData::LoadNonDefaultMaterialDefaults()
{
    NUIListParam list;
    mMaterialLibrary.UpdateMaterialList(list);
    std::vector<NMaterial*> materials;
    for (unsigned i = 0; i < list.GetItemCount(); ++i)
        if (auto* material = static_cast<NMaterial*>(list.GetListItem(static_cast<int>(i))->GetItem()))
            materials.push_back(material);
    for (NMaterial* a : materials) {
        for (NMaterial* b : materials) {
            if (b == a || b->GetName() != b->GetDefaultName() || b->GetDefaultName() != a->GetDefaultName())
                continue;
            // These parameters identify the material itself, so the base material's defaults must
            // not replace theirs.
            const std::vector<NParam*> kept = {&a->name, &a->defaultName, &a->lmatType, &a->regular.LMATID,
                                               &a->ar.LMATID, &a->thick.LMATID};
            a->GetGroup()->CopyDefaultsFromGroup(b->GetGroup(), kept);
            ValuesBecomeDefaults(kept);
            break;
        }
    }
}

// Applies the same rule within each tool type, so a material never takes defaults from a namesake
// under another tool type.
void NProcessData::LoadNonDefaultProcessMaterialDefaults()
{
    NListParam toolTypes;
    mProcessDataLibrary.FillToolTypeList(toolTypes);
    for (unsigned t = 0; t < toolTypes.GetItemCount(); ++t) {
        auto* toolType = static_cast<NProcessToolType*>(toolTypes.GetListItem(static_cast<int>(t))->GetItem());
        NListParam list;
        toolType->FillMaterialList(list);
        std::vector<NProcessMaterial*> materials;
        for (unsigned i = 0; i < list.GetItemCount(); ++i)
            materials.push_back(static_cast<NProcessMaterial*>(list.GetListItem(static_cast<int>(i))->GetItem()));
        for (NProcessMaterial* a : materials) {
            for (NProcessMaterial* b : materials) {
                if (b == a || b->GetDefaultName() != b->GetName() || b->GetName() != a->GetDefaultName())
                    continue;
                const std::vector<NParam*> kept = {&a->GetNameParam(), &a->GetDefaultNameParam()};
                a->GetGroup()->CopyDefaultsFromGroup(b->GetGroup(), kept);
                ValuesBecomeDefaults(kept);
                break;
            }
        }
    }
}
