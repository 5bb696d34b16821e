#pragma once
// Streams one axis profile into one drive's point buffer. A servo drive runs
// a PVT (or PT) profile from a buffer in its own memory and reports the
// buffer's state in PVTSTS (empty, low, full, exhaustion, integrity-counter
// error, the integrity counter it expects next). A sender prepares the drive
// for PVT or PT mode, sends the first point, then sends points whenever the
// drive reports its buffer low, until every point is sent, and turns the
// drive's error bits into errors.
//
// Three kinds: PVT (position, velocity and time per point), PT (position and
// time; it reuses the PVT preparation) and simulated (no drive: it plays the
// drive's buffer status in the program's copy of PVTSTS).
//
// Every point is put into drive units when the first point is sent, before
// the drive plays anything: while streaming, a point costs the sender a copy
// and the library call, whatever the profile. While streaming the sender also
// follows the drive playing its points on the profile's own times (the
// margin): a margin that runs low is logged as a warning, and when the
// drive's report of a low buffer is overdue by those times, or the drive must
// have run dry, the sender asks the drive for its buffer status itself
// instead of waiting for the report to come through the machine's I/O loop.
// A buffer that ran dry so ends the profile at once.
//
// Threads: everything runs on the motion-profile thread except
// UpdateObserver, which runs on whichever thread changes the PVTSTS copy (the
// profile thread reading it, or the thread that polls the drive messages). It
// only clears the loading flag, which is atomic.

#include "drive/access/NTechnosoftAxisTmlLib.h"
#include "drive/profile/NObserverRelay.h"
#include "drive/profile/NTechnosoftMotionProfileCounter.h"
#include "nutils/param/NObserver.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

class NPvtProfile;
class NTechnosoftMemory;
class NTechnosoftParameter_PVTSTS;

class NTechnosoftMotionProfileSender_Language : public NUtils::NWLanguageDefinition {
public:
    NTechnosoftMotionProfileSender_Language() : NWLanguageDefinition("NTechnosoft", "NTechnosoftMotionProfileSender")
    {
        LoadText();
    }
    void DefineText() override;
};

