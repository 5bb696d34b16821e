/*
 * Gives the program one object per assembly that owns its tools and measures and ties its settings
 * to a setup file. After the constructor taking a file name, Load has to be called to bring in the
 * tools and measures; the one taking a source assembly is filled, saved and registered when it
 * returns. Setting mInstalled or mActiveCutter from outside does more than store a value, as the
 * assembly observes both and updates its tools' locations.
 */
#pragma once
// A tool assembly: the stack of tools mounted on a spindle, with its identity,
// measures and installation state, kept in one version-2 setup file.

#include "nutils/setup/NDynamicSetupFile.h"
#include "nutils/param/NObserver.h"
#include "nutils/param/NParamGroup.h"
#include "nutils/param/NUIBoolParam.h"
#include "nutils/param/NUIDoubleParam.h"
#include "nutils/param/NUIListParam.h"
#include "nutils/param/NUIStringParam.h"
#include "tooling/NTool.h"
#include "tooling/NToolAssemblyMeasure.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class NMaterialLibrary;
class NProcessDataLibrary;
class NToolStoreLocation;

class NToolAssembly : public NUtils::NObserver {
public:
    // As the active cutter this switches the filter off, so SetLocation treats all tools alike.
    static constexpr int NO_CUTTER = -1;

    NToolAssembly(const std::string& fileName, NProcessDataLibrary* processLibrary, NMaterialLibrary* materialLibrary,
                  const std::string& defaultsFolder);
    NToolAssembly(NProcessDataLibrary* processLibrary, NMaterialLibrary* materialLibrary);
    // A new physical assembly of the source's type, saved under folder.
    NToolAssembly(const NToolAssembly& source, NProcessDataLibrary* processLibrary, NMaterialLibrary* materialLibrary,
                  const std::string& folder, const std::string& defaultsFolder);
    ~NToolAssembly() override;
    NToolAssembly(const NToolAssembly&) = delete;
    NToolAssembly& operator=(const NToolAssembly&) = delete;

    void Load();
    void Save();
    // Renames the file object only; the defaults file name stays what it was.
    void SetFileName(const std::string& fileName) { mFile->SetFileName(fileName); }
    std::string GetFileName() const { return mFile->getFileName(); }
    std::string GetDefaultsFileName() const { return mDefaultsFile; }

    // Takes ownership of the pointer; null is ignored. The overload below instead clones a
    // prototype and throws NWException for an unknown geometry.
    void AddTool(NTool* tool);
    void AddTool(const std::string& geometry, const std::string& name);
    // A bad index throws std::out_of_range, while an unknown name in the overload below throws
    // NWException.
    NTool* GetTool(unsigned index) const { return mTools.at(index).get(); }
    NTool* GetTool(const std::string& name) const;
    unsigned GetNumberOfTool() const { return static_cast<unsigned>(mTools.size()); }
    bool Exist(const NTool* tool) const;
    void GetListOfTool(NUtils::NListParam& list, const std::string& material, const std::string& phase);
    void GetFrameSpecificListOfTool(NUtils::NListParam& list, const std::string& material, const std::string& phase,
                                    bool cylinderOnly);
    void GetListOfTool(NUtils::NListParam& list);

    std::string GetName() const { return mName.GetValue(); }
    std::string GetImage() const { return mImage.GetValue(); }
    std::string GetEditingImage() const { return mEditingImage.GetValue(); }
    std::string GetAssemblyID() const { return mId.GetValue(); }
    std::string GetAssemblyUID() const { return mUid.GetValue(); }
    std::string GetDescription() const { return mDescription.GetValue(); }
    double GetLength() const { return mLength.GetValue(); }
    // Only the UID counts: two assemblies with the same ID but different UIDs are not equal.
    bool EqualTo(const std::string& uid) const { return mUid.GetValue() == uid; }
    // The creation time, 17 digits; never the same twice within one process.
    static std::string GetNewUID();
    bool IsInstalled() const { return mInstalled.GetValue(); }
    NToolStoreLocation* GetLocation() const { return mLocation; }
    void SetLocation(NToolStoreLocation* location);
    NToolStoreLocation* GetInstallLocation() const { return mInstallLocation; }
    // Has to be set before mInstalled is switched on, because UpdateObserver takes the location
    // from here. If it is null and no cutter is active, SetLocation(nullptr) follows and switches
    // the flag off again.
    void SetInstallLocation(NToolStoreLocation* location) { mInstallLocation = location; }
    bool CanDoFourAxes() const { return mFourAxes.GetValue(); }
    NUtils::NParamGroup& GetToolAssemblyData() { return mAssemblyGroup; }
    NUtils::NParamGroup& GetToolEditingData() { return mEditingGroup; }

    void AddMeasure(NToolAssemblyMeasure* measure);
    unsigned GetNumberOfMeasure() const { return static_cast<unsigned>(mMeasures.size()); }
    // The reference points into a heap object owned by the assembly, so it survives the adding of
    // further measures but not the assembly itself.
    NUtils::NUIDoubleParam& GetMeasure(unsigned index) const { return mMeasures.at(index)->mValue; }
    NToolAssemblyMeasure* GetMeasureObject(unsigned index) const { return mMeasures.at(index).get(); }
    void ConnectMeasure();
    void ConnectMeasureLink(NToolAssemblyMeasureLink& link);

    void UpdateObserver(NUtils::NObservable* source, void* data) override;
    void DebugPrint() const;

    // Parameters the tool store and the pages read and set.
    NUtils::NUIStringParam mId;
    NUtils::NUIStringParam mUid;
    NUtils::NUIStringParam mName;
    NUtils::NUIStringParam mDescription;
    NUtils::NUIStringParam mImage;
    NUtils::NUIDoubleParam mLength;
    NUtils::NUIStringParam mLocationName;
    NUtils::NUIBoolParam mInstalled;
    NUtils::NUIBoolParam mFourAxes;
    NUtils::NUIListParam mActiveCutter;

private:
    void Build(const std::string& fileName, const std::string& defaultsFolder);
    void CreateToolFactory();
    void AddToolGeometryToFactory(NTool* tool);
    void DeleteToolFactory() { mToolFactory.clear(); }
    void AdoptTool(std::unique_ptr<NTool> tool);
    bool IsActiveCutter(int uid, int cutter) const;
    void SaveIfChangedAndRegister();

    // Created once in Build and registered by its bare address, so it must not be replaced while
    // mRegistered is true.
    std::unique_ptr<NDynamicSetupFile> mFile;
    // Load looks this group and mEditingGroup up in the file by name, so the strings here and
    // there have to agree.
    NUtils::NParamGroup mAssemblyGroup{"toolAssembly"};
    std::string mDefaultsFolder;
    std::string mDefaultsFile;
    NUtils::NParamGroup mEditingGroup{"toolEditing"};
    NUtils::NStringParam mEditingImage;
    // One prototype per geometry, cloned to make tools and never itself part of mTools.
    std::map<std::string, std::unique_ptr<NTool>> mToolFactory;
    NProcessDataLibrary* mProcessLibrary;
    NMaterialLibrary* mMaterialLibrary;
    NToolStoreLocation* mLocation = nullptr;
    NToolStoreLocation* mInstallLocation = nullptr;
    bool mRegistered = false;
    // Declared last: destroyed first, measures before the tools they link to.
    std::vector<std::unique_ptr<NTool>> mTools;
    std::vector<std::unique_ptr<NToolAssemblyMeasure>> mMeasures;
};
