#pragma once
// The probe of a simulated machine. It keeps the whole base (settings,
// readings, tips, conversions, profile hand-over) but talks to no drive: the
// drive operations do nothing, the raw value keeps what it holds, and the
// commands succeed at once, except start and stop probing, which switch a
// simulated probing flag. No drive records points here; the simulated
// probing fills the point lists through AddProbeReading.

#include "machine/probe/NProbe.h"
#include "machine/probe/NProbeCommand.h"

class NSimulator;
class NTechnosoftMotionSystem;

class NProbe_Simulated : public NProbe {
public:
    // A new simulated probe when the revision asks for simulation, else none.
    static NProbe_Simulated* CreateIfRevMatch(bool simulation, const std::string& revision, NSimulator* simulator,
                                              NMotionSystem* motionSystem, NTechnosoftGroup* group,
                                              NTechnosoftMotionSystem* technosoft, bool highResolution);

    NProbe_Simulated(NSimulator* simulator, NMotionSystem* motionSystem, NTechnosoftGroup* group,
                     NTechnosoftMotionSystem* technosoft, bool highResolution);
    ~NProbe_Simulated() override;

    void RetrieveProbePointsFromBoards(bool, bool) override {}
    void SetBoardExpectedPoints(const std::vector<long>&) override {}
    void RetrieveInitialProbePoints(bool, bool) override {}
    void UpdateRawPosition(bool, bool, bool) override {}
    void SetHasBeenCalibrated(bool calibrated) override { mHasBeenCalibrated.SetValue(calibrated); }
    void SetTargetProbeAndDeadband(long, long) override {}

    // A command that is done at once and does nothing.
    class NCommandImmediate : public NProbeCommand {
    public:
        NCommandImmediate(NProbe_Simulated* probe, const char* nameKey, const char* doError, const char* timeoutError,
                          uint32_t timeoutMs, bool powerLineCheck);
        void CheckPrecondition() override;
        void ExecuteCommand() override {}
        void CheckIsDone() override {}

    private:
        bool mPowerLineCheck;
    };

    class NCommandInit : public NCommandImmediate {
    public:
        explicit NCommandInit(NProbe_Simulated* probe);
    };

    // An edge search: the simulated lens has its edge where the machine
    // starts, and each search finds it at once (so it runs every time).
    class NCommandEdgeSearch : public NCommandImmediate {
    public:
        NCommandEdgeSearch(NProbe_Simulated* probe, const char* nameKey, const char* doError,
                           const char* timeoutError);
        void ExecuteCommand() override;
        void CheckIsDone() override;

    private:
        NProbe_Simulated* mSimulated;
    };

    class NCommandFindEdge : public NCommandEdgeSearch {
    public:
        explicit NCommandFindEdge(NProbe_Simulated* probe);
    };

    class NCommandInitialProbe : public NCommandEdgeSearch {
    public:
        explicit NCommandInitialProbe(NProbe_Simulated* probe);
    };

    class NCommandLinearTest : public NCommandImmediate {
    public:
        explicit NCommandLinearTest(NProbe_Simulated* probe);
    };

    class NCommandStartProbing : public NProbeCommand {
    public:
        explicit NCommandStartProbing(NProbe_Simulated* probe);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;

    private:
        NProbe_Simulated* mSimulated;
    };

    class NCommandStopProbing : public NProbeCommand {
    public:
        explicit NCommandStopProbing(NProbe_Simulated* probe);
        void CheckPrecondition() override;
        void ExecuteCommand() override;
        void CheckIsDone() override;

    private:
        NProbe_Simulated* mSimulated;
    };

    NUtils::NBoolParam& GetSimulatedProbing() { return mSimulatedProbing; }

    // Where the simulated edge search finds the edge (mm, degrees, mm).
    static constexpr double kSimulatedEdgeX = 1.0;
    static constexpr double kSimulatedEdgeC = 1.0;

private:
    NSimulator* mSimulator;
    NUtils::NBoolParam mSimulatedProbing{false};
};
