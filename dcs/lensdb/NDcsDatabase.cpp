/*
 * Stores packets as text files, one folder per manufacturer, and mirrors those folders in memory
 * as a list of manufacturer nodes. A save goes from the packet straight to a file and leaves the
 * tree alone, while a load walks the tree from manufacturer to model to eye size, reads the file
 * found and merges it into the caller's packet. RefreshDataBaseContents rebuilds the list from
 * disk and sets mTooManyFiles, which makes both loads and saves throw. The tree is guarded by one
 * re-entrant lock, and nodes taken out of it are parked in mRetired because callers hold plain
 * pointers to them.
 */
#include "dcs/lensdb/NDcsDatabase.h"

#include "dcs/lensdb/NDcsDBFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#include "nutils/thread/NLog.h"
#include "nutils/text/NWException.h"

namespace fs = std::filesystem;

namespace {

// The wait between two passes is cut into slices of kStopPollMs, here 1000 / 50 = 20 sleeps, so
// that a stop request is noticed after about one slice instead of a full period.
constexpr unsigned long kRefreshPeriodMs = 1000;
constexpr unsigned long kStopPollMs = 50;

// A free function because the result is needed for the first base class, before the members of the
// database exist.
NUtils::NWClassID DatabaseClassId()
{
    NDcsDatabase_Language table;
    return table.GetClassID();
}

// Changes A to Z only and leaves other bytes as they are, whatever the locale. Names that differ
// in the case of an accented letter therefore count as different.
std::string AsciiLower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Takes both kinds of slash. A path without one is returned whole, and a path ending in one gives
// an empty name.
std::string AfterLastSlash(const std::string& path)
{
    const auto pos = path.find_last_of("/\\");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// is_directory follows links, so the link test is needed as well: a linked folder is neither
// counted nor listed as a manufacturer. An entry whose type can't be read counts as no folder.
bool IsFolder(const fs::directory_entry& entry)
{
    std::error_code ec;
    return entry.is_directory(ec) && !ec && !entry.is_symlink(ec);
}

} // namespace

NDcsDatabase_Language::NDcsDatabase_Language() : NUtils::NWLanguageDefinition("NDcs", "NDcsDatabase")
{
    LoadText();
}

// The keys are repeated as literals where the exceptions are thrown, so a renamed key has to be
// changed there too.
void NDcsDatabase_Language::DefineText()
{
    SetText("ERR_FRAME_INFO_MISSING", "Frame information required for saving is not available.");
    SetText("ERR_TOO_MANY_FILES", "Too many files are on the disk for the frame / drill database.");
    SetText("ERR_INVALID_NAME",
            "The manufacturer, model or eye size holds a character that is not allowed in a file name.");
    SetText("ERR_WRITE_FAILED", "The database file could not be written.");
}

NDcsDatabase::NDcsDatabase(const std::string& folder, unsigned int fileLimit, const std::string& extension)
    : NUtils::NWLanguage(DatabaseClassId()),
      NThread(this, NThread::NORMAL, extension.c_str()),
      NDcsDBFolder(folder, extension),
      mFileLimit(fileLimit)
{
    // The rename and delete methods set this value to true after changing the disk or the tree.
    mRefreshContents.Init(false, "RefreshContents");
    mWatchEnabled.store(true);
}

NDcsDatabase::~NDcsDatabase()
{
    // The order matters: Execute leaves its loop only once mStop is set, and the nodes may go only
    // after the wait, since the thread could still be rebuilding the list.
    mStop.store(true);
    WaitForEnd();
    CleanupMfr();
}

void NDcsDatabase::Execute()
{
    bool first = true;
    while (!mStop.load()) {
        // The folder is not watched: after the first pass the tree is rebuilt
        // only on explicit request (RefreshDataBaseContents).
        if (first) {
            RefreshDataBaseContents();
            first = false;
        }
        for (unsigned long slept = 0; slept < kRefreshPeriodMs && !mStop.load(); slept += kStopPollMs) {
            NThread::Sleep(kStopPollMs);
        }
    }
}

// Looks at the first value only. A missing record gives an empty string, so callers can't tell it
// from a record whose value is empty.
std::string NDcsDatabase::GetDcsRecord(const NDcsPacket& packet, const std::string& label)
{
    const NDcsRecord* record = packet.findRecord(label);
    if (!record) {
        return "";
    }
    return record->GetValue(0)->Get();
}

// Drops every double quote, inner ones included: A"B"C becomes ABC.
std::string NDcsDatabase::StripQuotes(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '"') {
            out += c;
        }
    }
    return out;
}