class NTechnosoftMotionProfileSender : public NUtils::NWLanguage,
                                       public NTechnosoftAxisTmlLib,
                                       public NUtils::NObserver {
public:
    // One point in drive units.
    struct PVT_IU {
        int64_t mPosition = 0;          // POStoIU of the point's position
        double mVelocity = 0.0;         // internal position units per sample
        uint32_t mTime = 0;             // samples
        uint16_t mIntegrityCounter = 0; // 0 to 127
    };

    // Between two points while loading, at most, and while preloading (a
    // third of it). A profile whose points play in less than the interval
    // is streamed faster: the gap is three quarters of its shortest point,
    // so the sender always gains on the drive while the buffer is low.
    static constexpr int kIntervalMs = 12;
    static constexpr int kPreloadIntervalMs = kIntervalMs / 3;
    // Points the drive's buffer holds.
    static constexpr int16_t kBufferLength = 220;
    // How often a sender that waits for a low buffer looks again.
    static constexpr uint64_t kIdlePollMs = 4;
    // A margin below this many points is logged as a warning, once until the
    // margin is back at the low-buffer level.
    static constexpr int kMarginWarningPoints = 25;
    // The least time between two reads of the buffer status the sender makes
    // itself (the drive's report being overdue, or the buffer dry).
    static constexpr uint64_t kStatusReadMs = 10;

    // The sender observes the board's PVTSTS copy through the relay when one
    // is given (the motion profile keeps one per board for its whole life),
    // directly otherwise.
    NTechnosoftMotionProfileSender(NTechnosoftBoardSettings* settings, NTechnosoftMemory* memory,
                                   NPvtProfile* axisProfile, NObserverRelay* relay = nullptr);
    ~NTechnosoftMotionProfileSender() override;
    NTechnosoftMotionProfileSender(const NTechnosoftMotionProfileSender&) = delete;
    NTechnosoftMotionProfileSender& operator=(const NTechnosoftMotionProfileSender&) = delete;
    // Stops hearing the status (the destructor does it too). An owner calls
    // it while the sender is whole: a status told meanwhile on another thread
    // must not reach a sender whose destructor has begun.
    void StopListening();

    // Prepares the drive (or the simulated status).
    virtual void InitProfile() = 0;
    // Raises the drive's buffer errors.
    virtual void CheckForError() = 0;
    virtual void SendFirstPoint(const PVT_IU& point) = 0;
    virtual void SendPoint(const PVT_IU& point) = 0;
    // Plays the drive draining its buffer; only the simulated sender does.
    virtual void UpdateForSimulation() {}
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    // Sends the profile's first point (an empty profile sends nothing) and
    // starts loading; a simulated profile writes nothing to the drive.
    void SendFirstPoint(bool simulated);
    // One step of the tight loading loop: checks the drive's errors, starts
    // loading when the buffer is low, stops when it is full, and sends the
    // next point when it is due. Returns whether a point was sent.
    //
    // Sends are scheduled on due times one gap apart, not one gap after the
    // previous send: a late wake-up leaves earlier due times behind, and the
    // loop sends one point per call until it is back on schedule, so lateness
    // never accumulates. The schedule starts again from now when loading
    // resumes after a full buffer and when the loop switches between
    // preloading and streaming.
    bool ExecuteLoadingProcess(bool preload);
    // Milliseconds until this sender has something to do: its next gap while
    // loading, the idle poll while it waits for the buffer to turn low, and
    // none worth a wait (0) when a point is due.
    uint64_t GetTimeToNextSend(bool preload) const;
    // The gap between two streamed points for this profile (set when the
    // first point is sent).
    int GetStreamingInterval() const { return mInterval; }
    // While streaming (loading without preload) the drive plays the points
    // from the first streaming step on, each for its own time: the margin is
    // the number of points sent that the drive has not yet played by then.
    // The smallest margin seen at any step until every point was sent;
    // kNoMargin when the sender never streamed. Below 1 the drive ran dry.
    static constexpr int kNoMargin = std::numeric_limits<int>::max();
    int GetSmallestBufferMargin() const { return mSmallestMargin; }
    // How often the margin fell below kMarginWarningPoints.
    int GetMarginWarnings() const { return mMarginWarnings; }
    // Reads of the buffer status the sender made itself while streaming.
    int GetStatusReads() const { return mStatusReads; }
    void UpdateProfileCounterLimit();
    bool IsAllDataSent() const { return mCounter.ReachLimit(); }
    bool IsBufferLow() const;
    bool IsBufferFull() const;
    // The buffer is empty without exhaustion.
    bool IsMotionComplete() const;
    // Reads PVTSTS from the drive (its observers are told when it changed).
    void ForceUpdateOfPVTSTS();
    uint64_t GetLastSentPointNumber() const { return mCounter.GetValue(); }
    size_t GetProfileSize() const;
    std::string GetSenderAxisName() const;
    // temp/<board>_pvtIU.csv with every point sent, when more than one was.
    void ExportProfileIU() const;

    const std::vector<PVT_IU>& GetSentPoints() const { return mSentPoints; }
    NTechnosoftMotionProfileCounter& GetCounter() { return mCounter; }
    bool IsLoading() const { return mLoading.load(); }

    // The velocity of point i in internal units per sample, from the
    // parabola through points i-1, i and i+1; 0 for the first and the last.
    double CalculateVelocity(size_t index) const;
    // The next point as computed ahead (a copy), with the counter's
    // integrity counter; computed now for a point that was not.
    PVT_IU GetNextPointIU() const;
    // Points in drive units computed ahead (the whole profile once the first
    // point was sent).
    size_t GetPreparedPoints() const { return mPrepared.size(); }

protected:
    NTechnosoftParameter_PVTSTS& Status() const;
    // Converts the profile's times to samples once (the profile remembers).
    void ConvertTimesOnce();
    // Sends the next point; false when the drive refused it because its
    // buffer is full (the point goes again once the buffer is low). A point
    // refused otherwise is tried once more after a pause; only a second
    // refusal, which ends the profile, is logged as an error.
    bool SendNextPoint();
    // The error a kind's SendPoint throws for a point the drive did not
    // take; the drive's reason is kept for the caller's log line.
    NUtils::NWException PointRefused(const char* key);
    // The drive's buffer is full, as the drive says when asked now.
    bool IsBufferFullNow();
    void UpdateCounters();
    // The low-buffer level by board name.
    int16_t LowBufferLevel() const;
    // Follows the drive playing the points on the profile's own times.
    void TrackMargin(uint64_t now);
    // Asks the drive for its buffer status when its low report is overdue by
    // the profile's times or its buffer must have run dry (at most once per
    // kStatusReadMs); a drive that reports exhaustion so ends the profile now.
    void WatchDrive(uint64_t now);
    // Computes every point of the profile in drive units, and its play time.
    void PreparePoints();
    // Point i in drive units, computed now (its integrity counter left 0).
    PVT_IU ComputePointIU(size_t index) const;
    // The streaming gap the profile's shortest point allows.
    int IntervalForProfile() const;
    // A point's play time in milliseconds, whether the profile's times are
    // still in milliseconds or already in samples.
    double PointMs(size_t index) const;

    NTechnosoftMemory* mMemory;
    NPvtProfile* mAxisProfile;
    NObserverRelay* mRelay;
    NTechnosoftMotionProfileCounter mCounter;
    std::vector<PVT_IU> mSentPoints;
    // When the next point is due (tick clock, ms); 0 sends at once.
    uint64_t mNextDue = 0;
    // Whether the last loading step was a preload; none before the first.
    int mLastPreload = -1;
    // The drive's play of the streamed points as the sender reckons it.
    bool mStreaming = false;
    uint64_t mStreamStart = 0;
    size_t mPlayed = 0;
    double mPlayedMs = 0.0;
    int mSmallestMargin = kNoMargin;
    int mMargin = kNoMargin;
    int16_t mLowLevel = 100;
    bool mMarginWarned = false;
    int mMarginWarnings = 0;
    // Points played (as reckoned) when the sender last stopped loading on a
    // full buffer; -1 while it loads.
    int64_t mPlayedAtFull = -1;
    uint64_t mNextStatusRead = 0;
    int mStatusReads = 0;
    // The profile in drive units (integrity counters left 0) and each
    // point's play time in milliseconds, computed when the first point goes.
    std::vector<PVT_IU> mPrepared;
    std::vector<double> mPlayMs;
    std::atomic<bool> mLoading{false};
    int mInterval = kIntervalMs;
    // The drive's reason for the last refused point, and the sender's key for it.
    std::string mRefusal;
    const char* mRefusalKey = "UNABLE_TO_SEND_NEXT_PVT_POINT";
};

