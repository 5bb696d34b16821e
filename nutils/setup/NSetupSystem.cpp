/*
 * Maps setup addresses to files and their group trees, and moves values between memory and disk
 * through NXmlSetupParser. Registering a parameter creates its file and groups on demand; loading
 * and saving then work on what is registered. Whole groups take a separate path: they sit in
 * mWholeGroups under their file name and are read and written directly. One static instance serves
 * the static methods and the autosave thread, which share its lists under mLock; methods whose
 * names end in Locked expect the caller to hold it. ShutDown saves first and then takes the trees
 * apart.
 */
#include "nutils/setup/NSetupSystem.h"

#include "nutils/setup/NSetupDamage.h"

#include "nutils/setup/NDynamicSetupFile.h"

#include "nutils/file/NFileReader.h"
#include "nutils/file/NSafeFile.h"

#include <algorithm>

NSetupSystem NSetupSystem::mSetupSys;

NSetupSystem::NSetupSystem() : NThread(this, NThread::NORMAL, "NSetupSystem") {}

NSetupSystem::~NSetupSystem()
{
    mStopRequested = true;
    // A thread that was never started is resumed here, so that it can see the stop request and
    // end; the exchange keeps Resume to a single call, shared with EnableAutoSave.
    if (!mResumed.exchange(true))
        Resume();
    // Members are destroyed before the NThread base, so the thread must have left Execute before
    // this destructor returns.
    WaitForEnd();
}

NSetupSystem* NSetupSystem::GetSetup()
{
    return &mSetupSys;
}

// File names are appended to the path as they are, so it must end in its separator: "setup/" and
// "probe.xml" give "setup/probe.xml", while "setup" would give "setupprobe.xml".
void NSetupSystem::SetPath(const std::string& path)
{
    NUtils::NSemaphoreGuard guard(mSetupSys.mLock);
    mSetupSys.mPath = path;
}

std::string NSetupSystem::GetPath()
{
    NUtils::NSemaphoreGuard guard(mSetupSys.mLock);
    return mSetupSys.mPath;
}

std::string NSetupSystem::KeyOf(const std::string& name)
{
    // Without a colon, find returns npos and the whole name is the key; "probe.xml:/" gives
    // "probe.xml".
    return name.substr(0, name.find(':'));
}

NSetupFile* NSetupSystem::FindFileLocked(const std::string& name) const
{
    for (const auto& file : mFiles)
        if (file->getFileName() == name)
            return file.get();
    return nullptr;
}

NSetupFile* NSetupSystem::GetFileLocked(const std::string& name)
{
    if (NSetupFile* file = FindFileLocked(name))
        return file;
    // The registry owns the file. Growing the vector moves the unique_ptr, not the file, so
    // pointers handed out stay valid until ShutDown empties the list.
    mFiles.push_back(std::make_unique<NSetupFile>(name));
    return mFiles.back().get();
}

NSetupFile* NSetupSystem::FindFile(const std::string& name)
{
    NUtils::NSemaphoreGuard guard(mLock);
    return FindFileLocked(name);
}

NSetupFile* NSetupSystem::CreateFile(const std::string& name)
{
    NUtils::NSemaphoreGuard guard(mLock);
    mFiles.push_back(std::make_unique<NSetupFile>(name));
    return mFiles.back().get();
}

NSetupFile* NSetupSystem::GetFile(const std::string& name)
{
    NUtils::NSemaphoreGuard guard(mLock);
    return GetFileLocked(name);
}

// Starts at the file, which is itself the top group, so "probe.xml:/" with its 0 folders returns
// the file. New groups are owned by the file, whatever their depth.
NSetupGroup* NSetupSystem::GetGroupLocked(NSetupFile* file, const NSetupAddress& address)
{
    NSetupGroup* group = file;
    const unsigned folders = address.GetNumberOfFolder();
    for (unsigned i = 0; i < folders; ++i) {
        const std::string name = address.GetFolder(i);
        NSetupGroup* sub = group->GetGroup(name);
        group = sub ? sub : file->NewGroup(group, name);
    }
    return group;
}

