/*
 * Stands in for the probe hardware with commands that finish at once: an edge search stores a
 * fixed result, and starting or stopping probing only switches a flag. Each command works in two
 * steps, the execute step changing state on the probe object and the done check reading that state
 * back and raising an error if it is not as expected. The start and stop commands share
 * mSimulatedProbing, which they also observe, while the two edge commands share the stored edge
 * result. No drive is addressed in this code.
 */
#include "machine/probe/NProbe_Simulated.h"

namespace {
constexpr const char* kProbeSimulatedParent = "NProbe_Simulated";
} // namespace

// Returns null when the revision check fails, so a caller has to test the result before using it.
// The probe is created with new and handed over as a raw pointer; nothing here keeps or deletes
// it.
NProbe_Simulated* NProbe_Simulated::CreateIfRevMatch(bool simulation, const std::string& revision,
                                                     NSimulator* simulator, NMotionSystem* motionSystem,
                                                     NTechnosoftGroup* group, NTechnosoftMotionSystem* technosoft,
                                                     bool highResolution)
{
    if (!NPart::IsSimulationRev(simulation, revision))
        return nullptr;
    return new NProbe_Simulated(simulator, motionSystem, group, technosoft, highResolution);
}

NProbe_Simulated::NProbe_Simulated(NSimulator* simulator, NMotionSystem* motionSystem, NTechnosoftGroup* group,
                                   NTechnosoftMotionSystem*, bool highResolution)
    : NProbe("Simulated", motionSystem, group, highResolution), mSimulator(simulator)
{
    // The flag is initialised before the commands are built, because the start and stop commands
    // observe it in their constructors.
    mSimulatedProbing.Init(false, "SimulatedProbing");

    auto* init = new NCommandInit(this);
    AddCommand(init, false);
    SetInitCommand(init);
    mCommandFindEdge = new NCommandFindEdge(this);
    AddCommand(mCommandFindEdge, false);
    mCommandStartProbing = new NCommandStartProbing(this);
    AddCommand(mCommandStartProbing, false);
    mCommandStopProbing = new NCommandStopProbing(this);
    AddCommand(mCommandStopProbing, false);
    mCommandInitialProbe = new NCommandInitialProbe(this);
    AddCommand(mCommandInitialProbe, false);
    mCommandLinearTest = new NCommandLinearTest(this);
    AddCommand(mCommandLinearTest, true);
    // Only the stop command is marked this way; it is the one that lowers the flag the start
    // command raises.
    mCommandStopProbing->ExecuteWhenStopping();

    LoadSetup(true);
    UpdateReadingMM();
    UpdateThickness();
    // A simulated probe has no stylus to calibrate against a disk: it reads
    // the simulated lens as it is, also on a machine whose other parts run
    // on their hardware variants.
    mHasBeenCalibrated.SetValue(true);
}

// The commands hold pointers to this probe, and two of them observe its flag, so they are deleted
// here, while the probe's members still exist.
NProbe_Simulated::~NProbe_Simulated() { DeleteAllCommands(); }

// ---------------------------------------------------------------------------

NProbe_Simulated::NCommandImmediate::NCommandImmediate(NProbe_Simulated* probe, const char* nameKey,
                                                       const char* doError, const char* timeoutError,
                                                       uint32_t timeoutMs, bool powerLineCheck)
    : NProbeCommand(probe, nameKey, kProbeSimulatedParent, doError, timeoutError, timeoutMs),
      mPowerLineCheck(powerLineCheck)
{
    // The same argument decides both this call and the test in CheckPrecondition, so the two
    // cannot disagree. Init and the linear test pass false; the edge searches pass true and need
    // the main power line.
    if (!powerLineCheck)
        DisablePowerLineCheck();
    Update();
}

void NProbe_Simulated::NCommandImmediate::CheckPrecondition()
{
    if (mPowerLineCheck)
        mProbe->CheckMainPowerLine();
}

NProbe_Simulated::NCommandInit::NCommandInit(NProbe_Simulated* probe)
    : NCommandImmediate(probe, "COMMAND_INIT", "ERR_UNABLE_INIT", "ERR_INIT_TIMEOUT", 5000, false)
{
}

