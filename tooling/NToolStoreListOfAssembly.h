/*
 * Declares the owning list behind the tool store, with access by index, UID, assembly id or
 * location. Callers receive plain pointers, which stay good while the list grows and end when
 * DeleteAssembly() or DeleteAll() removes the assembly.
 */
#pragma once
// The tool assemblies of one folder, one per qualifying XML file.

#include "nutils/thread/NLog.h"
#include "tooling/NToolAssembly.h"

#include <memory>
#include <string>
#include <vector>

// Locations are only compared by address, so this declaration is enough and avoids a circular
// include with NToolStore.h.
class NToolStoreLocation;

class NToolStoreListOfAssembly {
public:
    NToolStoreListOfAssembly(NLogSource* logSource, const std::string& folder, NProcessDataLibrary* processLibrary,
                             NMaterialLibrary* materialLibrary, const std::string& catalogueFolder);
    virtual ~NToolStoreListOfAssembly() = default;
    NToolStoreListOfAssembly(const NToolStoreListOfAssembly&) = delete;
    NToolStoreListOfAssembly& operator=(const NToolStoreListOfAssembly&) = delete;

    void Load();
    void ImportFileIfMatch(const std::string& path);
    void ImportFile(const std::string& path);
    void Save();
    unsigned Size() const { return static_cast<unsigned>(mAssemblies.size()); }
    // No range check: the index must be below Size().
    NToolAssembly* Get(unsigned index) const { return mAssemblies[index].get(); }
    NToolAssembly* GetAtIndex(unsigned index) const { return Get(index); }
    NToolAssembly* Get(const std::string& uid) const;
    std::vector<NToolAssembly*> GetAssemblyID(const std::string& id) const;
    void Add(const NToolAssembly& assembly);
    // Needs a list that is not empty.
    NToolAssembly* GetLastAssembly() const { return mAssemblies.back().get(); }
    NToolAssembly* GetToolAtLocation(const NToolStoreLocation* location) const;
    void DeleteAssembly(NToolAssembly* assembly);
    // Drops the assemblies from memory only; their files stay, unlike with DeleteAssembly().
    void DeleteAll() { mAssemblies.clear(); }

    // Whether a path names an assembly file: not a copy, ending in its first
    // ".xml", not a counters file. reason gets why not.
    static bool Qualifies(const std::string& path, std::string* reason = nullptr);

private:
    std::string mFolder;
    std::string mCatalogueFolder;
    std::vector<std::unique_ptr<NToolAssembly>> mAssemblies;
    // This pointer and the two library pointers below are not owned, so what they point to must
    // outlive the list.
    NLogSource* mLogSource;
    NProcessDataLibrary* mProcessLibrary;
    NMaterialLibrary* mMaterialLibrary;
};