NSetupGroup* NSetupSystem::GetGroup(NSetupFile* file, const std::string& address)
{
    if (!file)
        return nullptr;
    NUtils::NSemaphoreGuard guard(mLock);
    return GetGroupLocked(file, NSetupAddress(address));
}

void NSetupSystem::AddLocked(const std::string& address, NUtils::NParam* param)
{
    if (!param)
        return;
    const NSetupAddress where(address);
    GetGroupLocked(GetFileLocked(where.GetFileName()), where)->AddParam(param);
}

void NSetupSystem::Add(const std::string& address, NUtils::NParam* param)
{
    NUtils::NSemaphoreGuard guard(mSetupSys.mLock);
    mSetupSys.AddLocked(address, param);
}

void NSetupSystem::Add(const std::string& address, NUtils::NParamGroup* group)
{
    if (!group)
        return;
    NUtils::NSemaphoreGuard guard(mSetupSys.mLock);
    // The name is joined to the address without a separator: "machine.xml:/" and a group
    // "hardware" give "machine.xml:/hardware". The qualified GetParam call takes NParamGroup's own
    // version, even when a derived class declares another.
    for (unsigned i = 0; i < group->GetNumberOfParam(); ++i)
        mSetupSys.AddLocked(address + group->GetName(), group->NUtils::NParamGroup::GetParam(i));
}

void NSetupSystem::AddParamGroupLocked(const std::string& address, NUtils::NParamGroup* group, bool whole)
{
    if (!group)
        return;
    if (whole) {
        // Registering a second group under the same key replaces the first. The pointer is not
        // owned, so the group has to be removed from the map before it is destroyed.
        mWholeGroups[KeyOf(address)] = group;
        return;
    }
    std::string text = address;
    // A bare file name becomes the address of the file's top: "machine.xml" turns into
    // "machine.xml:/". In the recursion the text already holds a colon and stays as it is, so a
    // sub-group "axis" of "hardware" lands at "machine.xml:/axis", beside its parent and not
    // inside it.
    if (text.find(':') == std::string::npos && text.find('/') == std::string::npos)
        text += ":/";
    for (unsigned i = 0; i < group->GetNumberOfParam(); ++i)
        AddLocked(text + group->GetName(), group->NUtils::NParamGroup::GetParam(i));
    // Every sub-group gets the address text its parent received.
    for (unsigned i = 0; i < group->GetNumberOfGroup(); ++i)
        AddParamGroupLocked(text, &group->NUtils::NParamGroup::GetGroup(i), false);
}

void NSetupSystem::AddParamGroup(const std::string& address, NUtils::NParamGroup* group, bool whole)
{
    NUtils::NSemaphoreGuard guard(mSetupSys.mLock);
    mSetupSys.AddParamGroupLocked(address, group, whole);
}

// Prunes empty groups along the address, from the deepest upwards. Each pass removes at most one
// group, and a parent becomes empty only once its child is gone, hence one pass per folder: for
// "/hardware/axis/" the first pass can remove "axis" and the second "hardware". A group that still
// holds something stays.
void NSetupSystem::RemoveGroupLocked(NSetupFile* file, const NSetupAddress& address)
{
    const unsigned folders = address.GetNumberOfFolder();
    for (unsigned pass = 0; pass < folders; ++pass) {
        NSetupGroup* parent = file;
        for (unsigned i = 0; i < folders; ++i) {
            NSetupGroup* group = parent->GetGroup(address.GetFolder(i));
            if (!group)
                break;
            if (group->GetNbrOfParam() == 0 && group->GetNbrOfGroup() == 0) {
                // Unlinked before it is destroyed, because the name used for the search belongs to
                // the group.
                parent->RemoveGroup(group->GetName());
                file->DestroyGroup(group);
                break;
            }
            parent = group;
        }
    }
}