// Quotes are removed from manufacturer and model but not from the eye size. When this throws, key
// has already been overwritten.
void NDcsDatabase::ExtractFrameInfo(const NDcsPacket& packet, NDcsDBRecord& key) const
{
    key.SetMfr(StripQuotes(GetDcsRecord(packet, "FMFR")));
    key.SetModel(StripQuotes(GetDcsRecord(packet, "FRAM")));
    key.SetEyeSize(GetDcsRecord(packet, "EYESIZ"));
    if (key.IsEmpty()) {
        throw NUtils::NWException(this, "ERR_FRAME_INFO_MISSING");
    }
}



// Builds the full path and, as a side effect, creates the manufacturer's folder. With manufacturer
// ABC, model M1, eye size 52 and extension .frame the result is the root followed by "ABC/ABC M1
// 52 Eye.frame".
std::string NDcsDatabase::GetFileName(const NDcsDBRecord& key)
{
    // The manufacturer is tested alone as well, because it also serves as a folder name.
    if (!IsSafeName(key.GetMfr()) || !IsSafeName(key.GetMfr() + " " + key.GetModel() + " " + key.GetEyeSize())) {
        throw NUtils::NWException(this, "ERR_INVALID_NAME");
    }
    const std::string folder = mFolder.GetFolderPath() + key.GetMfr();
    const std::string path = folder + "/" + key.GetMfr() + " " + key.GetModel() + " " + key.GetEyeSize() + " Eye" +
                             mExtension;
    if (!IsInsideFolder(path)) {
        throw NUtils::NWException(this, "ERR_INVALID_NAME");
    }
    // Comes after both checks, so a refused name leaves no folder behind. A failure here is not
    // reported and shows up when the file is written.
    std::error_code ec;
    fs::create_directories(folder, ec);
    return path;
}





// A single save is a bulk save of one packet, so both follow the same rules. The tree lock is held
// until the method returns.
bool NDcsDatabase::SaveInfo(const NDcsPacket& packet, const LabelSet& labels, bool overwrite)
{
    BulkSave save(*this, labels, overwrite);
    auto lock = save.Hold();
    return save.Save(packet);
}

// The root folder is resolved once here, so that every packet of this bulk save goes below the
// same root.
NDcsDatabase::BulkSave::BulkSave(NDcsDatabase& database, const LabelSet& labels, bool overwrite)
    : mDatabase(database),
      mLabels(labels),
      mOverwrite(overwrite),
      mFolder(database.ResolveFolder())
{
}

// Save takes no tree lock itself; the caller has to keep the returned lock while it saves. The
// tree lock is taken before mCheckedLock, an order to keep. Emptying mChecked makes each hold look
// at the folders afresh.
std::unique_lock<std::recursive_mutex> NDcsDatabase::BulkSave::Hold()
{
    auto lock = mDatabase.LockTree();
    // Between two holds others may have changed the folders.
    std::lock_guard<std::mutex> checked(mCheckedLock);
    mChecked.clear();
    return lock;
}

// Hashes the part of the path that varies, such as "ABC/ABC M1 52", leaving out the ending that is
// the same for every file. Packets for the same file thus get the same number and can be given to
// one thread; different files may share a number too.
std::size_t NDcsDatabase::BulkSave::FileSlot(const NDcsPacket& packet) const noexcept
{
    try {
        NDcsDBRecord key;
        mDatabase.ExtractFrameInfo(packet, key);
        return std::hash<std::string>{}(key.GetMfr() + '/' + key.GetMfr() + ' ' + key.GetModel() + ' ' +
                                        key.GetEyeSize());
    } catch (...) {
        // No file: the save of the packet fails whichever thread makes it.
        return 0;
    }
}

