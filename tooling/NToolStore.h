/*
 * Keeps the machine's tool assemblies in one list and the places they can be mounted in another.
 * The two sides refer to each other differently: a location stores the UID of its assembly, while
 * an assembly is matched to its location by address. Constructing the store and calling Load() are
 * separate steps, with IsToolStoreLoaded() to tell them apart. The store is an observer and an
 * observable at once, so it can hear of changes and have observers of its own.
 */
#pragma once
// The tool assemblies the machine owns (setup/toolstore/) and which one is
// mounted on the main and on the auxiliary spindle (toolsInstalled.xml).

#include "nutils/param/NBoolParam.h"
#include "nutils/param/NListParam.h"
#include "nutils/thread/NLog.h"
#include "nutils/param/NObservable.h"
#include "nutils/param/NObserver.h"
#include "nutils/param/NParamGroup.h"
#include "nutils/param/NStringParam.h"
#include "nutils/text/NWLanguage.h"
#include "tooling/NToolStoreListOfAssembly.h"

#include <memory>
#include <string>
#include <vector>

// A place where an assembly can be mounted. It can't be copied because
// NToolStoreListOfAssembly::GetToolAtLocation() compares addresses: a copy with the same name and
// UID would match no assembly.
class NToolStoreLocation {
public:
    NToolStoreLocation(const std::string& name, bool canDoFourAxes, unsigned index);
    virtual ~NToolStoreLocation() = default;
    NToolStoreLocation(const NToolStoreLocation&) = delete;
    NToolStoreLocation& operator=(const NToolStoreLocation&) = delete;

    NUtils::NParamGroup& GetSetupGroup() { return mGroup; }
    std::string GetName() const { return mName.ToString(); }
    std::string GetUID() const { return mToolAssemblyUID.ToString(); }
    void SetName(const std::string& name) { mName.SetValue(name); }
    void SetToolUID(const std::string& uid) { mToolAssemblyUID.SetValue(uid); }
    bool HasFourAxes() const { return mCanDoFourAxes.GetValue(); }
    // Works one way: it can raise the flag given to the constructor, but no method here lowers it
    // again.
    void SetCanDoFourAxes() { mCanDoFourAxes.SetValue(true); }
    static std::string GetGroupName() { return "location"; }

private:
    NUtils::NParamGroup mGroup;
    NUtils::NStringParam mName;
    NUtils::NStringParam mToolAssemblyUID;
    NUtils::NBoolParam mCanDoFourAxes;
};

class NToolStore_Language : public NUtils::NWLanguageDefinition {
public:
    // The text is loaded from this constructor and not from the base one, because a virtual call
    // made while the base is being built could not yet reach the DefineText() override below.
    NToolStore_Language() : NWLanguageDefinition("NTool", "NToolStore") { LoadText(); }
    void DefineText() override;
};

class NToolStore : private NUtils::NObserver, public NUtils::NObservable, public NUtils::NWLanguage {
public:
    NToolStore(const std::string& folder, NProcessDataLibrary* processLibrary, NMaterialLibrary* materialLibrary,
               const std::string& catalogueFolder);
    ~NToolStore() override;
    NToolStore(const NToolStore&) = delete;
    NToolStore& operator=(const NToolStore&) = delete;

    void Load();
    bool IsToolStoreLoaded() const { return mLoaded; }
    void Save() { mList.Save(); }
    unsigned GetNumberOfTools() const { return mList.Size(); }
    // The index must be below GetNumberOfTools(), as the list does not check it. The list keeps
    // ownership of the assembly.
    NToolAssembly* GetToolAssembly(unsigned index) const { return mList.Get(index); }
    NToolAssembly* FindToolAssembly(const NTool* tool) const;
    void AddNewTool(const NToolAssembly& assembly, bool place);
    void RemoveTool(NToolAssembly* assembly);
    void UpdateToolLocationList();
    void SetToolLocationsList(NToolAssembly* assembly);
    void UpdateObserver(NUtils::NObservable* source, void* hint) override;
    void GetListOfToolAssembly(NUtils::NListParam& list, bool installedOnly);
    void GetListOfToolAssemblyByType(const std::string& typeId, NUtils::NListParam& list);
    void GetListOfToolLocations(NUtils::NListParam& list);
    void GetListOfTool(NUtils::NListParam& list, const std::string& material, const std::string& phase,
                       bool nonBevel, bool byGeometry, bool offerSpare);
    void GetListOfToolInstalled(NUtils::NListParam& list, const std::string& material, const std::string& phase);
    void GetFrameSpecificListOfToolInstalled(NUtils::NListParam& list, const std::string& material,
                                             const std::string& phase, bool cylinderOnly);

    std::string GetMainSpindleUID() const { return mMainUid.GetValue(); }
    std::string GetAuxSpindleUID() const { return mAuxUid.GetValue(); }
    // An index out of range throws std::out_of_range here, unlike in GetToolAssembly().
    NToolStoreLocation* GetLocation(unsigned index) const { return mLocations.at(index).get(); }

private:
    void Install(NToolAssembly* assembly, unsigned location);
    void Follow(NToolAssembly* assembly);

    // Declared ahead of mList, whose constructor takes a log source pointer: members are built in
    // this order and destroyed in reverse, so the log source is there for the list's whole life.
    NLogSource mLogSource{"ToolStore"};
    NToolStoreListOfAssembly mList;
    NUtils::NStringParam mMainUid;
    NUtils::NStringParam mAuxUid;
    // Held by pointer so that a location keeps its address when the vector grows.
    std::vector<std::unique_ptr<NToolStoreLocation>> mLocations;
    bool mLoaded = false;
    bool mRegistered = false;
};