class NTechnosoftMotionProfileSender_PVT : public NTechnosoftMotionProfileSender {
public:
    using NTechnosoftMotionProfileSender::NTechnosoftMotionProfileSender;
    using NTechnosoftMotionProfileSender::SendFirstPoint;

    void InitProfile() override;
    void CheckForError() override;
    void SendFirstPoint(const PVT_IU& point) override;
    void SendPoint(const PVT_IU& point) override;

    // The drive variable PVTBUFLEN := 220.
    virtual void SetBufferSize();
    // "SETPVT 0x%04X".
    virtual void SetOperationMode(unsigned mode);
    // "MODE PVT".
    virtual void SetMode();

    void SetLowBufferValue(int16_t level);
    void SetEventsEnabled(bool enabled);
    void SetCommandPositionAbsolute();
    void SetPositionningFromReference();

protected:
    // Runs one TML text; any error becomes key with it as child.
    void ExecuteStep(const std::string& text, const char* key, bool withAxisVariables);
};

class NTechnosoftMotionProfileSender_PT : public NTechnosoftMotionProfileSender_PVT {
public:
    using NTechnosoftMotionProfileSender_PVT::NTechnosoftMotionProfileSender_PVT;
    using NTechnosoftMotionProfileSender::SendFirstPoint;

    void SendFirstPoint(const PVT_IU& point) override;
    void SendPoint(const PVT_IU& point) override;
    void SetBufferSize() override;
    void SetOperationMode(unsigned mode) override;
    void SetMode() override;
};

class NTechnosoftMotionProfileSender_Simulated : public NTechnosoftMotionProfileSender {
public:
    // Drain step of the simulated buffer.
    static constexpr uint64_t kDrainIntervalMs = 8;

    using NTechnosoftMotionProfileSender::NTechnosoftMotionProfileSender;
    using NTechnosoftMotionProfileSender::SendFirstPoint;

    void InitProfile() override;
    void CheckForError() override {}
    void SendFirstPoint(const PVT_IU& point) override;
    void SendPoint(const PVT_IU& point) override;
    void UpdateForSimulation() override;

    uint32_t GetFillLevel() const { return mFillLevel; }

private:
    uint32_t mFillLevel = 0;
    uint16_t mSimulatedCounter = 0;
    uint64_t mLastDrain = 0;
};