// mCheckedLock is not held during the file system calls, so two threads may check the same new
// folder at once. The second mkdir then just fails, and both insert the same name.
void NDcsDatabase::BulkSave::CheckFolder(const std::string& mfr)
{
    {
        std::lock_guard<std::mutex> checked(mCheckedLock);
        if (mChecked.count(mfr) != 0) {
            return;
        }
    }
    const std::string folder = mFolder + "/" + mfr;
    // Made when missing; one that is there already is checked as it stands.
    ::mkdir(folder.c_str(), 0777);
    // The result of mkdir is ignored because this call decides: it fails if the folder could not
    // be made. lstat reports a link itself and not its target, which the next test depends on.
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        throw NUtils::NWException(&mDatabase, "ERR_WRITE_FAILED");
    }
    if (S_ISLNK(status.st_mode)) {
        throw NUtils::NWException(&mDatabase, "ERR_INVALID_NAME");
    }
    if (!S_ISDIR(status.st_mode)) {
        throw NUtils::NWException(&mDatabase, "ERR_WRITE_FAILED");
    }
    // Entered only after all tests have passed, so a folder that failed is checked again for the
    // next packet.
    std::lock_guard<std::mutex> checked(mCheckedLock);
    mChecked.insert(mfr);
}

// Returns false in one case only, when the file exists and overwriting is off; every other failure
// throws. The flag tested first comes from the last refresh, not from a count made now.
bool NDcsDatabase::BulkSave::Save(const NDcsPacket& packet)
{
    if (mDatabase.mTooManyFiles.load()) {
        throw NUtils::NWException(&mDatabase, "ERR_TOO_MANY_FILES");
    }
    NDcsDBRecord key;
    mDatabase.ExtractFrameInfo(packet, key);
    const std::string& mfr = key.GetMfr();
    const std::string name = mfr + " " + key.GetModel() + " " + key.GetEyeSize();
    if (!IsSafeName(mfr) || !IsSafeName(name)) {
        throw NUtils::NWException(&mDatabase, "ERR_INVALID_NAME");
    }
    // Folder + manufacturer + "/" + manufacturer model eye size " Eye" extension.
    const std::string relative = mfr + "/" + name + " Eye" + mDatabase.mExtension;
    // An empty root must be refused, since the path built below would then start at the root of
    // the file system, as in "/ABC/...".
    if (mFolder.empty() || !IsLexicallyBelow(relative)) {
        throw NUtils::NWException(&mDatabase, "ERR_INVALID_NAME");
    }
    CheckFolder(mfr);
    const std::string path = mFolder + "/" + relative;
    // A link in the file's place is refused even when overwriting is on. The test for an existing
    // file comes before the text is built, so a skipped packet costs no rendering.
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
        if (S_ISLNK(status.st_mode)) {
            throw NUtils::NWException(&mDatabase, "ERR_INVALID_NAME");
        }
        if (!mOverwrite) {
            return false;
        }
    }
    // The star means all labels only when it stands alone. Next to other labels it is compared
    // like an ordinary name.
    const bool all = mLabels.size() == 1 && *mLabels.begin() == "*";
    // Each kept record is written in its plain form (label, values), as a
    // generic copy of it renders; a request is stored as a frame request.
    // Rendered straight from the packet: copying the packet first would
    // cost more than writing the file.
    std::string text;
    for (const auto& record : packet.GetRecords()) {
        const NDcsLabel* label = record->GetLabel();
        // The conditional yields a temporary string in both cases, and the reference keeps it
        // alive to the end of the loop pass.
        const std::string& labelText = label ? label->Get() : std::string();
        if (!all && mLabels.count(labelText) == 0) {
            continue;
        }
        // A record without a label that is kept contributes just its line end.
        if (!labelText.empty()) {
            text += labelText;
            text += NDcsRecord::mLabelSeparator;
            const unsigned int count = record->GetNumberOfValue();
            for (unsigned int i = 0; i < count; ++i) {
                if (i > 0) {
                    text += NDcsRecord::mFieldSeparator;
                }
                // Only the first value of REQ is replaced: the values A and B are written as FRM
                // and B. Other values are trimmed, so " 52 " becomes "52".
                text += i == 0 && labelText == "REQ" ? std::string("FRM")
                                                     : NDcsElement::Trim(record->GetValue(i)->Get());
            }
        }
        text += '\n';
    }
    // The old file is replaced only by a complete new one.
    if (!WriteTextSafely(path, text)) {
        NLog::Log(mDatabase.GetName(), NLog::LOG_DCS, NLog::LEVEL_ERR, "Unable to write database file %s",
                  path.c_str());
        throw NUtils::NWException(&mDatabase, "ERR_WRITE_FAILED");
    }
    return true;
}

