/*
 * Runs one probing phase of the planner on the lens in the chuck, or makes up its readings from
 * the job when probing is simulated. ExecuteState prepares the probe and picks the real or
 * simulated route. On the real route the lens is checked for first, an uncut blank by stepping the
 * lower tip upwards, and then ProbeLensUsingProfile chooses the measuring routine by phase type.
 * Results go to curves held in the shared status, and reprobes and loops work through the shared
 * process queue. GetNextState relies on the queue as ExecuteState left it, so it belongs after it.
 */
#include "cycle/states/probe/PROBE_PHASE.h"

#include "cycle/engine/NCycleCommand.h"
#include "cycle/states/probe/NFrontSearch.h"
#include "cycle/states/process/ProcessSuccessors.h"
#include "edgeprofile/NLensCurveProbed.h"
#include "edgeprofile/NProbeData.h"
#include "job/lens/NLensCurve.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/counters/NCounters.h"
#include "machine/axis/NAxisPart.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/part/NPartCommand.h"
#include "machine/prefs/NPreferences.h"
#include "machine/probe/NProbe.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NThread.h"
#include "tooling/NChuckStore.h"
#include "tooling/NMaterialLibrary.h"
#include "tooling/NProcessData.h"
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/phase/probe/NProbePhaseBase.h"
#include "toolpath/planner/NToolPath.h"
#include "toolpath/point/NCycleParams.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <optional>

using namespace NUtils;

// The %STRING_A% to %STRING_F% marks are filled by NoFrontSurfaceError, so a mark added or renamed
// here must be set there too. STRING_E and STRING_F are set only for ERR_NO_FRONT_UNDER_OUTLINE.
void NEdgerCycleStates::PROBE_PHASE_Language::DefineText()
{
    SetText("ERR_PROBES_FELL_OFF_LENS", "The probes fell off the lens during probing.");
    SetText("MSG_PROBES_FELL_OFF_LENS_REPROBE",
            "The probes fell off the lens during probing.  Would you like to reprobe 2mm smaller?");
    SetText("ERR_NO_LENS_DETECTED", "No lens was detected.");
    SetText("ERR_WRONG_NUMBER_POINTS", "The wrong number of probe points was received from the hardware.");
    SetText("ERR_INCONSISTENT_PROBE_DATA",
            "The recorded probe readings are inconsistent. Would you like to reprobe 2mm smaller?");
    SetText("ERR_RESTART_NEEDED", "Please reboot the machine, after homing is complete");
    SetText("ERR_STOPPING_CYCLE",
            "The probe data was not valid for this lens, stopping cycle and resetting machine.");
    SetText("ERR_INVALID_PROBE_DATA",
            "The probe data recorded for this lens does not match expected data, stopping cycle");
    SetText("ERR_UNKNOWN_PROBING", "Verifying probe data for unknown probing cycle");
    SetText("ERR_NO_TOOLPATH", "No probe toolpath is defined for initial probing and it is required.");
    SetText("ERR_LACK_PULLOFF", "The lens has an effective diameter (longest radius from center of block * 2) "
                                "larger then this machine supports");
    SetText("ERR_INVALID_BLOCKING", "The unable to probe lens at final lens radius, invalid blocking detected");
    SetText("ERR_CUTOUT_DETECTED", "The effective radius of the lens blank is smaller than the max radius of the shape.");
    SetText("ERR_CLOSE_CUTOUT",
            "Lens is close to cutout.  Manually enter the lens blank Center Thickness, Diameter, and Front Curve.");
    SetText("ERR_LENS_RECUT", "Recut Safety Detected a Full Lens, cannot process lens in Recut Modes");
    SetText("ERR_NO_PULL_OFF", "Did not detect falling off lens");
    SetText("ERR_NO_FRONT_SURFACE",
            "The probe found no front surface %STRING_A% mm from the block centre, searched from %STRING_B% to "
            "%STRING_C% mm above the chuck face (a flat front up to the steepest front the machine takes, "
            "%STRING_D% D). Check that a blank is in the chuck and that its front is not steeper.");
    SetText("ERR_NO_FRONT_UNDER_OUTLINE",
            "The probe found no front surface %STRING_A% mm from the block centre, searched from %STRING_B% to "
            "%STRING_C% mm above the chuck face (a flat front up to the steepest front the machine takes, "
            "%STRING_D% D). This lens's outline reaches %STRING_E% mm from the block centre: the blank may be "
            "smaller than the outline (%STRING_F% mm across). Check that a blank that covers the outline is in the "
            "chuck and that its front is not steeper.");
}

