#pragma once
// The edger's session with a laboratory host: channel set-up from the DCS
// options, the DCS initialisation (REQ=INI and the edger's INI answer), and
// job downloads by number that fill a job and keep copies of the packet.

#include "dcs/link/NDcsConnection.h"

#include <cstdint>
#include <string>

class NDcsConnectionToHost : public NDcsConnection {
public:
    // Observes the options and sets up the channels; channel errors leave the
    // constructor. The options must outlive the connection.
    NDcsConnectionToHost(const NDcsEnvironment& environment, NDcsLinkOptions& options);
    ~NDcsConnectionToHost() override;

    // Stamps the connect time, then initialises when the init type asks for it.
    void ConnectToHost();
    // Auto init type: waits up to 5000 ms for the host, then runs the INI
    // exchange. A host that never came raises ERR_NO_RESPONSE_FROM_HOST, so a
    // link that did not initialise is never taken as connected.
    void InitializeIfNeeded();
    // Requests the job (no sooner than the request delay after connecting),
    // receives and checks it, completes it from the databases, fills the job.
    void DownloadJob(const std::string& jobNumber, NDcsJobTarget& job, NDcsLensLookup* frameDatabase,
                     NDcsLensLookup* drillDatabase);
    bool IsReady() const;
    // True once the host has closed the line of a TCP client (or it failed):
    // such a line does not come back by itself.
    bool IsLineLost() const;
    std::int32_t GetNegotiatedFormat() const { return mNegotiatedFormat; }
    [[noreturn]] void SendJobPacket(const std::string& jobNumber, const NDcsPacket& packet);

    bool UpdateWithFrameData(NDcsPacket& packet, NDcsLensLookup* database);
    bool UpdateWithDrillData(NDcsPacket& packet, NDcsLensLookup* database);
    bool UpdateWithChemData(NDcsPacket& packet, NDcsLensLookup* database);

    // Where the two copies of the last job go (the working folder by default).
    void SetWorkingFolder(const std::string& folder) { mWorkingFolder = folder; }

    // The host's packet must carry STATUS with 0 as its first value;
    // otherwise ERR_STATUS with the STATUS record (or "no STATUS") as STRING_A.
    void CheckStatus(const NDcsPacket& packet) const;

private:
    std::string FilePath(const char* name) const;

    NDcsLinkOptions& mLinkOptions;
    std::int32_t mNegotiatedFormat = -1;
    std::string mWorkingFolder;
};