// The extension must match exactly, dot and lower case included. An empty result tells LoadInfo to
// write no copy.
std::string NDcsDatabase::LastFileName() const
{
    if (mExtension == ".frame") {
        return "temp\\LastFrame.frame";
    }
    if (mExtension == ".drill") {
        return "temp\\LastDrill.drill";
    }
    if (mExtension == ".chem") {
        return "temp\\LastChemistrie.chem";
    }
    return "";
}

// The packet supplies the search key and also receives the result. False means a null packet, no
// matching entry or no usable record, and the packet is then left as it was.
bool NDcsDatabase::LoadInfo(NDcsPacket* packet, const LabelSet& labels)
{
    if (!packet) {
        return false;
    }
    auto lock = LockTree();
    if (mTooManyFiles.load()) {
        throw NUtils::NWException(this, "ERR_TOO_MANY_FILES");
    }
    NDcsDBRecord key;
    ExtractFrameInfo(*packet, key);

    NDcsDBMfr* mfr = GetManufacturer(key.GetMfr(), false);
    NDcsDBModel* model = nullptr;
    NDcsDBEyeSize* eye = nullptr;
    if (mfr) {
        // Models and eye sizes are read from disk when first needed. A node that stays empty is
        // read again at each load.
        if (mfr->GetNumberOfModels() == 0) {
            mfr->CreateModels();
        }
        model = mfr->GetModel(key.GetModel(), false);
    }
    if (model) {
        if (model->GetNumberOfEyeSizes() == 0) {
            model->CreateEyeSizes();
        }
        eye = model->GetEyeSize(key.GetEyeSize(), false, "");
        // Chemistry data belong to the model: any eye size of it will do.
        if (!eye && mExtension == ".chem" && model->GetNumberOfEyeSizes() > 0) {
            eye = model->GetEyeSizeAt(0);
        }
    }
    if (!eye) {
        return false;
    }
    // The entry is compared with the key once more. For .chem the eye size is left out, because
    // the fallback above may have picked a different one.
    const NDcsDBRecord found(mfr->GetName(), model->GetName(), eye->GetName(), eye->GetPacketPath());
    const bool sameKey = mExtension == ".chem"
                             ? NDcsDBRecord::SameName(found.GetMfr(), key.GetMfr()) &&
                                   NDcsDBRecord::SameName(found.GetModel(), key.GetModel())
                             : found == key;
    if (!sameKey) {
        return false;
    }

    NDcsPacket stored;
    stored.ReadPacket(eye->GetPacketPath());
    const bool all = labels.size() == 1 && *labels.begin() == "*";
    // Records to remove are collected first, since removing them inside the loop would change the
    // container being walked.
    std::vector<NDcsRecord*> drop;
    for (const auto& record : stored.GetRecords()) {
        const std::string label = record->GetLabel() ? record->GetLabel()->Get() : std::string();
        if (!all && labels.count(label) == 0) {
            drop.push_back(record.get());
        } else if (record->GetNumberOfValue() == 0 || record->GetValue(0)->IsEmpty()) {
            drop.push_back(record.get());
        }
    }
    for (NDcsRecord* record : drop) {
        stored.RemoveRecord(record);
    }
    // With the star a load succeeds even if no record is left; with named labels at least one has
    // to remain.
    const bool result = all || stored.GetNumberOfRecords() > 0;
    if (result) {
        const std::string last = LastFileName();
        // Written before the merge, so the copy holds the stored records and none of the caller's.
        if (!last.empty()) {
            stored.WritePacket(last, false);
        }
        packet->Merge(stored);
    }
    return result;
}

