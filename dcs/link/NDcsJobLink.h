#pragma once
// The host link's neighbours made of the real classes: the job tray a
// download fills (with the operator's interpreter rules), the link settings
// kept in step with the host-link settings group, and the lens databases
// completing a downloaded packet.

#include "dcs/lensdb/NDcsLensDatabases.h"
#include "dcs/link/NDcsLinkSeams.h"

#include <optional>
#include <string>

#include "nutils/param/NObserver.h"

class NDcsInterpreter;
class NDcsOptions;

namespace NJob {
class NTray;
}

// A downloaded packet into a job tray. The interpreter, when given, applies
// its rules to a copy of the packet first; the link keeps what the host sent.
class NDcsTrayTarget : public NDcsJobTarget {
public:
    NDcsTrayTarget(NJob::NTray& tray, NDcsInterpreter* interpreter);

    void Parse(const NDcsPacket& packet) override;
    std::string GetNumber() const override;
    // The job number names the job file: a number the tray refuses (a frame
    // description behind it, for one) leaves the number as it was.
    void SetNumber(const std::string& number) override;
    std::string GetFrameDescription() const override;
    void SetMergedWithFrameFile(bool merged) override;

    // The job number the last packet parsed carries in its JOB record, as
    // the host sent it (before any interpreter rule); none without one.
    const std::optional<std::string>& GetPacketJob() const { return mPacketJob; }

private:
    NJob::NTray& mTray;
    NDcsInterpreter* mInterpreter;
    std::optional<std::string> mPacketJob;
};

// Job numbers as a lab writes them: blanks around a number and its leading
// zeros do not count ("0042" and " 42" are job 42).
bool NDcsSameJobNumber(const std::string& first, const std::string& second);
// Whether a request names a job at all (a frame-library or trace-only
// request carries none).
bool NDcsHasJobNumber(const std::string& number);

// The values of the host-link settings group that the link reads, copied on
// every change of one of them; the copy's observers are told afterwards.
class NDcsOptionsLink : public NDcsLinkOptions, public NUtils::NObserver {
public:
    explicit NDcsOptionsLink(NDcsOptions& options);
    ~NDcsOptionsLink() override;
    NDcsOptionsLink(const NDcsOptionsLink&) = delete;
    NDcsOptionsLink& operator=(const NDcsOptionsLink&) = delete;

    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

private:
    void CopyValues();

    NDcsOptions& mOptions;
};

// A lens database (frame, drill or chemistry) as the link's lookup.
template <class Database>
class NDcsDatabaseLookup : public NDcsLensLookup {
public:
    explicit NDcsDatabaseLookup(Database& database) : mDatabase(database) {}
    bool LoadInfo(NDcsPacket& packet) override { return mDatabase.LoadInfo(&packet); }

private:
    Database& mDatabase;
};
