/*
 * Loads and saves a setup tree as a checksummed XML file, and keeps a registry whose thread saves
 * changed files in the background. Load takes the defaults first, then a leftover temporary file
 * or else the values file; each goes through LoadFile, which checks the document before it changes
 * the tree. Save builds the document under the tree lock, writes it without that lock, and clears
 * changed flags only once the write has succeeded. Load and Save take mFileMutex before the tree
 * lock mLock.
 */
#include "nutils/setup/NDynamicSetupFile.h"

#include "nutils/setup/NSetupDamage.h"

#include "nutils/setup/NSetupValue.h"

#include "nutils/file/NFileWriter.h"
#include "nutils/file/NSafeFile.h"
#include "nutils/text/NWException.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>

namespace {

// The text of a "crc" element as a number; false when it holds no plain decimal number.
bool ReadChecksum(const char* text, unsigned long long& value)
{
    if (!text)
        return false;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    // strtoull would take a sign and wrap "-5" round to a huge number, so a digit must come first.
    // " 42 " gives 42; "42x" fails on the x left over.
    if (!std::isdigit(static_cast<unsigned char>(*text)))
        return false;
    char* end = nullptr;
    // strtoull reports overflow through errno but does not reset it on success, so an older error
    // would make a good number fail.
    errno = 0;
    value = std::strtoull(text, &end, 10);
    if (errno != 0)
        return false;
    while (std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    return *end == '\0';
}

// Whether a written file parses and carries the checksum of its "root" element.
bool ChecksumHolds(const std::string& path)
{
    // Save passes this function to NSafeFile::Replace as its check. It is stricter than LoadFile,
    // which accepts a document without a crc element.
    XMLNode top = XMLNode::openFileHelper(path.c_str(), "xml");
    XMLNode root = top.getChildNode("root");
    XMLNode crc = top.getChildNode("crc");
    unsigned long long value = 0;
    return !root.isEmpty() && ReadChecksum(crc.getText(0), value) && value == NDynamicSetupGroup::GetCRC(root);
}

} // namespace

void NDynamicSetupFile_Language::DefineText()
{
    // The placeholder must keep the name that LoadFile gives its NWStringVar.
    SetText("ERR_OPEN", "Unable to open setup file <%FILE_NAME%>.");
    SetText("ERR_DATA", "Malformed setup file <%FILE_NAME%>.");
    SetText("ERR_CRC", "Setup file <%FILE_NAME%> is corrupted.");
}

// ---------------------------------------------------------------- NDynamicSetupFile

NDynamicSetupFile::NDynamicSetupFile(const std::string& fileName, const std::string& defaultFileName)
    : NDynamicSetupGroup("root", 0),
      NWLanguage(NDynamicSetupFile_Language().GetClassID()),
      mFileName(CleanName(fileName)),
      mDefaultFileName(defaultFileName)
{
}

NDynamicSetupFile::~NDynamicSetupFile()
{
    // Waits for a load or save still running on another thread. The guard ends with this body,
    // before the mutex itself is destroyed.
    std::lock_guard<std::mutex> file(mFileMutex);
}

// Maps a temporary name back to its values file and drops whatever follows: "a.tmp.xml" becomes
// "a.xml".
std::string NDynamicSetupFile::CleanName(const std::string& fileName)
{
    const size_t at = fileName.find(".tmp.xml");
    if (at == std::string::npos)
        return fileName;
    return fileName.substr(0, at) + ".xml";
}

std::string NDynamicSetupFile::getFileName() const
{
    Guard guard(*mLock);
    return mFileName;
}

// Stores the name as given, without CleanName. The next load or save picks it up.
void NDynamicSetupFile::SetFileName(const std::string& fileName)
{
    Guard guard(*mLock);
    mFileName = fileName;
}

void NDynamicSetupFile::SetDefaultFile(const std::string& defaultFileName)
{
    Guard guard(*mLock);
    mDefaultFileName = defaultFileName;
}

bool NDynamicSetupFile::IsDefaultFileSet() const
{
    Guard guard(*mLock);
    return !mDefaultFileName.empty();
}

bool NDynamicSetupFile::IsLoaded() const
{
    if (IsDefaultFileSet())
        return AreDefaultsLoaded() && AreValuesLoaded();
    return AreValuesLoaded();
}

// Checks run before the import, so a file refused by them leaves the tree as it was. Takes no
// mFileMutex itself; Load holds it around the call.
void NDynamicSetupFile::LoadFile(const std::string& path, bool defaults)
{
    const NUtils::NWStringVar name("FILE_NAME", path);
    XMLNode top = XMLNode::openFileHelper(path.c_str(), "xml");
    if (top.isEmpty())
        throw NUtils::NWException(this, "ERR_OPEN", name);
    XMLNode root = top.getChildNode("root");
    if (root.isEmpty())
        throw NUtils::NWException(this, "ERR_DATA", name);
    // Nested deeper than any setup tree: damaged, whatever its checksum says.
    if (GetDepth(root, kMaxDepth) > kMaxDepth)
        throw NUtils::NWException(this, "ERR_DATA", name);
    XMLNode crc = top.getChildNode("crc");
    // A missing checksum is accepted, but one that is present must be readable and match.
    if (!crc.isEmpty()) {
        unsigned long long value = 0;
        if (!ReadChecksum(crc.getText(0), value) || value != GetCRC(root))
            throw NUtils::NWException(this, "ERR_CRC", name);
    }
    // Must live until the import ends: NDynamicSetupData::ImportFromXml asks
    // NSetupValue::CurrentFile for the source of a value.
    const NSetupValue::FileScope reading(path);
    ImportFromXml(root, defaults);
}

void NDynamicSetupFile::LoadDefaults()
{
    // The name is copied under the tree lock, which is then released so that parsing does not hold
    // it.
    const std::string path = [this] {
        Guard guard(*mLock);
        return mDefaultFileName;
    }();
    LoadFile(path, true);
    mDefaultsLoaded = true;
    NLog::Log(&mLogSource, NLog::LOG_SYS, NLog::LEVEL_DBG, "Default file loaded: %s", path.c_str());
}

void NDynamicSetupFile::TryToLoadDefaultXml()
{
    if (!IsDefaultFileSet())
        return;
    try {
        LoadDefaults();
    } catch (...) {
        mDefaultsLoaded = false;
        const std::string path = [this] {
            Guard guard(*mLock);
            return mDefaultFileName;
        }();
        NLog::Log(&mLogSource, NLog::LOG_SYS, NLog::LEVEL_ERR, "Failed to load default file: %s", path.c_str());
    }
}

// A missing ".tmp" ends in the catch just like a damaged one, without a log entry; Load then goes
// on to the values file.
bool NDynamicSetupFile::TryToLoadTmpFile()
{
    const std::string file = getFileName();
    const std::string tmp = file + ".tmp";
    try {
        LoadFile(tmp, false);
    } catch (...) {
        mValuesLoaded = false;
        return false;
    }
    mValuesLoaded = true;
    NLog::Log(&mLogSource, NLog::LOG_SYS, NLog::LEVEL_DBG, "Temporary file loaded: %s", tmp.c_str());
    // A whole ".tmp" is a save that ended before its rename: finish it.
    if (!NUtils::NSafeFile::Rename(tmp, file))
        std::remove(tmp.c_str());
    return true;
}

void NDynamicSetupFile::TryToLoadXmlFile()
{
    const std::string file = getFileName();
    try {
        LoadFile(file, false);
        mValuesLoaded = true;
        NLog::Log(&mLogSource, NLog::LOG_SYS, NLog::LEVEL_DBG, "Setup file loaded: %s.", file.c_str());
    } catch (...) {
        mValuesLoaded = false;
        NLog::Log(&mLogSource, NLog::LOG_SYS, NLog::LEVEL_ERR, "Unable to load setup file: %s.", file.c_str());
        // Keep a damaged file for inspection instead of letting the next save overwrite it.
        if (NUtils::NSafeFile::IsFile(file)) {
            const std::string aside = NUtils::NSafeFile::SetAside(file);
            // The default file is named in the record only if its values really were loaded.
            const std::string factory = [this] {
                Guard guard(*mLock);
                return mDefaultsLoaded ? mDefaultFileName : std::string();
            }();
            NSetupDamage::Record(file, aside, factory);
            if (!aside.empty())
                NLog::Log(&mLogSource, NLog::LOG_SYS, NLog::LEVEL_ERR, "Damaged setup file %s set aside as %s.",
                          file.c_str(), aside.c_str());
        }
    }
}

// The defaults must come first: importing them overwrites the current values too, so the other
// order would lose the stored ones. mFileMutex is not recursive, so the methods called here must
// not lock it.
void NDynamicSetupFile::Load()
{
    std::lock_guard<std::mutex> file(mFileMutex);
    TryToLoadDefaultXml();
    if (!TryToLoadTmpFile())
        TryToLoadXmlFile();
}

// The lock spans export and checksum. With a null exported the export clears the changed flags at
// once, so a caller that may still fail must pass a map.
std::string NDynamicSetupFile::BuildDocument(NDynamicSetupExported* exported)
{
    Guard guard(*mLock);
    XMLNode top = XMLNode::createXMLTopNode("xml", true);
    top.addAttribute("version", "1.0");
    XMLNode root = top.addChild("root");
    ExportToXml(root, exported);
    const std::string crc = std::to_string(GetCRC(root));
    top.addChild("crc").addText(crc.c_str());
    return top.createXMLString(true);
}

bool NDynamicSetupFile::Save(bool changedOnly)
{
    std::lock_guard<std::mutex> file(mFileMutex);
    NDynamicSetupExported exported;
    std::string document;
    std::string path;
    {
        Guard guard(*mLock);
        // Nothing to write counts as success.
        if (changedOnly && !HasChanged())
            return true;
        // Brings the stored tree in line with the linked groups, dropping entries they no longer
        // have, before it is written.
        UpdateParamGroupStructure(true);
        document = BuildDocument(&exported);
        path = mFileName;
    }
    std::string why;
    // Runs without the tree lock, so parameters can change while the disk is busy.
    if (!NUtils::NSafeFile::Replace(path, document, ChecksumHolds, &why)) {
        NLog::Log(&mLogSource, NLog::LOG_SYS, NLog::LEVEL_ERR, "Unable to save setup file: %s (%s).", path.c_str(),
                  why.c_str());
        return false;
    }
    // Clears a flag only if the value is still at the exported generation; one changed during the
    // write stays marked for the next pass.
    ClearExported(exported);
    NLog::Log(&mLogSource, NLog::LOG_SYS, NLog::LEVEL_DBG, changedOnly ? "Updated: %s" : "Saved: %s", path.c_str());
    return true;
}

// Writes the debug listing straight to path, not a document that LoadFile could read.
void NDynamicSetupFile::DumpMemToFile(const std::string& path)
{
    NFileWriter writer(path, NFileWriter::MODE_WRITE);
    writer.Open();
    writer.Write(ToDebugString(true, 0));
    writer.Close();
}

// ---------------------------------------------------------------- NDynamicSetupSystem

NDynamicSetupSystem* NDynamicSetupSystem::mSetupSys = nullptr;

std::mutex& NDynamicSetupSystem::InstanceMutex()
{
    // Built on first use, so it is ready even for calls made during static initialisation.
    static std::mutex mutex;
    return mutex;
}

NDynamicSetupSystem::NDynamicSetupSystem() : NThread(this, NThread::NORMAL, "NDynamicSetupSystem") {}

NDynamicSetupSystem::~NDynamicSetupSystem()
{
    // Must precede the wait, or Execute would keep looping and the wait would not end.
    mStopRequested = true;
    WaitForEnd();
}

NDynamicSetupSystem* NDynamicSetupSystem::GetSetup()
{
    std::lock_guard<std::mutex> lock(InstanceMutex());
    if (!mSetupSys)
        mSetupSys = new NDynamicSetupSystem();
    return mSetupSys;
}

// Holds the instance mutex until the thread has ended, so GetSetup cannot hand out the dying
// registry. A later GetSetup makes a new, empty one.
void NDynamicSetupSystem::Destroy()
{
    std::lock_guard<std::mutex> lock(InstanceMutex());
    delete mSetupSys;
    mSetupSys = nullptr;
}

// The registry does not own the file; it must be removed before it is destroyed.
void NDynamicSetupSystem::Add(NDynamicSetupFile* file)
{
    NDynamicSetupSystem* system = GetSetup();
    NUtils::NSemaphoreGuard guard(system->mLock);
    system->mFiles.push_back(file);
}

// Waits for a running Save pass, which holds the same lock. An unknown file is ignored.
void NDynamicSetupSystem::Remove(NDynamicSetupFile* file)
{
    NDynamicSetupSystem* system = GetSetup();
    NUtils::NSemaphoreGuard guard(system->mLock);
    auto it = std::find(system->mFiles.begin(), system->mFiles.end(), file);
    if (it != system->mFiles.end())
        system->mFiles.erase(it);
}

void NDynamicSetupSystem::EnableAutoSave()
{
    NDynamicSetupSystem* system = GetSetup();
    system->mAutoSaveEnabled = true;
    // exchange lets just the first call start the thread.
    if (!system->mResumed.exchange(true))
        system->Resume();
}

void NDynamicSetupSystem::DisableAutoSave()
{
    GetSetup()->mStopRequested = true;
}

bool NDynamicSetupSystem::AreDefaultsFilesLoaded()
{
    NDynamicSetupSystem* system = GetSetup();
    NUtils::NSemaphoreGuard guard(system->mLock);
    // An empty registry gives true.
    return std::all_of(system->mFiles.begin(), system->mFiles.end(),
                       [](const NDynamicSetupFile* f) { return f->AreDefaultsLoaded(); });
}

bool NDynamicSetupSystem::AreSetupFilesLoaded()
{
    NDynamicSetupSystem* system = GetSetup();
    NUtils::NSemaphoreGuard guard(system->mLock);
    return std::all_of(system->mFiles.begin(), system->mFiles.end(),
                       [](const NDynamicSetupFile* f) { return f->AreValuesLoaded(); });
}

void NDynamicSetupSystem::Save(bool changedOnly)
{
    NUtils::NSemaphoreGuard guard(mLock);
    // A file whose write failed keeps its changed flags and is tried again next time.
    for (NDynamicSetupFile* file : mFiles)
        file->Save(changedOnly);
}

void NDynamicSetupSystem::Execute()
{
    while (!mStopRequested) {
        mRunning = true;
        // Splits the pause into 100 sleeps of 10, so a stop request is noticed after the current
        // one.
        for (int waited = 0; waited < 1000 && !mStopRequested; waited += 10)
            NThread::Sleep(10);
        // Also reached when a stop request cuts the pause short, so changes get one last save
        // before the loop ends.
        if (mAutoSaveEnabled) {
            try {
                Save(true);
            } catch (...) {
                // Tried again at the next pass.
            }
        }
    }
    mRunning = false;
}
