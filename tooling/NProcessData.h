/*
 * Holds the stores by value and fixes the folders they work on; the order of the members is part
 * of the design, because some are built from others.
 */
#pragma once
// The owner of the tooling and process data: material library, process-data
// library, tool store, tool catalogue and chuck store, loaded once at start-up
// from the working folder's setup/ and defaults/ folders.

#include "tooling/NChuckStore.h"
#include "tooling/NMaterialLibrary.h"
#include "tooling/NProcessDataLibrary.h"
#include "tooling/NToolCatalog.h"
#include "tooling/NToolStore.h"

#include <string>

class NProcessData {
public:
    NProcessData();
    virtual ~NProcessData() = default;
    NProcessData(const NProcessData&) = delete;
    NProcessData& operator=(const NProcessData&) = delete;

    void Load();
    void Save();
    NMaterialLibrary* GetMaterialLibrary(bool unchecked = false);
    NProcessDataLibrary* GetProcessDataLibrary(bool unchecked = false);
    NToolStore* GetToolStore(bool unchecked = false);
    NChuckStore* GetChuckStore(bool unchecked = false);
    NToolCatalog* GetToolCatalog(bool unchecked = false);
    bool HasBeenLoaded() const { return mLoaded; }
    void CheckHasBeenLoaded() const;
    // True once SyncProcessFiles has found a default file missing from setup.
    bool AreProcessDataAdded() const { return mProcessFilesAdded; }

    void SyncProcessFiles();
    void InitToolStoreFolder();
    bool HasToolFile(const std::string& identifier) const;
    void LoadNonDefaultMaterialDefaults();
    void LoadNonDefaultProcessMaterialDefaults();

private:
    // Members are built in declaration order, and the stores below read these strings in their
    // initialisers, so the strings must stay above them.
    const std::string mToolStoreFolder{"./setup/toolstore/"};
    const std::string mToolCatalogFolder{"./defaults/toolCatalog/"};
    const std::string mProcessFolder{"./setup/process/"};
    const std::string mProcessDefaultsFolder{"./defaults/process/"};
    const std::string mChuckStoreFolder{"./setup/ChuckStore/"};
    NMaterialLibrary mMaterialLibrary{"./setup/materials.xml", "./defaults/materials.xml"};
    NProcessDataLibrary mProcessDataLibrary{mProcessFolder, mProcessDefaultsFolder};
    // Receives the addresses of the two libraries. Declared after them, it is destroyed before
    // them, so the addresses stay good for its whole life.
    NToolStore mToolStore{mToolStoreFolder, &mProcessDataLibrary, &mMaterialLibrary, mToolCatalogFolder};
    NToolCatalog mToolCatalog{mToolCatalogFolder};
    NChuckStore mChuckStore{mChuckStoreFolder};
    // Set by Load after the stores are read, but before the derived materials get their defaults.
    bool mLoaded = false;
    bool mProcessFilesAdded = false;
};