namespace NEdgerCycleStates {

// The tip radius is read once, here. A machine without a probe leaves it at its default instead of
// throwing, so the state can still be built.
PROBE_PHASE::PROBE_PHASE(NEdgerCycleStatus* status, NMachine* machine, ProcessQueue* processStates)
    : NEdgerCycleProcessState(status, machine, processStates), NWLanguage(PROBE_PHASE_Language().GetClassID())
{
    if (NProbe* probe = machine->GetProbe())
        tipsRadius = probe->mProbeTipsRadius.GetValue();
}

PROBE_PHASE::PROBE_PHASE(const PROBE_PHASE& other)
    : NEdgerCycleProcessState(other), NWLanguage(other), lowerStartReading(other.lowerStartReading),
      upperStartReading(other.upperStartReading), reprobeRequested(other.reprobeRequested),
      tipsRadius(other.tipsRadius)
{
}

// Switches off the polling that ExecuteState switched on, also when ExecuteState ended in an
// exception. The machine must outlive the state. The probe is fetched directly because Probe()
// throws when there is none, which a destructor must not do.
PROBE_PHASE::~PROBE_PHASE()
{
    if (NProbe* probe = machine->GetProbe())
        probe->mEnableProbeVarPolls.SetValue(false);
}

// Never returns null: callers use the result unchecked and rely on the throw.
NProbe& PROBE_PHASE::Probe() const
{
    NProbe* probe = machine->GetProbe();
    if (probe == nullptr)
        throw NWException("The machine has no probe");
    return *probe;
}

// Any eye side other than the right one yields the left lens.
NJob::NLens& PROBE_PHASE::EyeLens() const
{
    return status->eyeSide.GetValue() == NEdgerCycleStatus::kRightEye ? status->tray->RightLens
                                                                      : status->tray->LeftLens;
}

// Looks only at the front of the queue, so a probing phase further back does not count as a retry.
bool PROBE_PHASE::RetryQueued() const
{
    return processStates != nullptr && !processStates->empty() &&
           dynamic_cast<PROBE_PHASE*>(processStates->front().get()) != nullptr;
}

// Copies out the points flagged for measuring and keeps their order along the path.
std::vector<NToolPathPoint> PROBE_PHASE::Measured(const std::vector<NToolPathPoint>& path)
{
    std::vector<NToolPathPoint> measured;
    for (const NToolPathPoint& point : path)
        if (point.GetMeasurePoint())
            measured.push_back(point);
    return measured;
}

// The phase must be set and have a tool path; ExecuteState returns before probing when either is
// lacking.
std::vector<NToolPathPoint> PROBE_PHASE::MeasuredPoints() const { return Measured(*phase->GetToolPath()); }

// Asks the planner's probe phase for the radius at the angle of the path's first point, so the
// path must not be empty. A phase of another kind gives the minimum back unchanged.
double PROBE_PHASE::SmallProbeRadius(double minimum) const
{
    if (const auto* probePhase = dynamic_cast<const NProbePhaseBase*>(phase))
        return probePhase->GetSmallProbeRadius(phase->GetToolPathPoint(0).GetC(), minimum);
    return minimum;
}

int PROBE_PHASE::InitProbeStyle() const
{
    return status->preferences != nullptr ? status->preferences->InitProbeStyle.GetId() : 0;
}

bool PROBE_PHASE::SimulateProbing() const
{
    return status->preferences != nullptr && status->preferences->SimulateProbing.GetValue();
}

// Text beyond 1023 characters is cut off. The finished text is passed on through "%s", so a
// percent sign in it is not taken for a format a second time.
void PROBE_PHASE::Log(int category, int level, const char* format, ...) const
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    NLog::Log(logSourcePointer, category, level, "%s", text);
}