// Moves files lying directly in the root into a folder named after the text before the first
// blank. Names are lower-cased on the way: "ABC M1 52 Eye.frame" ends up as "abc/abc m1 52
// eye.frame".
void NDcsDatabase::CopyLooseFilesIntoSubFolders()
{
    const std::string base = mFolder.GetFolderPath();
    // The names are gathered before anything is moved, because changing a folder while iterating
    // over it may skip or repeat entries.
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(NFolder::RemoveSlash(base), ec)) {
        if (NDcsDBFiles::IsRegularFile(entry)) {
            files.push_back(entry.path().string());
        }
    }
    for (const auto& file : files) {
        const std::string lower = AsciiLower(file);
        if (lower.find(AsciiLower(mExtension)) == std::string::npos) {
            continue;
        }
        const std::string name = AfterLastSlash(lower);
        const auto blank = name.find(' ');
        const std::string mfr = blank == std::string::npos ? name : name.substr(0, blank);
        if (mfr.empty() || !IsSafeName(mfr) || !IsSafeName(name)) {
            continue;
        }
        const std::string folder = base + mfr;
        const std::string target = folder + "/" + name;
        if (!IsInsideFolder(target)) {
            continue;
        }
        std::string source = file;
        // Happens when the name has no blank, so that the whole file name becomes the folder name.
        // "abc.frame" first becomes "abc.frame.moving~", then the folder "abc.frame" is made and
        // the file moves to "abc.frame/abc.frame".
        if (AsciiLower(source) == AsciiLower(folder)) {
            // The folder takes the file's own name: move the file aside first.
            const std::string aside = folder + ".moving~";
            fs::rename(source, aside, ec);
            if (ec) {
                continue;
            }
            source = aside;
        }
        fs::create_directories(folder, ec);
        // Overwrites the error of create_directories, but a missing folder makes the rename fail
        // too, so the one test below covers both.
        fs::rename(source, target, ec);
        if (ec) {
            NLog::Log(GetName(), NLog::LOG_DCS, NLog::LEVEL_ERR, "Unable to move %s into %s", file.c_str(),
                      folder.c_str());
        }
    }
}

// Loose files are moved before the counting starts, so they are counted in their new folders. The
// tree lock is held throughout, and GetManufacturer takes it again, which works because it is
// re-entrant.
void NDcsDatabase::RefreshDataBaseContents()
{
    auto lock = LockTree();
    // Released nodes stay alive with the store: list items filled from them
    // may still point at them.
    for (auto& mfr : mManufacturers) {
        mRetired.push_back(std::move(mfr));
    }
    // The moves above leave null pointers in the list, so it has to be emptied before anything
    // looks through it.
    mManufacturers.clear();
    mTooManyFiles.store(false);
    CopyLooseFilesIntoSubFolders();

    std::error_code ec;
    unsigned long files = 0;
    for (const auto& entry : fs::directory_iterator(NFolder::RemoveSlash(mFolder.GetFolderPath()), ec)) {
        if (!IsFolder(entry)) {
            continue;
        }
        for (const auto& inner : fs::directory_iterator(entry.path(), ec)) {
            if (NDcsDBFiles::IsRegularFile(inner)) {
                ++files;
            }
        }
        // The limit itself is still allowed: with a limit of 100, 100 files pass and 101 stop the
        // scan. Manufacturers found before that stay listed, though loads and saves throw from
        // then on.
        if (files > mFileLimit) {
            NLog::Log(GetName(), NLog::LOG_DCS, NLog::LEVEL_ERR, "More than %u files in %s", mFileLimit,
                      mFolder.GetFolderPath().c_str());
            mTooManyFiles.store(true);
            break;
        }
        const std::string name = AfterLastSlash(entry.path().string());
        if (IsSafeName(name)) {
            // The lookup ignores case, so folders "ABC" and "abc" share one node, named after
            // whichever is listed first.
            GetManufacturer(name, true);
        }
    }
    NLog::Log(GetName(), NLog::LOG_DCS, NLog::LEVEL_USR, "%u manufacturers in %s",
              static_cast<unsigned>(mManufacturers.size()), mFolder.GetFolderPath().c_str());
}

// Returns null when the name is unknown and create is off, or when the name is not allowed.
// Creating a node also makes its folder if missing. The node stays at its address when the list
// grows, since the list holds only pointers.
NDcsDBMfr* NDcsDatabase::GetManufacturer(const std::string& name, bool create)
{
    auto lock = LockTree();
    for (const auto& mfr : mManufacturers) {
        if (IsSameMfr(mfr.get(), name)) {
            return mfr.get();
        }
    }
    if (!create || !IsSafeName(name) || !IsInsideFolder(mFolder.GetFolderPath() + name)) {
        return nullptr;
    }
    mManufacturers.push_back(std::make_unique<NDcsDBMfr>(name, mFolder.GetFolderPath() + name, this));
    return mManufacturers.back().get();
}

bool NDcsDatabase::IsSameMfr(const NDcsDBMfr* node, const std::string& name)
{
    return node && AsciiLower(node->GetName()) == AsciiLower(name);
}

