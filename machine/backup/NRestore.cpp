/*
 * Restores files from a backup archive in two phases, so that a bad archive is found before the
 * working folder's own files change. Plan reads the archive and decides per entry what happens to
 * it; Stage unpacks the chosen ones into the staging folder. Only then does RestoreBackup shut
 * down the setup system and move the staged files into place. Errors before that point end the
 * restore through Fail; errors while moving are gathered and reported at the end. The entry vector
 * keeps the archive's order, which ties the phases together.
 */
#include "machine/backup/NRestore.h"

#include "machine/backup/NArchiveLock.h"

#include "nutils/file/NFolder.h"
#include "nutils/file/NZip.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"

#include <zip.h>

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using namespace NUtils;

namespace {

const NLogSource gRestoreLog("Restore");

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Without a slash find returns npos, and substr then gives the whole name.
std::string TopFolder(const std::string& name)
{
    return name.substr(0, name.find('/'));
}

// The name relative to the working folder: "." parts and repeated slashes go;
// empty when the name is not one that may be written below the working folder.
std::string SafeTarget(const std::string& name)
{
    // An empty result means refusal, and Plan ends the restore on it. An absolute name would
    // ignore the working folder.
    if (name.empty() || name.front() == '/')
        return "";
    // Read as unsigned char, so that the bytes of UTF-8 letters are not negative and pass the
    // control-character test.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '\\')
            return "";
    std::string target;
    size_t start = 0;
    // The "<=" gives a closing slash one last, empty part; start then lies past the end and the
    // loop stops.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        // Refused wherever it stands, even in "a/../b", which would stay inside the folder.
        if (part == "..")
            return "";
        // "./setup//a.xml" becomes "setup/a.xml". A name of nothing but dots and slashes, such as
        // "./", ends up empty and so is refused.
        if (!part.empty() && part != ".")
            target += (target.empty() ? "" : "/") + part;
        start = end + 1;
    }
    // The staging folder belongs to the restore itself.
    if (TopFolder(target) == NRestore::kStagingFolder)
        return "";
    return target;
}

// What the archive says of an entry's kind: links, devices and pipes are refused.
bool IsPlainEntry(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    // Only entries marked as Unix carry a Unix file mode, so there is no type to test on the
    // others.
    if (system != ZIP_OPSYS_UNIX)
        return true;
    // The mode sits in the upper 16 bits: 0x81A40000 gives 0x81A4, a regular file, while 0xA1FF
    // would be a symbolic link. A type of 0 means that none was recorded.
    const mode_t type = static_cast<mode_t>(attributes >> 16) & S_IFMT;
    return type == 0 || type == S_IFREG || type == S_IFDIR;
}

// Moves a staged file into place, replacing what is there.
bool MoveInto(const fs::path& from, const fs::path& to, std::string* why)
{
    std::error_code ec;
    // A file directly in the working folder has no parent path, and there is nothing to create.
    if (to.has_parent_path()) {
        fs::create_directories(to.parent_path(), ec);
        if (ec) {
            *why = ec.message();
            return false;
        }
    }
    fs::rename(from, to, ec);
    // rename cannot cross file systems, for example when the target folder is a mount of its own.
    // The file is then copied over the old one and the staged copy removed.
    if (ec == std::errc::cross_device_link) {
        ec.clear();
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (!ec)
            fs::remove(from, ec);
    }
    if (ec) {
        *why = ec.message();
        return false;
    }
    return true;
}

// Discards instead of closing: a handle dropped early leaves the archive file on disk unchanged.
struct ZipCloser {
    void operator()(zip_t* archive) const
    {
        if (archive)
            zip_discard(archive);
    }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

// On failure the handle is null and why holds the reason; on success why is left as it was.
ZipHandle OpenArchive(const std::string& path, int flags, std::string* why)
{
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), flags, &code);
    if (!archive) {
        zip_error_t error;
        // zip_open reports only a number, so an error object is built to get the text. The text
        // belongs to that object and must be copied before zip_error_fini.
        zip_error_init_with_code(&error, code);
        *why = zip_error_strerror(&error);
        zip_error_fini(&error);
    }
    return ZipHandle(archive);
}

} // namespace