NProbe_Simulated::NCommandEdgeSearch::NCommandEdgeSearch(NProbe_Simulated* probe, const char* nameKey,
                                                         const char* doError, const char* timeoutError)
    : NCommandImmediate(probe, nameKey, doError, timeoutError, 30000, true), mSimulated(probe)
{
    AllowRedo(true);
    // Update runs again because the call in the NCommandImmediate constructor came before
    // AllowRedo.
    Update();
}

void NProbe_Simulated::NCommandEdgeSearch::CheckIsDone()
{
    // ExecuteCommand stores its result before it returns, so this check has nothing to wait for
    // and raises only if the result is gone again.
    if (!mSimulated->IsFindEdgeResultPresent())
        Raise("NO_EDGE_DETECTED");
}

void NProbe_Simulated::NCommandEdgeSearch::ExecuteCommand()
{
    // The old result is reset first, so that the done check judges this search and not an earlier
    // one. Repeated searches give the same X and C, since both are constants.
    mSimulated->ResetEdgeResult();
    mSimulated->StoreEdgeResult(kSimulatedEdgeX, kSimulatedEdgeC, 0.0);
}

NProbe_Simulated::NCommandFindEdge::NCommandFindEdge(NProbe_Simulated* probe)
    : NCommandEdgeSearch(probe, "COMMAND_FIND_EDGE", "ERR_UNABLE_TO_FIND_EDGE", "TIMEOUT_TO_FIND_EDGE")
{
}

NProbe_Simulated::NCommandInitialProbe::NCommandInitialProbe(NProbe_Simulated* probe)
    : NCommandEdgeSearch(probe, "COMMAND_INITIAL_PROBE", "ERR_UNABLE_TO_INITIAL_PROBE", "TIMEOUT_TO_INITIAL_PROBE")
{
}

NProbe_Simulated::NCommandLinearTest::NCommandLinearTest(NProbe_Simulated* probe)
    : NCommandImmediate(probe, "COMMAND_LINEARTEST", "ERR_UNABLE_INIT", "ERR_INIT_TIMEOUT", 5000, false)
{
}

// ---------------------------------------------------------------------------

NProbe_Simulated::NCommandStartProbing::NCommandStartProbing(NProbe_Simulated* probe)
    : NProbeCommand(probe, "COMMAND_START_PROBING", kProbeSimulatedParent, "ERR_UNABLE_TO_START_PROBING",
                    "TIMEOUT_TO_START_PROBING", 5000),
      mSimulated(probe)
{
    Observe(probe->mSimulatedProbing);
    Update();
}

void NProbe_Simulated::NCommandStartProbing::CheckPrecondition() { mProbe->CheckMainPowerLine(); }

void NProbe_Simulated::NCommandStartProbing::ExecuteCommand()
{
    // With mClearPoints set, the points of both tips go, whichever tip is about to probe. With it
    // unset, a second pass starts with the first pass's points still in the lists. Clearing comes
    // before the flag rises, so an observer that sees probing active finds the lists already
    // emptied.
    if (mProbe->mClearPoints) {
        mProbe->mUpperProbeData.ClearPoints();
        mProbe->mLowerProbeData.ClearPoints();
    }
    mSimulated->mSimulatedProbing.SetValue(true);
}

void NProbe_Simulated::NCommandStartProbing::CheckIsDone()
{
    // The flag was set during execution, so this raises only if something lowered it in between,
    // as the stop command does.
    if (!mSimulated->mSimulatedProbing.GetValue())
        Raise("PROBING_FLAG_NOT_SET");
}

NProbe_Simulated::NCommandStopProbing::NCommandStopProbing(NProbe_Simulated* probe)
    : NProbeCommand(probe, "COMMAND_STOP_PROBING", kProbeSimulatedParent, "ERR_UNABLE_TO_STOP_PROBING",
                    "TIMEOUT_TO_STOP_PROBING", 5000),
      mSimulated(probe)
{
    Observe(probe->mSimulatedProbing);
    Update();
}

void NProbe_Simulated::NCommandStopProbing::CheckPrecondition() { mProbe->CheckMainPowerLine(); }

// Stopping without a preceding start also succeeds: the flag stays false and the done check
// passes.
void NProbe_Simulated::NCommandStopProbing::ExecuteCommand() { mSimulated->mSimulatedProbing.SetValue(false); }

void NProbe_Simulated::NCommandStopProbing::CheckIsDone()
{
    if (mSimulated->mSimulatedProbing.GetValue())
        Raise("PROBING_FLAG_NOT_SET");
}
