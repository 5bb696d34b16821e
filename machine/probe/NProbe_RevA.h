#pragma once
// The probe on the servo drives. The probe sensor is the Z drive's second
// position ("APOS2"); the drive software of the X, Z and C drives records
// probe points while a PVT profile runs, searches the lens edge and runs the
// initial probing. The program writes drive variables, calls the drives'
// functions, polls their state from the parts update thread, reads the
// recorded points out of the drives' memory, turns them into probe points
// and keeps their raw values in a file per tip (temp/<tip>_ProbeDataIU.csv).
// While a probing profile runs it watches the probe value and stops the
// profile when the tip falls off the lens.
//
// What the drive software keeps (variables and memory):
//   Z drive: "APOS2" probe value, "vHomedProbe" calibrated flag, "vProbeData",
//     "vProbeCmpCtr", the edge search "vEdgeRange" (trigger level; 0 once the
//     result is there), "vEdgeX", "vEdgeC", "vEdgeP", and "vTargetProbeIU",
//     "vDeadbandIU";
//   each drive: "vTriggerAxis", "vProbingState" (above 1 while recording),
//     "vExpectedCount", "vProbeCounter", "vProbeTicks";
//   memory 0xFD00: recorded points (X and C drives: one position each; Z
//     drive: Z position and probe value, or X, Z and probe value for the
//     initial probing); 0xFE00 (X, C) or 0xFF00 (Z): expected positions.
// Probe values travel in probe internal units, positions in each drive's.
//
// Threads: SlowUpdate and FastUpdate run on the parts update thread, the
// commands and retrievals on the cycle or scheduler thread; each thread
// reaches the drives through its own channel.

#include "machine/probe/NProbe.h"
#include "machine/probe/NProbeCommand.h"

#include <atomic>

class NTechnosoftBoard;
class NTechnosoftMotionSystem;

class NProbe_RevA : public NProbe {
public:
    // Where the drives keep recorded points and the expected positions (words).
    static constexpr short kRecordedPointsAddress = static_cast<short>(0xFD00);
    static constexpr short kExpectedPointsAddress = static_cast<short>(0xFE00);
    static constexpr short kExpectedPointsAddressZ = static_cast<short>(0xFF00);
    // The most points a pass can record before the expected positions' area:
    // 4 words a point on the Z drive for full probing, 6 for initial probing.
    static constexpr long kMaxRecordedPoints = 128;
    static constexpr long kMaxInitialPoints = 85;

    // A new probe on the drives when the machine does not simulate and the revision is "A".
    static NProbe_RevA* CreateIfRevMatch(bool simulation, const std::string& revision, NMotionSystem* motionSystem,
                                         NTechnosoftGroup* group, NTechnosoftMotionSystem* technosoft,
                                         bool highResolution);

    NProbe_RevA(NMotionSystem* motionSystem, NTechnosoftGroup* group, NTechnosoftMotionSystem* technosoft,
                bool highResolution);
    ~NProbe_RevA() override;

    void RetrieveProbePointsFromBoards(bool append, bool lower) override;
    void SetBoardExpectedPoints(const std::vector<long>& positions) override;
    void RetrieveInitialProbePoints(bool append, bool lower) override;
    void UpdateRawPosition(bool sleepFirst, bool logChange, bool forceLog) override;
    void SetHasBeenCalibrated(bool calibrated) override;
    void TestReadOfMemory() override;
    void TestSetOfMemory() override;
    void SetTargetProbeAndDeadband(long target, long deadband) override;
    // The calibrated flag of the drive, the probe value, and an edge result
    // that a search is waiting for.
    bool SlowUpdate(bool profileRunning) override;
    // The drives' probing state (while the probe phase asks for it), and,
    // while a profile runs, the probe value and the fall-off watch.
    void FastUpdate(bool profileRunning) override;
    bool ResetInitFlagsIfNeeded(bool) override { return false; }

    // The raw-data file of a tip.
    static std::string RawDataFileName(bool lower);

    NUtils::NBoolParam& GetProbingFlag() { return mProbing; }

    class NRevACommand : public NProbeCommand {
    public:
        NRevACommand(NProbe_RevA* probe, const char* nameKey, const char* doError, const char* timeoutError,
                     uint32_t timeoutMs);
        void CheckPrecondition() override;

    protected:
        // Runs the part's init command first when it is not done.
        void InitFirst();

        NProbe_RevA* mRevA;
    };

    class NCommandInit : public NRevACommand {
    public:
        explicit NCommandInit(NProbe_RevA* probe);
        void ExecuteCommand() override;
        void CheckIsDone() override {}
    };

    class NCommandFindEdge : public NRevACommand {
    public:
        explicit NCommandFindEdge(NProbe_RevA* probe);
        void InitIfNeeded() override { InitFirst(); }
        void ExecuteCommand() override;
        void CheckIsDone() override;
    };

    class NCommandStartProbing : public NRevACommand {
    public:
        explicit NCommandStartProbing(NProbe_RevA* probe);
        void InitIfNeeded() override { InitFirst(); }
        void ExecuteCommand() override;
        void CheckIsDone() override;
        void ExecuteStop() override;
    };

    class NCommandStopProbing : public NRevACommand {
    public:
        explicit NCommandStopProbing(NProbe_RevA* probe);
        void ExecuteCommand() override;
        void CheckIsDone() override;
    };

    class NCommandInitialProbe : public NRevACommand {
    public:
        explicit NCommandInitialProbe(NProbe_RevA* probe);
        void InitIfNeeded() override { InitFirst(); }
        void ExecuteCommand() override;
        void CheckIsDone() override;
    };

    class NCommandLinearTest : public NRevACommand {
    public:
        explicit NCommandLinearTest(NProbe_RevA* probe);
        void ExecuteCommand() override;
        void CheckIsDone() override {}
    };

private:
    // The drive of the trigger axis, or none for another value.
    NTechnosoftBoard* TriggerDrive() const;
    // Ends the recording on the three drives and disarms the fall-off watch.
    void StopProbingStep(const NLogSource& log);
    void ReadAndLog(const NLogSource& log, const char* caller);
    // Converts a recorded point (internal units) and adds it to the tip's list.
    void AddRecordedPointIU(long x, long z, long c, long p, bool lower);
    // The stop-profile run and the kick-off error of a tip that left the lens.
    void HandleFallOff(double raw, double deadband);

    NTechnosoftBoard* mXDrive;
    NTechnosoftBoard* mZDrive;
    NTechnosoftBoard* mCDrive;
    NUtils::NBoolParam mProbing{false};
    std::atomic<int> mLastProbingState{0};
    std::atomic<int> mLastHomed{1};
};
