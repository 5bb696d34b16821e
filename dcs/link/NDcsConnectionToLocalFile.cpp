/*
 * Resolves a job number to a file, carries its bytes through an NDcsFile channel and hands the
 * checked packet to the job. DownloadJob drives the sequence: FindJobFile yields a path or fails,
 * the channel's input stream passes the text on, and the packet is then checked, looked up and
 * parsed. The three lookup methods share one session helper and differ only in the database their
 * caller passes.
 */
#include "dcs/link/NDcsConnectionToLocalFile.h"

#include "dcs/link/NDcsSessionLookup.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>

#include "nutils/file/NFolder.h"
#include "nutils/text/NWException.h"

namespace {
std::string Lower(std::string text)
{
    // The lambda takes an unsigned char because tolower is undefined for negative values, which a
    // non-ASCII char can have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A job number names a file inside the job folder, never a path out of it.
bool IsPlainName(const std::string& number)
{
    // A backslash counts as a separator too, since NDcsFile::Read turns it into a slash.
    return !number.empty() && number.find('/') == std::string::npos && number.find('\\') == std::string::npos &&
           number != "." && number != "..";
}
} // namespace

NDcsConnectionToLocalFile::NDcsConnectionToLocalFile(const NDcsEnvironment& environment)
    : NDcsConnection(environment, nullptr, DCS_CONN_LOCAL_FILE, "DcsLocalFile")
{
    mFile = std::make_unique<NDcsFile>(mEnvironment);
}

// "/lab" and "/lab/" both give "/lab/temp/LastJob.job"; an empty folder leaves the name relative
// to the current directory.
std::string NDcsConnectionToLocalFile::FilePath(const char* name) const
{
    if (mWorkingFolder.empty()) {
        return name;
    }
    return mWorkingFolder.back() == '/' ? mWorkingFolder + name : mWorkingFolder + "/" + name;
}

std::string NDcsConnectionToLocalFile::FindJobFile(const std::string& jobNumber) const
{
    std::string folder = mEnvironment.mJobFolder;
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    std::string extension = mEnvironment.mJobExtension;
    if (extension.empty() || extension.front() != '.') {
        extension.insert(extension.begin(), '.');
    }
    if (!IsPlainName(jobNumber)) {
        Fail("ERR_NO_LOCAL_FILE");
    }
    const std::string wanted = folder + jobNumber + extension;
    std::cout << "Looking for local job file " << wanted << std::endl;
    // With an error_code these file system tests answer false on failure instead of throwing.
    std::error_code error;
    if (std::filesystem::is_regular_file(wanted, error)) {
        return wanted;
    }
    // With folder "/jobs", extension "job" and number "A7", the exact try was "/jobs/A7.job"; the
    // listing also accepts "/jobs/a7.JOB" and "/jobs/00a7.job". The entry is returned in its own
    // spelling, which a case-sensitive file system needs.
    const std::string a = folder + "00" + jobNumber + extension;
    const std::string b = Lower(wanted);
    const std::string c = Lower(a);
    if (std::filesystem::is_directory(folder, error)) {
        NUtils::NFolder listing(folder);
        for (const std::string& entry : listing.GetFileList(false)) {
            const std::string lower = Lower(entry);
            if (lower == a || lower == b || lower == c) {
                return entry;
            }
        }
    }
    Fail("ERR_NO_LOCAL_FILE");
}

void NDcsConnectionToLocalFile::DownloadJob(const std::string& jobNumber, NDcsJobTarget& job,
                                            NDcsLensLookup* frameDatabase, NDcsLensLookup* drillDatabase)
{
    const std::string path = FindJobFile(jobNumber);
    NDcsIo* channel = GetActiveConnection(true);
    channel->Read(path);
    auto input = channel->GetInputStream();
    std::string text;
    input->Acquire();
    text = input->ReadString(static_cast<unsigned>(input->GetSize()));
    input->Clear();
    input->V();

    NDcsPacket packet(text);
    // Checked before the first copy and the parse, so a damaged file changes neither the job nor
    // the copies in temp/.
    if (!packet.IsValid()) {
        throw NUtils::NWException("Received CRC does not match calcualated CRC");
    }
    packet.WritePacket(FilePath("temp/LastJobDownload.job"), true);
    const bool frameFound = UpdateWithFrameData(packet, frameDatabase);
    // The drill database is asked only when the frame database found nothing.
    const bool drillFound = frameFound ? false : UpdateWithDrillData(packet, drillDatabase);
    job.Parse(packet);
    if (frameFound || drillFound) {
        job.SetNumber(job.GetNumber() + " (" + job.GetFrameDescription() + ")");
    }
    job.SetMergedWithFrameFile(frameFound);
    // Unlike LastJobDownload.job, this copy is written after the lookups and shows what they
    // added.
    packet.WritePacket(FilePath("temp/LastJob.job"), false);
}

bool NDcsConnectionToLocalFile::UpdateWithFrameData(NDcsPacket& packet, NDcsLensLookup* database)
{
    return NDcsSession::Lookup(packet, database);
}

bool NDcsConnectionToLocalFile::UpdateWithDrillData(NDcsPacket& packet, NDcsLensLookup* database)
{
    return NDcsSession::Lookup(packet, database);
}

bool NDcsConnectionToLocalFile::UpdateWithChemData(NDcsPacket& packet, NDcsLensLookup* database)
{
    return NDcsSession::Lookup(packet, database);
}