void NSetupSystem::RemoveGroup(NSetupFile* file, const std::string& address)
{
    if (!file)
        return;
    NUtils::NSemaphoreGuard guard(mSetupSys.mLock);
    mSetupSys.RemoveGroupLocked(file, NSetupAddress(address));
}

void NSetupSystem::Remove(const std::string& address, NUtils::NParam* param)
{
    NUtils::NSemaphoreGuard guard(mSetupSys.mLock);
    const NSetupAddress where(address);
    NSetupFile* file = mSetupSys.GetFileLocked(where.GetFileName());
    NSetupGroup* group = mSetupSys.GetGroupLocked(file, where);
    group->RemoveParam(param);
    // The file itself is never pruned. Groups that the lookup above had to create for this address
    // are empty and go away again here.
    if (group != file && group->GetNbrOfParam() == 0 && group->GetNbrOfGroup() == 0)
        mSetupSys.RemoveGroupLocked(file, where);
}

void NSetupSystem::RemoveParamGroup(const std::string& name)
{
    NUtils::NSemaphoreGuard guard(mSetupSys.mLock);
    mSetupSys.mWholeGroups.erase(name);
}

void NSetupSystem::SetAsideIfDamaged(NSetupReadResult result, const std::string& path)
{
    if (result != NSetupReadResult::DAMAGED)
        return;
    // An empty result means that the damaged file is still in its place; both outcomes are
    // recorded and logged.
    const std::string aside = NUtils::NSafeFile::SetAside(path);
    NSetupDamage::Record(path, aside, "");
    if (aside.empty())
        NLog::Log(&mLogSource, NLog::LOG_SYS, NLog::LEVEL_ERR, "Damaged setup file %s cannot be set aside.",
                  path.c_str());
    else
        NLog::Log(&mLogSource, NLog::LOG_SYS, NLog::LEVEL_ERR, "Damaged setup file %s set aside as %s.", path.c_str(),
                  aside.c_str());
}

NSetupReadResult NSetupSystem::Load(const std::string& address)
{
    NUtils::NSemaphoreGuard guard(mSetupSys.mLock);
    const NSetupAddress where(address);
    NSetupFile* file = mSetupSys.FindFileLocked(where.GetFileName());
    // MISSING also stands for a file that nobody has registered; the disk is not looked at in that
    // case.
    if (!file)
        return NSetupReadResult::MISSING;
    const std::string path = mSetupSys.mPath + file->getFileName();
    const NSetupReadResult result = NXmlSetupParser().Read(path, *file, where);
    mSetupSys.SetAsideIfDamaged(result, path);
    return result;
}

void NSetupSystem::LoadParamGroup(const std::string& name)
{
    const std::string key = KeyOf(name);
    NUtils::NSemaphoreGuard guard(mSetupSys.mLock);
    auto it = mSetupSys.mWholeGroups.find(key);
    if (it == mSetupSys.mWholeGroups.end())
        return;
    const std::string path = mSetupSys.mPath + key;
    mSetupSys.SetAsideIfDamaged(NXmlSetupParser().Read(path, *it->second), path);
}

void NSetupSystem::SaveLocked(bool changedOnly, const std::string& address)
{
    const std::string only = address.empty() ? std::string() : NSetupAddress(address).GetFileName();
    for (const auto& file : mFiles) {
        if (!changedOnly && !address.empty() && file->getFileName() != only)
            continue;
        // A failed write keeps the changed flags, so the next pass tries again.
        if (!changedOnly || file->HasChanged())
            NXmlSetupParser().Write(mPath + file->getFileName(), *file);
    }
}

void NSetupSystem::Save(bool changedOnly, const std::string& address)
{
    NUtils::NSemaphoreGuard guard(mSetupSys.mLock);
    mSetupSys.SaveLocked(changedOnly, address);
}