void NRestore_Language::DefineText()
{
    SetText("ERR_ARCHIVE_MISSING", "The backup archive %FILE_NAME% does not exist.");
    SetText("ERR_ARCHIVE_OPEN", "The backup archive %FILE_NAME% cannot be read: %REASON%");
    SetText("ERR_ARCHIVE_EMPTY", "The backup archive %FILE_NAME% holds no files.");
    SetText("ERR_UNSAFE_ENTRY", "The backup archive holds the entry %ENTRY%, which cannot be restored safely.");
    SetText("ERR_EXTRACT", "The entry %ENTRY% of the backup archive cannot be unpacked: %REASON%");
    SetText("ERR_MOVE", "%COUNT% restored files could not be put in place; the first is %ENTRY%: %REASON%");
}

// The shut-down step can be passed in; without one the real setup system is shut down.
NRestore::NRestore(SetupShutDown shutDown)
    : mShutDown(shutDown ? std::move(shutDown) : SetupShutDown([] { NSetupSystem::ShutDown(); })),
      mTexts(NRestore_Language().GetClassID())
{
    mTotalRestoreFiles.Init(0, 0, INT_MAX, "TotalRestoreFiles");
    mNumFilesRestored.Init(0, 0, INT_MAX, "NumFilesRestored");
    mFileProcessed.Init("", "FileProcessed");
}

// Never returns, so callers go on without a check of their own. Staging files must be removed
// before the call.
void NRestore::Fail(const char* key, const NWStringVar& vars) const
{
    NWException error(mTexts.GetStringID(key), vars);
    NLog::Log(&gRestoreLog, NLog::LOG_SYS, NLog::LEVEL_ERR, "%s", error.ToString().c_str());
    throw error;
}

// A name containing ".csv" is refused first, even when everything is asked for. Otherwise the bits
// choose top folders: flags 3 takes setup, logs and jobs, but not frames. Other top folders, such
// as temp, come only with 0xffff.
bool NRestore::ShouldRestore(unsigned flags, const std::string& name)
{
    if (Contains(name, ".csv"))
        return false;
    if (flags == 0xffff)
        return true;
    const std::string top = TopFolder(name);
    return ((flags & 1) && (top == "setup" || top == "logs")) || ((flags & 2) && top == "jobs") ||
           ((flags & 4) && top == "frames");
}

// Only reads the archive. Element i of the result describes archive entry i, and Stage uses that
// index to delete and rename, so no element may be left out or moved.
std::vector<NRestore::Entry> NRestore::Plan(unsigned flags, const std::string& archive, const std::string& folder,
                                            bool counters, bool toolStore) const
{
    std::string why;
    ZipHandle zip = OpenArchive(archive, ZIP_RDONLY, &why);
    if (!zip) {
        NWStringVar vars("FILE_NAME", archive);
        vars.Set("REASON", why);
        Fail("ERR_ARCHIVE_OPEN", vars);
    }
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    if (count <= 0)
        Fail("ERR_ARCHIVE_EMPTY", NWStringVar("FILE_NAME", archive));
    if (count > kMaxEntries) {
        NWStringVar vars("FILE_NAME", archive);
        vars.Set("REASON", std::to_string(count) + " entries");
        Fail("ERR_ARCHIVE_OPEN", vars);
    }
    // A whole-folder archive names its entries after the folder it was taken from.
    std::string prefix = flags == 0xffff ? folder : "";
    // The closing slash keeps the folder "/work" from also matching "/work2/a.xml".
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';

    std::vector<Entry> entries(static_cast<size_t>(count));
    std::map<std::string, size_t> byTarget;
    for (zip_int64_t i = 0; i < count; ++i) {
        Entry& entry = entries[static_cast<size_t>(i)];
        // The name is taken as the stored bytes, without conversion. A missing name becomes empty
        // and is refused further down.
        const char* name = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        entry.mName = name ? name : "";
        // Asking for the tool store brings the counters too. These filters come before the name
        // check, so an entry they pass over cannot stop the restore.
        if (!counters && !toolStore && Contains(entry.mName, ".counters"))
            continue;
        if (!toolStore && Contains(entry.mName, "toolstore"))
            continue;
        std::string relative = entry.mName;
        // With the folder "/work", "/work/setup/a.xml" becomes "setup/a.xml". An absolute name
        // from another folder keeps its slash and is refused by SafeTarget.
        if (!prefix.empty() && relative.compare(0, prefix.size(), prefix) == 0)
            relative = relative.substr(prefix.size());
        // A backup never holds such an entry: the archive was made or changed elsewhere.
        const std::string target = SafeTarget(relative);
        if (target.empty() || !IsPlainEntry(zip.get(), static_cast<zip_uint64_t>(i)))
            Fail("ERR_UNSAFE_ENTRY", NWStringVar("ENTRY", entry.mName));
        // PROCESS means counted for the progress but not unpacked; entries that are wanted become
        // EXTRACT below.
        entry.mAction = Action::PROCESS;
        if (!ShouldRestore(flags, target))
            continue;
        // back() is valid here: an empty name was refused above.
        if (entry.mName.back() == '/')
            continue; // a folder: made when its files move in
        entry.mAction = Action::EXTRACT;
        entry.mTarget = target;
        // Of two entries for one file, the later one is what lands.
        auto [at, fresh] = byTarget.emplace(target, static_cast<size_t>(i));
        // If entries 3 and 8 both lead to "setup/a.xml", 3 falls back to PROCESS and 8 is
        // unpacked. Stage needs this too, since two entries cannot be renamed to one name.
        if (!fresh) {
            entries[at->second].mAction = Action::PROCESS;
            at->second = static_cast<size_t>(i);
        }
    }
    return entries;
}