std::size_t NDcsDatabase::GetNumberOfManufacturers() const
{
    auto lock = LockTree();
    return mManufacturers.size();
}

// The count and this call lock separately, so the list may shrink in between; an index past the
// end gives null.
NDcsDBMfr* NDcsDatabase::GetManufacturerAt(std::size_t index) const
{
    auto lock = LockTree();
    return index < mManufacturers.size() ? mManufacturers[index].get() : nullptr;
}

// The filter matches any part of the name, ignoring case; an empty one or a star lets everything
// through.
void NDcsDatabase::FillManufacturerList(NUtils::NListParam& list, bool addBlank, const std::string& filter)
{
    auto lock = LockTree();
    list.ClearItems();
    if (addBlank) {
        list.AddItem(std::make_unique<NUtils::NListItem>("", "", -1, false, nullptr));
    }
    const std::string upper = NDcsDBRecord::Upper(filter);
    for (std::size_t i = 0; i < mManufacturers.size(); ++i) {
        NDcsDBMfr* mfr = mManufacturers[i].get();
        if (upper.empty() || upper == "*" || NDcsDBRecord::Upper(mfr->GetName()).find(upper) != std::string::npos) {
            // The item carries the position in mManufacturers, not in the filled list: if only the
            // third manufacturer matches, its index is 2.
            list.AddItem(std::make_unique<NUtils::NListItem>(mfr->GetName(), "", static_cast<int>(i), true, mfr));
        }
    }
}


// Writes each file anew into the new folder and removes the old folder last. The node keeps its
// old name here; the value set at the end signals that the contents have changed.
bool NDcsDatabase::RenameManufacturer(NDcsDBMfr* node, const std::string& newName)
{
    if (!node) {
        return false;
    }
    {
        auto lock = LockTree();
        const std::string oldName = node->GetName();
        if (newName == oldName) {
            return true;
        }
        const std::string base = mFolder.GetFolderPath();
        const std::string oldFolder = base + oldName;
        const std::string newFolder = base + newName;
        if (!IsSafeName(newName) || !IsInsideFolder(newFolder) || !IsInsideFolder(oldFolder)) {
            return false;
        }
        std::error_code ec;
        fs::create_directories(newFolder, ec);
        std::vector<std::string> written;
        bool ok = true;
        for (const auto& entry : fs::directory_iterator(oldFolder, ec)) {
            if (!NDcsDBFiles::IsRegularFile(entry)) {
                continue;
            }
            const std::string path = entry.path().string();
            NDcsPacket packet;
            packet.ReadPacket(path);
            // A packet without this record gets none added, but its file is still carried over.
            if (NDcsRecord* record = packet.findRecord("FMFR")) {
                record->mLine = "FMFR=" + newName;
            }
            // Only the manufacturer field of the file name changes.
            std::string fileName = AfterLastSlash(path);
            // Renaming ABC to XY turns "ABC M1 52 Eye.frame" into "XY M1 52 Eye.frame". The
            // comparison respects case, so a file that starts differently keeps its name.
            if (fileName.compare(0, oldName.size(), oldName) == 0) {
                fileName = newName + fileName.substr(oldName.size());
            }
            if (!WriteLinesSafely(packet, newFolder + "/" + fileName)) {
                NLog::Log(GetName(), NLog::LOG_DCS, NLog::LEVEL_ERR, "Unable to write %s/%s", newFolder.c_str(),
                          fileName.c_str());
                ok = false;
                break;
            }
            written.push_back(path);
        }
        // Returning here keeps the old folder complete; copies already written stay in the new
        // one.
        if (!ok) {
            return false;
        }
        // Every file has its new copy: the old folder can go.
        fs::remove_all(oldFolder, ec);
    }
    // Set outside the block, after the lock taken there has been released, so that it is not held
    // longer by whatever the change sets off.
    mRefreshContents.SetValue(true, false, nullptr, true, true);
    return true;
}

// The lock is released between lookup and rename, but the pointer stays usable because a refresh
// retires nodes instead of destroying them.
bool NDcsDatabase::RenameManufacturer(const std::string& oldName, const std::string& newName)
{
    NDcsDBMfr* node = GetManufacturer(oldName, false);
    return node ? RenameManufacturer(node, newName) : false;
}