void PROBE_PHASE::ExecuteState()
{
    NProbe& probe = Probe();
    probe.mEnableProbeVarPolls.SetValue(true);
    SetCycleType();
    // The tips' coordinate systems need the installed chuck and clamp before any height is
    // converted; FindFrontSurface turns its heights into axis targets through the lower tip's
    // system.
    if (NChuckStore* chucks = machine->GetProcessData()->GetChuckStore()) {
        NChuck* chuck = chucks->GetCurrentlyInstalledChuck(false);
        NTopSideClamp* clamp = chucks->GetCurrentlyInstalledClamp(false);
        probe.GetUpperTip().GetProbeCoordinateSystem().SetCurrentChuck(chuck);
        probe.GetLowerTip().GetProbeCoordinateSystem().SetCurrentChuck(chuck);
        probe.GetUpperTip().GetProbeCoordinateSystem().SetCurrentClamp(clamp);
        probe.GetLowerTip().GetProbeCoordinateSystem().SetCurrentClamp(clamp);
    }
    // A missing path is an error only when a real lens would be probed; a simulated machine or
    // simulated probing just skips the phase.
    if (phase == nullptr || phase->GetToolPath()->empty()) {
        Log(NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Skipping probing phase ... no tool path generated.");
        if (!machine->InSimulation() && !SimulateProbing())
            throw NWException(this, "ERR_NO_TOOLPATH");
        return;
    }
    // Cleared before each run, so a request left from an earlier run or carried over by a copy
    // does not keep the retry phase in the queue.
    reprobeRequested = false;
    if (SimulateProbing())
        ExecuteSimulatedProbing();
    else
        ExecuteProbing();
    // After a reprobe request the queue stays as it is, since the retry at its front is then
    // wanted.
    if (reprobeRequested || processStates == nullptr || processStates->empty())
        return;
    // A retry probing phase behind this one that the planner does not need
    // (no reprobe was asked) is dropped.
    const NEdgerCycleProcessState& next = *processStates->front();
    if (next.GetPhase() != nullptr && !next.GetPhase()->NeedToExecute())
        processStates->erase(processStates->begin());
}

NCycleState* PROBE_PHASE::GetNextState(NCycleCommand* command)
{
    if (command != nullptr && !command->HasBeenProcessed())
        command->SetHasBeenProcessed();
    // ProbeLoop counts the repeats still to come: a value of 2 gives this run and two more, taking
    // it to 1 and then 0. The repeat shares the same planner phase and goes to the front of the
    // queue, ahead of the phases already waiting.
    if (IsPhaseLooping() && processStates != nullptr) {
        status->preferences->ProbeLoop.SetValue(status->preferences->ProbeLoop.GetValue() - 1);
        auto again = std::make_unique<PROBE_PHASE>(status, machine, processStates);
        again->SetPhase(phase);
        processStates->insert(processStates->begin(), std::move(again));
    }
    return MakeSelectNextPhase(status, machine);
}

// Called before ExecuteState checks for a phase, so a null phase must be tolerated here; it counts
// as type 0.
void PROBE_PHASE::SetCycleType()
{
    const int type = phase != nullptr ? phase->GetPhaseType() : 0;
    status->cycleType.SetValue(type == NCyclePhase::PHASE_INITIAL_PROBING || type == NCyclePhase::PHASE_RECUT_PROBING
                                   ? 1
                                   : 3);
}

// Only full probing repeats; initial and recut probing ignore the counter. A true result also
// guarantees the preferences that GetNextState then uses unchecked.
bool PROBE_PHASE::IsPhaseLooping() const
{
    return status->preferences != nullptr && status->preferences->ProbeLoop.GetValue() > 0 && phase != nullptr &&
           phase->GetPhaseType() == NCyclePhase::PHASE_PROBING;
}

void PROBE_PHASE::ExecuteProbing()
{
    NCounters* counters = machine->GetCounters();
    if (counters != nullptr)
        counters->StartProbePhase();
    // False on a simulated machine, whose tips meet nothing, and after the operator's stop. In
    // both cases a missing reading says nothing about the lens, so the checks below are skipped.
    const bool checked = TipsTouchTheLens() && !status->IsStopRequested();
    if (phase->GetPhaseType() == NCyclePhase::PHASE_INITIAL_PROBING) {
        // The uncut blank's front may stand well above the chuck face where
        // the tip starts: the tip looks for it first (a simulated machine
        // has no tip to look with).
        const double radius = phase->GetToolPathPoint(0).GetX();
        double lowest = 0.0;
        double highest = 0.0;
        if (checked && !FindFrontSurface(radius, lowest, highest)) {
            // The counter is closed before the error is raised, because a throw would skip the
            // closing call at the end of the method.
            if (counters != nullptr)
                counters->EndProbePhase();
            NoFrontSurface(radius, lowest, highest);
        }
    } else if (checked &&
               std::fabs(Probe().mProbeReading.GetValue()) < kNoLensReading) {
        if (counters != nullptr)
            counters->EndProbePhase();
        throw NCycleStopException(GetStringID("ERR_NO_LENS_DETECTED"));
    }
    // Curves from an earlier pass are dropped before measuring, so they can't be taken for this
    // pass's result if it fails. Full probing and initial probing each clear only their own pair.
    if (phase->GetPhaseType() == NCyclePhase::PHASE_PROBING) {
        status->lowerSectorCurve.reset();
        status->upperSectorCurve.reset();
    } else if (phase->GetPhaseType() == NCyclePhase::PHASE_INITIAL_PROBING) {
        status->initialLowerCurve.reset();
        status->initialUpperCurve.reset();
    }
    ProbeLensUsingProfile();
    if (counters != nullptr)
        counters->EndProbePhase();
}

// The decentration case has to be tested first, because the plain initial case after it matches
// each initial probing. A phase type that is not listed throws rather than moving the machine.
void PROBE_PHASE::ProbeLensUsingProfile()
{
    const int type = phase->GetPhaseType();
    if (type == NCyclePhase::PHASE_INITIAL_PROBING && phase->NeedDecentration())
        ProbeLensUsingProfileForDecentration();
    else if (type == NCyclePhase::PHASE_INITIAL_PROBING)
        ProbeLensForInitialProbing();
    else if (type == NCyclePhase::PHASE_PROBING || type == NCyclePhase::PHASE_RECUT_PROBING)
        ProbeLensForFullProbing();
    else
        throw NWException("End of probe lens using profile");
}

// Computes the readings from the job's curves at the path's measure points and hands them to
// VerifyAndSetProbeData, without moving an axis. The planner's lens is preferred; the job's lens
// for the current eye stands in when the phase has none.
void PROBE_PHASE::ExecuteSimulatedProbing()
{
    Log(NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Simulate probing by sector...");
    NThread::Sleep(500);
    NJob::NLens* lens = phase->mLens != nullptr ? phase->mLens : &EyeLens();
    const double frontBase = lens->FrontCurve.BaseCurve.GetValue();
    const double thickness = lens->Thickness.GetValue();
    NJob::NLensCurve front(true, "", nullptr);
    NJob::NLensCurve back(false, "", nullptr);
    // Base and cross curve get the same value, so the simulated front is spherical, while the back
    // keeps its own cross curve.
    front.BaseCurve.SetValue(frontBase);
    front.CrossCurve.SetValue(frontBase);
    back.BaseCurve.SetValue(lens->BackCurve.BaseCurve.GetValue());
    back.CrossCurve.SetValue(lens->BackCurve.CrossCurve.GetValue());
    for (NJob::NLensCurve* curve : {&front, &back}) {
        curve->LayoutAxis.SetRadians(0.0);
        // Each surface gets half the back curve's prism on the same axis: a prism of 3 is entered
        // as 1.5 on both.
        curve->Prism.SetValue(lens->BackCurve.Prism.GetValue() / 2.0);
        curve->PrismAxis.SetRadians(lens->BackCurve.PrismAxis.GetRadians());
        curve->Index.SetValue(1.53);
    }
    status->lowerSectorCurve.reset();
    status->upperSectorCurve.reset();
    NProbe& probe = Probe();
    probe.mLowerProbeData.ClearPoints();
    probe.mUpperProbeData.ClearPoints();
    const std::vector<NToolPathPoint> path = *phase->GetToolPath();
    for (const NToolPathPoint& point : path) {
        if (!point.GetMeasurePoint())
            continue;
        // The tips measure half a turn from the path's C angle, so a point at C = 0 is stored at
        // pi.
        const NAngle a(point.GetC() + 3.141592653589793, NAngle::RADIANS);
        const double x = point.GetX();
        probe.mLowerProbeData.AddPoint(a, x, front.GetLensSag(a, x, true), 0.0);
        // Both surfaces are given from the same zero, so the back is raised by the thickness: a
        // sag of 3 mm on a 2 mm lens is stored as 5 mm.
        probe.mUpperProbeData.AddPoint(a, x, back.GetLensSag(a, x, false) + thickness, 0.0);
    }
    // The start readings are taken at angle zero, at half the block width or the radius the probe
    // phase gives instead. Without cycle parameters the minimum is 0.
    double r = status->cycleParams != nullptr ? status->cycleParams->GetBlockWidth() / 2.0 : 0.0;
    r = SmallProbeRadius(r);
    const NAngle zero(0.0, NAngle::RADIANS);
    lowerStartReading = front.GetLensSag(zero, r, true);
    upperStartReading = back.GetLensSag(zero, r, false) + thickness;
    VerifyAndSetProbeData(probe.mLowerProbeData, probe.mUpperProbeData);
}

bool PROBE_PHASE::TipsTouchTheLens() const { return !machine->InSimulation(); }

// The probe is updated first; otherwise the value could be that of an earlier position, and the
// search would judge the wrong height.
double PROBE_PHASE::LowerTipReading()
{
    NProbe& probe = Probe();
    probe.UpdateRawPosition(true, true, true);
    return probe.mProbeReading.GetValue();
}

// Raises the lower tip height by height until it is pressed by at least kNoLensReading. An ideal
// reading of -2 mm gives a step of 1 mm, so with a highest front of 11.3 mm the heights are 0, 1,
// 2 up to 11, then 11.3. On success Z stays where the front was met. A radius that is no number
// gives no heights and returns false with a range of 0 to 0.
bool PROBE_PHASE::FindFrontSurface(double radius, double& lowest, double& highest)
{
    NProbe& probe = Probe();
    NAxisPart* z = machine->GetAxis_Z();
    const double step = NFrontSearch::Step(probe.mIdealLowerReading.GetValue(), kNoLensReading);
    const std::vector<double> heights = NFrontSearch::Heights(radius, step);
    const NProbeCoordinateSystem& tip = probe.GetLowerTip().GetProbeCoordinateSystem();
    // Read before the first move, as it is the position to return to when nothing is found.
    const double startZ = z->GetActualPosition().GetValue();
    lowest = heights.empty() ? 0.0 : heights.front();
    highest = lowest;
    for (const double height : heights) {
        // The range covers only heights really tried, since the error text quotes it to the
        // operator.
        lowest = std::min(lowest, height);
        highest = std::max(highest, height);
        // The height is measured on the lens, above the chuck face; the axis needs it converted
        // for the lower tip.
        z->GetTargetPosition().SetValue(tip.ConvertZ(0.0, 0.0, height, 0.0, 0.0, 0.0, 0.0));
        z->GetMoveToCommand()->Do(true);
        const double reading = LowerTipReading();
        Log(NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Looking for the front surface at %0.2f mm, %0.2f mm out: reading %f",
            height, radius, reading);
        // Readings are signed, so the size is compared: with a limit of 1 mm, -1.3 counts as a
        // lens and -0.4 does not.
        if (std::fabs(reading) >= kNoLensReading)
            return true;
    }
    // Nothing found: the tip goes back to where the search took it from, not
    // left raised for whatever move comes next. After the operator's stop
    // nothing moves.
    if (!status->IsStopRequested()) {
        // This value came from the axis itself, so it goes back without ConvertZ.
        z->GetTargetPosition().SetValue(startZ);
        z->GetMoveToCommand()->Do(true);
    }
    return false;
}

// Builds the exception without throwing it; NoFrontSurface decides whether it is raised. The text
// names the outline when the job's edge shape has a usable largest radius, and otherwise reports
// just the searched range.
NCycleStopException PROBE_PHASE::NoFrontSurfaceError(double radius, double lowest, double highest) const
{
    auto shown = [](const char* format, double value) {
        char text[32];
        std::snprintf(text, sizeof(text), format, value);
        return std::string(text);
    };
    NWStringVar vars("STRING_A", shown("%.1f", radius));
    vars.Set("STRING_B", shown("%.1f", lowest));
    vars.Set("STRING_C", shown("%.1f", highest));
    vars.Set("STRING_D", shown("%+.0f", NFrontSearch::kSteepestFront));
    // Where the outline reaches, the blank must have a front.
    const double reach = EyeLens().EdgeShape.GetNumPoints() > 0
                             ? EyeLens().EdgeShape.GetPointWithLargestRadius().R.GetValue()
                             : 0.0;
    const bool outline = std::isfinite(reach) && reach > 0.0;
    if (outline) {
        vars.Set("STRING_E", shown("%.1f", reach));
        // The outline's reach is a radius and the text gives a width across: 34.5 mm becomes 69.0
        // mm.
        vars.Set("STRING_F", shown("%.1f", 2.0 * reach));
    }
    const NWException why(this, outline ? "ERR_NO_FRONT_UNDER_OUTLINE" : "ERR_NO_FRONT_SURFACE", vars);
    // The detailed reason is joined with the ERR_NO_LENS_DETECTED string, the same one the check
    // for other probing phases stops with.
    return NCycleStopException(NWException(why, NWStringIdVar(GetStringID("ERR_NO_LENS_DETECTED"))));
}

// A search cut short by the operator's stop is no proof of a missing blank, so it returns without
// an error. The stop is tested again here because it may have come during the search.
void PROBE_PHASE::NoFrontSurface(double radius, double lowest, double highest)
{
    if (!TipsTouchTheLens() || status->IsStopRequested())
        return;
    throw NoFrontSurfaceError(radius, lowest, highest);
}

void PROBE_PHASE::ThickCheck(double thickness)
{
    NJob::NLens* planned = status->toolPath != nullptr ? status->toolPath->GetCurrentLens() : nullptr;
    if (planned == nullptr)
        return;
    const auto* material = static_cast<NMaterial*>(planned->Material.GetItem());
    if (material != nullptr && material->roughTriggerThick.GetValue() < thickness) {
        planned->Thick.SetValue(true);
        EyeLens().Thick.SetValue(true);
    }
}

// Like the retrieval below, this goes through Probe() and so throws on a machine without a probe.
void PROBE_PHASE::RetrieveEdgePassPoints(bool lowerTip) { Probe().RetrieveInitialProbePoints(false, lowerTip); }

void PROBE_PHASE::RetrieveProfilePassPoints(bool lowerTip) { Probe().RetrieveProbePointsFromBoards(false, lowerTip); }

} // namespace NEdgerCycleStates
