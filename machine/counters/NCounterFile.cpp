/*
 * Ties the owner's live parameter groups to the entries of a setup file. Load lists the stored
 * names with their indexes, Attach links each group to such an index or a fresh one, and Save
 * writes the result. StoredRoot connects the two trees and comes first in each of these steps.
 */
#include "machine/counters/NCounterFile.h"

#include <set>

NCounterFile::NCounterFile(const std::string& fileName, const std::string& factoryFileName,
                           const std::string& rootName, const std::string& entryName, const std::string& nameKey)
    : mEntryName(entryName),
      mNameKey(nameKey),
      mRoot(rootName),
      mFile(std::make_unique<NDynamicSetupFile>(fileName, factoryFileName))
{
}

NCounterFile::~NCounterFile()
{
    if (mRegistered)
        NDynamicSetupSystem::Remove(mFile.get());
    // The stored values observe the entries' parameters: they go first.
    mFile->DeleteAllGroup();
    mFile.reset();
}

NDynamicSetupGroup* NCounterFile::StoredRoot()
{
    NDynamicSetupGroup* root = mFile->GetGroup(mRoot.GetName(), 0, true);
    // The merge is made only while the stored root is unlinked, so repeated calls are harmless.
    if (!root->IsLinked())
        mFile->Merge(mRoot);
    return root;
}

std::vector<NCounterFile::Entry> NCounterFile::Load()
{
    mFile->Load();
    NDynamicSetupGroup* root = StoredRoot();
    std::vector<Entry> entries;
    std::set<std::string> seen;
    for (unsigned position = 0;; ++position) {
        NDynamicSetupGroup* stored = root->GetGroup(position);
        if (!stored)
            break;
        if (stored->GetName() != mEntryName)
            continue;
        const std::string name = stored->GetData(mNameKey)->GetData();
        // A repeated name is left out of the list but keeps its index in the file.
        if (seen.insert(name).second)
            entries.push_back({name, stored->GetIndex()});
    }
    return entries;
}

unsigned NCounterFile::NextFreeIndex()
{
    NDynamicSetupGroup* root = StoredRoot();
    unsigned next = 0;
    for (unsigned position = 0;; ++position) {
        NDynamicSetupGroup* stored = root->GetGroup(position);
        if (!stored)
            break;
        if (stored->GetName() == mEntryName && stored->GetIndex() >= next)
            next = stored->GetIndex() + 1;
    }
    // Live groups count too. With 0, 1 and 4 in use the result is 5, as gaps are not filled.
    for (unsigned i = 0; i < mRoot.GetNumberOfGroup(); ++i)
        if (mRoot.GetGroup(i).GetIndex() >= next)
            next = mRoot.GetGroup(i).GetIndex() + 1;
    return next;
}

void NCounterFile::Attach(NUtils::NParamGroup& group, std::optional<unsigned> storedIndex)
{
    // The index must be found before Add, or the new group would be counted among those in use.
    const unsigned index = storedIndex ? *storedIndex : NextFreeIndex();
    // Adding numbers the group among its siblings; the stored place wins.
    mRoot.Add(group);
    group.SetIndex(index);
    StoredRoot()->UpdateParamGroupStructure(false);
}

bool NCounterFile::Save(bool changedOnly)
{
    // Makes sure the root group exists and is linked even if nothing was loaded or attached.
    StoredRoot();
    return mFile->Save(changedOnly);
}

void NCounterFile::RegisterAutoSave()
{
    if (mRegistered)
        return;
    // The autosave gets a plain pointer, which the destructor withdraws while mRegistered is set.
    NDynamicSetupSystem::Add(mFile.get());
    mRegistered = true;
}