bool NSetupSystem::SaveFile(const std::string& address)
{
    NUtils::NSemaphoreGuard guard(mSetupSys.mLock);
    NSetupFile* file = mSetupSys.FindFileLocked(NSetupAddress(address).GetFileName());
    return file != nullptr && NXmlSetupParser().Write(mSetupSys.mPath + file->getFileName(), *file);
}

namespace {

// Compares addresses, not names, so another parameter of the same name does not match.
bool SetupGroupHolds(const NSetupGroup& group, const NUtils::NParam* param)
{
    for (unsigned i = 0; i < group.GetNbrOfParam(); ++i)
        if (group.GetParam(i) == param)
            return true;
    for (unsigned i = 0; i < group.GetNbrOfGroup(); ++i)
        if (const NSetupGroup* sub = group.GetGroup(i); sub != nullptr && SetupGroupHolds(*sub, param))
            return true;
    return false;
}

} // namespace

std::optional<bool> NSetupSystem::SaveFileOf(const NUtils::NParam* param, std::string* why)
{
    if (param == nullptr)
        return std::nullopt;
    NUtils::NSemaphoreGuard guard(mSetupSys.mLock);
    // Files are searched before whole groups and the first holder ends the search, so a parameter
    // registered in several places is written to one file only.
    for (const auto& file : mSetupSys.mFiles) {
        if (!SetupGroupHolds(*file, param))
            continue;
        NXmlSetupParser parser;
        const bool saved = parser.WriteAlone(mSetupSys.mPath + file->getFileName(), *file);
        if (!saved && why)
            *why = parser.GetError();
        return saved;
    }
    for (const auto& [key, group] : mSetupSys.mWholeGroups) {
        if (group == nullptr || !SetupGroupHolds(*group, param))
            continue;
        NXmlSetupParser parser;
        const bool saved = parser.Write(mSetupSys.mPath + key, *group);
        if (!saved && why)
            *why = parser.GetError();
        return saved;
    }
    return std::nullopt;
}

void NSetupSystem::SaveParamGroupsNow()
{
    // The keys are copied so that the lock can be released between two files, which lets other
    // callers in during a long save. A group may be unregistered in such a gap, so each key is
    // looked up again.
    std::vector<std::string> keys;
    {
        NUtils::NSemaphoreGuard guard(mLock);
        for (const auto& entry : mWholeGroups)
            keys.push_back(entry.first);
    }
    for (const std::string& key : keys) {
        NUtils::NSemaphoreGuard guard(mLock);
        auto it = mWholeGroups.find(key);
        if (it == mWholeGroups.end())
            continue;
        NUtils::NParamGroup* group = it->second;
        const std::string path = mPath + key;
        // An unchanged group is still written when its file does not exist, for example after a
        // damaged one was set aside.
        if (!group->IsChanged() && NFileReader::FileExists(path.c_str()))
            continue;
        // Cleared first: a change made while writing raises it again.
        group->SetChanged(false);
        if (!NXmlSetupParser().Write(path, *group))
            group->SetChanged(true);
    }
}

void NSetupSystem::SaveParamGroups()
{
    mSetupSys.SaveParamGroupsNow();
}

void NSetupSystem::SaveEverything()
{
    // A std::exception is logged and ends here, so that a caller about to close the application
    // can carry on.
    try {
        Save(true);
        SaveParamGroups();
        NDynamicSetupSystem::GetSetup()->Save(true);
    } catch (const std::exception& e) {
        NLog::Log(&mSetupSys.mLogSource, NLog::LOG_SYS, NLog::LEVEL_ERR, "Saving the setup files failed: %s",
                  e.what());
    }
}

void NSetupSystem::EnableAutoSave(unsigned seconds)
{
    // The period is stored before the thread starts, so that its first round already uses it.
    // Later calls only change the period; 0 suspends the autosave.
    mSetupSys.mAutoSavePeriod = seconds;
    if (!mSetupSys.mResumed.exchange(true))
        mSetupSys.Resume();
}