// Works on a copy, because entries are deleted and renamed and the backup itself must stay as it
// is. On success the files lie under files/ in the staging folder, at the paths that RestoreBackup
// moves from.
int NRestore::Stage(const std::string& archive, const std::vector<Entry>& entries) const
{
    const fs::path staging(kStagingFolder);
    const fs::path copy = staging / "archive.zip";
    const std::string files = std::string(kStagingFolder) + "/files/";
    std::error_code ec;
    // Clears what an interrupted restore may have left, so that old files do not mix with the new
    // ones.
    fs::remove_all(staging, ec);
    fs::create_directories(staging, ec);
    if (!ec)
        fs::copy_file(archive, copy, ec);
    if (ec) {
        NWStringVar vars("ENTRY", archive);
        vars.Set("REASON", ec.message());
        Fail("ERR_EXTRACT", vars);
    }

    // The copy names the chosen entries after their place in the staging
    // folder and drops the others, so that the zip wrapper unpacks them there.
    std::string why;
    ZipHandle zip = OpenArchive(copy.string(), 0, &why);
    bool renamed = zip != nullptr;
    // Deletions go first, so that a dropped entry no longer holds a name. They do not shift the
    // indexes, which stay valid until the archive is closed.
    for (size_t i = 0; renamed && i < entries.size(); ++i)
        if (entries[i].mAction != Action::EXTRACT)
            renamed = zip_delete(zip.get(), i) == 0;
    for (size_t i = 0; renamed && i < entries.size(); ++i)
        if (entries[i].mAction == Action::EXTRACT)
            renamed = zip_file_rename(zip.get(), i, (files + entries[i].mTarget).c_str(), ZIP_FL_ENC_UTF_8) == 0;
    if (zip && !renamed)
        why = zip_strerror(zip.get());
    if (renamed) {
        // A successful close writes the changes and frees the handle, so release must stop
        // ZipCloser from freeing it again. After a failed close the handle is still valid: the
        // reason is read from it, and it is discarded later.
        renamed = zip_close(zip.get()) == 0;
        if (renamed)
            zip.release();
        else
            why = zip_strerror(zip.get());
    }
    if (!renamed) {
        fs::remove_all(staging, ec);
        NWStringVar vars("ENTRY", archive);
        vars.Set("REASON", why);
        Fail("ERR_EXTRACT", vars);
    }

    int status = 0;
    std::string failed;
    try {
        ZRV::NZip::OpenZipFile(copy.string().c_str(), "");
        const int items = ZRV::NZip::GetNumZipItems();
        for (int i = 0; i < items && failed.empty(); ++i) {
            const std::string name = ZRV::NZip::GetZipItemName(i);
            // The item's own name already leads into the staging folder, so it serves as the
            // output path. The file must also exist afterwards; a good return code alone is not
            // enough.
            if (ZRV::NZip::UnzipItemAtIndex(i, name.c_str()) != 0 || !fs::is_regular_file(name, ec))
                failed = name.substr(std::min(name.size(), files.size()));
        }
        status = ZRV::NZip::CloseZipFile("");
    } catch (const std::exception& e) {
        // The wrapper's one archive must not stay open for the next backup or restore.
        ZRV::NZip::CloseZipFile("");
        failed = e.what();
    }
    if (!failed.empty()) {
        fs::remove_all(staging, ec);
        NWStringVar vars("ENTRY", failed);
        vars.Set("REASON", "see the log");
        Fail("ERR_EXTRACT", vars);
    }
    return status;
}

