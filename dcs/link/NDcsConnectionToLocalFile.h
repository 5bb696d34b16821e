#pragma once
// A job read from a DCS packet file in a local folder: found by job number
// (letter case and a "00" prefix tolerated), CRC-checked, copied into temp/,
// completed from the lens databases and parsed into the job.

#include "dcs/link/NDcsConnection.h"

#include <string>

class NDcsConnectionToLocalFile : public NDcsConnection {
public:
    // The environment carries the job folder and extension.
    explicit NDcsConnectionToLocalFile(const NDcsEnvironment& environment);

    void DownloadJob(const std::string& jobNumber, NDcsJobTarget& job, NDcsLensLookup* frameDatabase,
                     NDcsLensLookup* drillDatabase);
    // The file the job number resolves to; ERR_NO_LOCAL_FILE when none.
    std::string FindJobFile(const std::string& jobNumber) const;

    bool UpdateWithFrameData(NDcsPacket& packet, NDcsLensLookup* database);
    bool UpdateWithDrillData(NDcsPacket& packet, NDcsLensLookup* database);
    bool UpdateWithChemData(NDcsPacket& packet, NDcsLensLookup* database);

    // Folder that holds temp/ (the working folder by default).
    void SetWorkingFolder(const std::string& folder) { mWorkingFolder = folder; }

private:
    std::string FilePath(const char* name) const;
    std::string mWorkingFolder;
};