bool NSetupSystem::IsStopped()
{
    return mSetupSys.mStopped.load();
}

// Empties the group from the bottom up, then unlinks and destroys it. Parameters are only taken
// out of the list, as they belong to their owners.
void NSetupSystem::CleanUp(NSetupFile* file, NSetupGroup* parent, NSetupGroup* group)
{
    while (group->GetNbrOfParam() > 0)
        group->RemoveParam(group->GetParam(0u));
    while (group->GetNbrOfGroup() > 0)
        CleanUp(file, group, group->GetGroup(0u));
    // The group is the first of its name in its parent (CleanUp takes them first to last).
    parent->RemoveGroup(group->GetName());
    file->DestroyGroup(group);
}

void NSetupSystem::CleanUpGroup(NSetupFile* file, NSetupGroup* group, const std::string& address)
{
    if (!file || !group)
        return;
    NUtils::NSemaphoreGuard guard(mLock);
    const NSetupAddress where(address);
    NSetupGroup* parent = file;
    const unsigned folders = where.GetNumberOfFolder();
    // Stops one folder short, at the parent: for "machine.xml:/hardware/axis/" it ends at
    // "hardware". Writing i + 1 < folders keeps an address without folders from wrapping around
    // below zero.
    for (unsigned i = 0; i + 1 < folders && parent; ++i)
        parent = parent->GetGroup(where.GetFolder(i));
    // CleanUp unlinks by name, so the group must be the first of its name here; otherwise a
    // namesake would be taken out in its place.
    if (parent && parent->GetGroup(group->GetName()) == group)
        CleanUp(file, parent, group);
}

void NSetupSystem::ShutDown()
{
    mSetupSys.mStopRequested = true;
    // The thread checks the stop request between sleeps of 10, so this pause gives it several
    // chances to notice.
    NThread::Sleep(100);
    Save(true);
    SaveParamGroups();
    std::vector<std::unique_ptr<NSetupFile>> files;
    {
        NUtils::NSemaphoreGuard guard(mSetupSys.mLock);
        // Saving has to come before this, since Save walks mFiles. The guard ends with the block
        // because CleanUpGroup takes the lock itself.
        files.swap(mSetupSys.mFiles);
    }
    for (auto& file : files)
        while (file->GetNbrOfGroup() > 0) {
            NSetupGroup* first = file->GetGroup(0u);
            mSetupSys.CleanUpGroup(file.get(), first, file->getFileName() + ":/" + first->GetName() + "/");
            // A name with a slash in it, such as "a/b", reads as two folders in the address, so
            // the lookup can miss the group and leave it in the list.
            if (file->GetNbrOfGroup() > 0 && file->GetGroup(0u) == first)
                file->RemoveGroup(first->GetName()); // never loop on a group that could not be cleaned
        }
    files.clear();
}

void NSetupSystem::Execute()
{
    while (!mStopRequested) {
        const unsigned period = mAutoSavePeriod;
        if (period == 0) {
            // Idles in short steps to react quickly to a stop. A period set meanwhile is picked up
            // when this wait is over.
            for (int waited = 0; waited < 10000 && !mStopRequested; waited += 10)
                NThread::Sleep(10);
            continue;
        }
        // A period of 5 gives 5000, that is 500 sleeps of 10. Setting the period to 0 ends the
        // wait early; one more save follows, then the thread idles.
        for (unsigned long waited = 0; waited < period * 1000UL && !mStopRequested && mAutoSavePeriod != 0;
             waited += 10)
            NThread::Sleep(10);
        if (mStopRequested)
            break;
        Save(true);
        SaveParamGroupsNow();
    }
    // Set after the last save of this thread, so once IsStopped returns true no autosave is
    // running.
    mStopped = true;
}