// Also accepts a node that has already left the list; its folder is then still removed by name. A
// null node only sets the refresh value.
void NDcsDatabase::DeleteMfr(NDcsDBMfr* node)
{
    {
        auto lock = LockTree();
        if (node) {
            const std::string folder = mFolder.GetFolderPath() + node->GetName();
            auto it = std::find_if(mManufacturers.begin(), mManufacturers.end(),
                                   [node](const auto& m) { return m.get() == node; });
            if (it != mManufacturers.end()) {
                node->DeleteAll();
                // The node must be retired, not destroyed, as its name is read again below and
                // list items may still point at it.
                mRetired.push_back(std::move(*it));
                mManufacturers.erase(it);
            }
            if (IsSafeName(node->GetName()) && IsInsideFolder(folder)) {
                std::error_code ec;
                fs::remove_all(folder, ec);
            }
        }
    }
    mRefreshContents.SetValue(true, false, nullptr, true, true);
}

void NDcsDatabase::DeleteMfr(const std::string& name)
{
    {
        auto lock = LockTree();
        // Takes the first manufacturer whose name matches ignoring ASCII case. For an unknown name
        // the list stays unchanged, but the refresh value is set all the same.
        auto it = std::find_if(mManufacturers.begin(), mManufacturers.end(),
                               [&name](const auto& m) { return IsSameMfr(m.get(), name); });
        if (it != mManufacturers.end()) {
            (*it)->DeleteAll();
            mRetired.push_back(std::move(*it));
            mManufacturers.erase(it);
        }
    }
    mRefreshContents.SetValue(true, false, nullptr, true, true);
}

// Replaces the contents of the caller's list with borrowed pointers. The store keeps ownership,
// and they stay usable until CleanupMfr runs.
void NDcsDatabase::CreateTree(std::vector<NDcsDBMfr*>& list)
{
    auto lock = LockTree();
    list.clear();
    for (const auto& mfr : mManufacturers) {
        list.push_back(mfr.get());
    }
}

void NDcsDatabase::ExportTo(const std::string& target, const std::string& mfrFilter, const std::string& modelFilter,
                            const std::string& eyeFilter, bool /*flag*/)
{
    auto lock = LockTree();
    // These filters respect case and know no star, unlike the one in FillManufacturerList: "ab"
    // does not match "ABC". An empty filter passes everything.
    const auto passes = [](const std::string& name, const std::string& filter) {
        return filter.empty() || name.find(filter) != std::string::npos;
    };
    for (const auto& mfr : mManufacturers) {
        if (!passes(mfr->GetName(), mfrFilter) || !IsSafeName(mfr->GetName())) {
            continue;
        }
        NUtils::NListParam models;
        mfr->FillModelList(models, false, true, "");
        for (int m = 0; m < static_cast<int>(models.GetItemCount()); ++m) {
            // The cast relies on the fill method storing a model as the item's pointer. Items
            // without one, such as a blank entry, are skipped.
            auto* model = static_cast<NDcsDBModel*>(models.GetListItem(m)->GetItem());
            if (!model || !passes(model->GetName(), modelFilter)) {
                continue;
            }
            NUtils::NListParam eyes;
            model->FillEyeSizeList(eyes, false, true, "");
            for (int e = 0; e < static_cast<int>(eyes.GetItemCount()); ++e) {
                auto* eye = static_cast<NDcsDBEyeSize*>(eyes.GetListItem(e)->GetItem());
                if (!eye || !passes(eye->GetName(), eyeFilter)) {
                    continue;
                }
                // The folder is made only once an eye size has passed all filters, so a
                // manufacturer without a match leaves no empty folder in the target.
                const std::string folder = NFolder::RemoveSlash(target) + "/" + mfr->GetName();
                std::error_code ec;
                // A link in the target could lead anywhere: not followed.
                if (fs::is_symlink(fs::symlink_status(folder, ec))) {
                    continue;
                }
                fs::create_directories(folder, ec);
                eye->ExportFile(folder);
            }
        }
    }
}

// Destroys the listed nodes and the retired ones, so pointers handed out earlier are invalid
// afterwards. It must run only when nothing uses them any more, as in the destructor after the
// thread has ended.
void NDcsDatabase::CleanupMfr()
{
    auto lock = LockTree();
    while (!mManufacturers.empty()) {
        mManufacturers.pop_back();
    }
    mRetired.clear();
}