int NRestore::RestoreBackup(unsigned flags, const std::string& archive, const std::string& folder, bool counters,
                            bool toolStore)
{
    std::lock_guard<std::recursive_mutex> lock(NArchiveLock::Get());
    std::error_code ec;
    if (!fs::is_regular_file(archive, ec))
        Fail("ERR_ARCHIVE_MISSING", NWStringVar("FILE_NAME", archive));
    const std::vector<Entry> entries = Plan(flags, archive, folder, counters, toolStore);
    bool anything = false;
    for (const Entry& entry : entries)
        anything = anything || entry.mAction == Action::EXTRACT;
    // With nothing to unpack, Stage would delete every entry of its copy, and libzip removes an
    // archive that ends up empty instead of writing it.
    const int status = anything ? Stage(archive, entries) : 0;

    // From here on the working folder changes: the setup files in memory are
    // written once more and let go, so the restored ones stay until the restart.
    mShutDown();
    // The tool store is replaced only by one the archive brings.
    bool bringsToolStore = false;
    // 16 is the length of "setup/toolstore/", so the two must change together.
    for (const Entry& entry : entries)
        bringsToolStore = bringsToolStore || (entry.mAction == Action::EXTRACT &&
                                              entry.mTarget.compare(0, 16, "setup/toolstore/") == 0);
    // Emptied first, so that old tools which the archive lacks do not remain among the restored
    // ones. The new files are already staged by now.
    if (toolStore && bringsToolStore)
        NFolder("setup/toolstore").ClearFolder();
    else if (toolStore)
        NLog::Log(&gRestoreLog, NLog::LOG_SYS, NLog::LEVEL_WRN, "%s holds no tool store: the tool store stays.",
                  archive.c_str());
    mTotalRestoreFiles.SetValue(static_cast<int>(entries.size()));
    mNumFilesRestored.SetValue(0);
    const fs::path staged = fs::path(kStagingFolder) / "files";
    int failures = 0;
    NWStringVar failure;
    for (const Entry& entry : entries) {
        if (entry.mAction == Action::SKIP)
            continue;
        if (entry.mAction == Action::EXTRACT) {
            std::string why;
            // mTarget is relative, so the file lands below the current working folder.
            if (!MoveInto(staged / entry.mTarget, entry.mTarget, &why)) {
                NLog::Log(&gRestoreLog, NLog::LOG_SYS, NLog::LEVEL_ERR, "Unable to restore %s: %s",
                          entry.mTarget.c_str(), why.c_str());
                // A failed move does not stop the others. Only the first failure is kept for the
                // message; the rest are in the log.
                if (failures++ == 0) {
                    failure = NWStringVar("ENTRY", entry.mName);
                    failure.Set("REASON", why);
                }
            }
        }
        mNumFilesRestored.SetValue(mNumFilesRestored.GetValue() + 1);
        mFileProcessed.SetValue(entry.mName);
    }
    // Removed before the failure check, since Fail leaves the method.
    fs::remove_all(kStagingFolder, ec);
    if (failures > 0) {
        failure.Set("COUNT", failures);
        Fail("ERR_MOVE", failure);
    }
    NLog::Log(&gRestoreLog, NLog::LOG_SYS, NLog::LEVEL_USR, "Restored %s", archive.c_str());
    return status;
}
