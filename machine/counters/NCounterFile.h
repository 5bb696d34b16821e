#pragma once
// A version-2 setup file that holds a list of counter entries: a root group
// with one group per entry, all entries named alike and told apart by a name
// value inside them ("name", or "Name" for the material counters).
//
//     <root><toolsLifeTime>
//         <counter><name>W1</name><lifeTime>100</lifeTime></counter>
//         <counter>...</counter>
//     </toolsLifeTime></root><crc>...</crc>
//
// On reading, an entry is found by its name value, not by its position, and
// only the first entry of a name counts. The owner creates its entries and
// attaches their parameter groups here: an entry that came from the file
// takes its stored values, a new one joins the file with its own values.
//
// Destruction withdraws the file from the autosave and lets go of the
// stored values before the owner's entries (and their parameters) go.

#include "nutils/param/NParamGroup.h"
#include "nutils/setup/NDynamicSetupFile.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class NCounterFile {
public:
    struct Entry {
        std::string mName;   // the entry's name value
        unsigned mIndex;     // its place among the stored entries
    };

    NCounterFile(const std::string& fileName, const std::string& factoryFileName, const std::string& rootName,
                 const std::string& entryName, const std::string& nameKey);
    ~NCounterFile();
    NCounterFile(const NCounterFile&) = delete;
    NCounterFile& operator=(const NCounterFile&) = delete;

    // Reads the factory file (if any) and the working file and lists the
    // stored entries in file order. An entry without its name value throws
    // the setup system's "NSetupGroup::GetData - name not found.".
    std::vector<Entry> Load();
    // Hangs an entry's group into the root group, as the stored entry at
    // storedIndex (from Load) or as a new entry.
    void Attach(NUtils::NParamGroup& group, std::optional<unsigned> storedIndex);
    // Writes the file (all of it, or only when a value changed); false when the write failed.
    bool Save(bool changedOnly);
    // Hands the file to the version-2 autosave (once).
    void RegisterAutoSave();

    std::string GetFileName() const { return mFile->getFileName(); }
    NUtils::NParamGroup& GetRootGroup() { return mRoot; }

private:
    NDynamicSetupGroup* StoredRoot();
    unsigned NextFreeIndex();

    std::string mEntryName;
    std::string mNameKey;
    NUtils::NParamGroup mRoot;
    std::unique_ptr<NDynamicSetupFile> mFile;
    bool mRegistered = false;
};
