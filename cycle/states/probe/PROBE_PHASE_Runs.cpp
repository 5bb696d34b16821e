// The probing runs: edge finding for the initial probe (plain and
// decentred) and the two-pass full probe along the planner's probe path.

#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/StateSupport.h"
#include "cycle/states/probe/PROBE_PHASE.h"
#include "drive/access/NTechnosoftBoardSettings.h"
#include "drive/board/NTechnosoftBoard.h"
#include "drive/profile/NCoordinateSystem.h"
#include "edgeprofile/NLensCurveProbed.h"
#include "edgeprofile/NProbeData.h"
#include "job/lens/NLens.h"
#include "job/tray/NTray.h"
#include "machine/axis/NAxisPart.h"
#include "machine/axis/NAxisPart_RevA.h"
#include "machine/axis/NAxisPart_Simulated.h"
#include "machine/axis/NMotionSystem.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/core/NMachine.h"
#include "machine/hw/NMachineHardwareInterface.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/part/NPartCommand.h"
#include "machine/prefs/NPreferences.h"
#include "machine/probe/NProbe.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/phase/probe/NInitialProbePhase.h"
#include "toolpath/planner/NToolPath.h"

#include <cmath>
#include <iostream>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {

constexpr int kForceThickInitial = 3;

NMultiAxisMotion::SPEED_PROFILE Speed4() { return NMultiAxisMotion::SPEED_PROFILE_STANDARD_4; }

// The first loop starts every command without waiting and the second waits for each, so the axes
// move together. With start and wait in one loop they would move one after another. The pointers
// are used unchecked, so a caller must leave out a command that may be null.
void StartAndWait(std::initializer_list<NPartCommand*> commands)
{
    for (NPartCommand* command : commands)
        command->Do(false);
    for (NPartCommand* command : commands)
        command->WaitIsDone();
}

// Rebuilds back as every front point raised by the assumed thickness.
void AssumeBack(NEdgeProfile::NProbeData& front, NEdgeProfile::NProbeData& back, double thickness)
{
    // The whole back list is rebuilt from the whole front list on each call. In the decentred
    // probe the front list grows pass by pass, so a call after the second pass covers both passes
    // without doubling the first. A front point at 1.2 mm gives a back point at 4.2 mm with a
    // thickness of 3.0.
    back.ClearPoints();
    for (NEdgeProfile::NProbePoint* point : front.GetProbePoints()) {
        back.AddPoint(point);
        back.GetLastPoint()->SetPosition(point->GetPosition() + thickness);
        back.GetLastPoint()->SetIsValid(point->IsValid());
    }
}

// A copy of the points with their validity (a copied list takes every point
// as valid).
void CopyWithValidity(const NEdgeProfile::NProbeData& data, NEdgeProfile::NProbeData& copy)
{
    copy.ClearPoints();
    for (const NEdgeProfile::NProbePoint* point : data.GetProbePoints()) {
        // Validity is set again after the point is added, because an edge point that lost its
        // invalid mark would look like a point on the lens.
        copy.AddPoint(point);
        copy.GetLastPoint()->SetIsValid(point->IsValid());
    }
}

} // namespace

// Only sets the targets; the axes move when the caller runs their move commands, in the order it
// needs. C is taken in degrees while tool path points hold radians, which is why callers multiply
// a path's C by kDegreesPerRadian.
void PROBE_PHASE::MoveProbeTo(double x, double z, double cDegrees) { Probe().SetTargetPosition(x, z, cDegrees, Speed4()); }

// ---------------------------------------------------------------- edge finding

void PROBE_PHASE::AdjustProbePositionAndSetExpectedReading(bool lowerTip)
{
    // Z shifts the tip until its reading equals the pass target, and the band around that reading
    // is then set for the pass. The caller must have selected the coordinate system of the same
    // tip first, and FindEdge or the profile run follows directly.
    NProbe& probe = Probe();
    NAxisPart* z = machine->GetAxis_Z();
    probe.UpdateRawPosition(true, true, true);
    Log(NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Probe Reading %f, moving to make it ~4mm", probe.mProbeRawValue.GetValue());
    NProbeCoordinateSystem& tip =
        (lowerTip ? probe.GetLowerTip() : probe.GetUpperTip()).GetProbeCoordinateSystem();
    const double deadband = tip.mDeadband.GetValue();
    // The check before roughing foresees this move (NProbe::PassStart).
    const double target = probe.PassTarget(lowerTip);
    // A positive offset means the reading is too high, and Z goes down by that amount. With a
    // reading of 5.5 and a target of 4.0 the offset is 1.5, so Z ends 1.5 mm lower.
    double offset = probe.mProbeReading.GetValue() - target;
    // A large offset is covered in two moves with a fresh reading between them. For an offset of
    // 12 that is split, Z first moves 6 mm, then the remaining offset is measured again instead of
    // being taken as 6, so an error in the first reading is not carried through the whole way.
    if (std::fabs(offset) > NProbe::kLargeStartMove) {
        Log(NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Large Reading Offset, cut motion into 2 parts");
        z->GetTargetPosition().SetValue(z->GetActualPosition().GetValue() - offset / 2.0);
        z->GetMoveToCommand()->Do(true);
        probe.UpdateRawPosition(true, true, true);
        Log(NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Probe Reading %f, moving to make it ~4mm",
            probe.mProbeRawValue.GetValue());
        offset = probe.mProbeReading.GetValue() - target;
    }
    z->GetTargetPosition().SetValue(z->GetActualPosition().GetValue() - offset);
    z->GetMoveToCommand()->Do(true);
    // The band is shifted by half a millimetre in opposite directions for the two tips: a deadband
    // of 2.0 becomes 1.5 for the lower tip and 2.5 for the upper.
    const double band = lowerTip ? deadband - 0.5 : deadband + 0.5;
    probe.SetTargetProbeAndDeadband(probe.ConvertToIU(target), probe.ConvertToIU(band));
    // The reading is refreshed after the last move because FindEdge takes mProbeReading as the
    // reading of its start point. Without this the start point would carry the value from before
    // the move.
    probe.UpdateRawPosition(true, true, true);
}

void PROBE_PHASE::FindEdge(bool lowerTip)
{
    NProbe& probe = Probe();
    NAxisPart* x = machine->GetAxis_X();
    NAxisPart* z = machine->GetAxis_Z();
    NAxisPart* c = machine->GetAxis_C();
    // The start place is noted before anything moves; it becomes the first point of the pass
    // further down.
    const double startC = c->GetActualPosition().GetValue();
    const double startZ = z->GetActualPosition().GetValue();
    const double startX = x->GetActualPosition().GetValue();
    const double startReading = probe.mProbeReading.GetValue();

    // The probe command is started before X so that it is already running when the tip begins to
    // travel. The wait below is for the probe command and not for X, since the pass ends when the
    // tip leaves the lens, normally well before X reaches its limit.
    probe.mCommandInitialProbe->Do(false);
    probe.SetXTargetPosition(kEdgeSearchLimitX, NMultiAxisMotion::SPEED_PROFILE_SLOW);
    x->GetMoveToCommand()->Do(false);
    probe.mCommandInitialProbe->WaitIsDone();
    // X may still be on its way to the limit here. It is stopped, its pending move is cancelled,
    // the stop is cleared for its commands and the axis is turned on again, so that the next X
    // move can run.
    x->GetStopCommand()->Do(true);
    x->GetMoveToCommand()->Stop(nullptr);
    x->ClearStopForAllCommands();
    x->GetTurnOnCommand()->Do(true);

    const double edgeC = c->GetActualPosition().GetValue();
    const double edgeZ = z->GetActualPosition().GetValue();
    // The edge radius and reading come from the values the probe kept for the edge, not from the X
    // axis, which may have run on a little before it stood still.
    const double edgeX = lowerTip ? probe.mEdgeLowerProbeX.GetValue() : probe.mEdgeUpperProbeX.GetValue();
    const double edgeReading = lowerTip ? probe.mEdgeLowerProbeValue.GetValue() : probe.mEdgeUpperProbeValue.GetValue();

    NEdgeProfile::NProbeData& list = lowerTip ? probe.mLowerProbeData : probe.mUpperProbeData;
    // This is the index the start point is about to take. It need not be 0, because decentred
    // passes append to the same list. With a start at 20.0 mm and a first recorded point at 20.1
    // mm the difference is below kSamePlace and the start point goes; with a first recorded point
    // at 20.8 mm both stay.
    const unsigned startIndex = list.GetNbrPoints();
    probe.AddProbeReading(startX, startZ, NAngle(startC, NAngle::DEGREES), startReading, false);
    RetrieveEdgePassPoints(lowerTip);
    // The drives record the place the pass starts from as their first point:
    // the start point noted here is then that place a second time, and the
    // first two points of the pass would be one point (no curve can be told
    // from them). The drives' own record of it stays.
    if (list.GetNbrPoints() > startIndex + 1 &&
        std::fabs(list.GetPoint(startIndex + 1)->GetRadius() - list.GetPoint(startIndex)->GetRadius()) <
            kSamePlace)
        list.RemovePoint(startIndex);
    // The edge point is added after the recorded points so that it is the last of its pass. The
    // diameter and the blank's centre are both worked out from that last point.
    probe.AddProbeReading(edgeX, edgeZ, NAngle(edgeC, NAngle::DEGREES), edgeReading, true);

    // Two signs together mean the tip never left the lens: X stands at its search limit and the
    // last point is still valid. Either one alone does not raise the error.
    const NEdgeProfile::NProbePoint* last = list.GetLastPoint();
    if (x->IsAtPosition() && last != nullptr && last->IsValid())
        throw NWException(this, "ERR_NO_PULL_OFF");
}

void PROBE_PHASE::ProbeLensForInitialProbing()
{
    // FindEdge only appends, so points from an earlier run would otherwise be taken as the start
    // of this pass.
    Probe().mLowerProbeData.ClearPoints();
    Probe().mUpperProbeData.ClearPoints();
    QuickInitialProbe();
}

void PROBE_PHASE::ProbeLensUsingProfileForDecentration()
{
    // The lists are cleared once here and not between the three passes: QuickDecenteredProbe
    // gathers all of them in one list and splits it at the end.
    Probe().mLowerProbeData.ClearPoints();
    Probe().mUpperProbeData.ClearPoints();
    QuickDecenteredProbe();
}

namespace {

void LogPoints(const PROBE_PHASE& state, NLogSource* source, NEdgeProfile::NProbeData& lower,
               NEdgeProfile::NProbeData& upper)
{
    (void)state;
    // Points are paired by index up to the shorter list, so 12 lower and 10 upper points give 10
    // lines. The thickness shown means something only where equal indexes lie at the same place on
    // the lens.
    const unsigned common = std::min(lower.GetNbrPoints(), upper.GetNbrPoints());
    for (unsigned i = 0; i < common; ++i) {
        const NEdgeProfile::NProbePoint* l = lower.GetPoint(i);
        const NEdgeProfile::NProbePoint* u = upper.GetPoint(i);
        NLog::Log(source, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Probe X:%0.3f, C:%0.3f, Upper:%0.3f, Lower:%0.3f, Thick:%0.3f",
                  l->GetRadius(), l->GetAngle().GetDegrees(), u->GetPosition(), l->GetPosition(),
                  u->GetPosition() - l->GetPosition());
    }
}

} // namespace

void PROBE_PHASE::QuickInitialProbe()
{
    NProbe& probe = Probe();
    // The lower tip runs first in either style, because without thick probing the back surface is
    // derived from its points.
    probe.SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_LOWER);
    AdjustProbePositionAndSetExpectedReading(true);
    FindEdge(true);
    if (InitProbeStyle() == kForceThickInitial) {
        // Z goes to the safe position before X or C is touched, so that the tip is clear of the
        // lens when it is moved back inward.
        machine->GetXzcAxes()->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_SAFE, Speed4());
        machine->GetAxis_Z()->GetMoveToCommand()->Do(true);
        probe.SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_UPPER);
        const double largest = EyeLens().EdgeShape.GetPointWithLargestRadius().R.GetValue();
        const NToolPathPoint first = phase->GetToolPathPoint(0);
        // This call only serves to work out the C target that belongs to the shape's largest
        // radius. The next one sets the targets for the path's first point, and the kept C is then
        // put back, so X and Z aim at the first point while C aims at the angle found here.
        MoveProbeTo(largest, first.GetZ(), first.GetC() * kDegreesPerRadian);
        NAxisPart* c = machine->GetAxis_C();
        const double keptC = c->GetTargetPosition().GetValue();
        MoveProbeTo(first.GetX(), first.GetZ(), first.GetC() * kDegreesPerRadian);
        c->GetTargetPosition().SetValue(keptC);
        // X and C are brought into place before the combined move, which also takes Z along, so
        // the tip approaches the lens only over its starting place. The modulo command has to come
        // before the C move it belongs to.
        machine->GetAxis_X()->GetMoveToCommand()->Do(true);
        c->GetModuloCommand()->Do(true);
        c->GetMoveToCommand()->Do(true);
        probe.GetMotionSystem()->mMoveToCommand->Do(true);
        AdjustProbePositionAndSetExpectedReading(false);
        FindEdge(false);
    } else {
        AssumeBack(probe.mLowerProbeData, probe.mUpperProbeData, kAssumedThickness);
    }
    NEdgeProfile::NProbeData& lower = probe.mLowerProbeData;
    NEdgeProfile::NProbeData& upper = probe.mUpperProbeData;
    // The log and the diameter come before TakeInitialCurves, which cuts both lists down to their
    // first points. Afterwards the last point would no longer be the edge.
    LogPoints(*this, logSourcePointer, lower, upper);
    const NEdgeProfile::NProbePoint* last = lower.GetLastPoint();
    // The lower pass ends at the blank's rim, so twice its last radius is the measured diameter:
    // 33 mm gives 66 mm. An empty list gives 0.
    SetDiameterIfNeeded(last != nullptr ? 2.0 * last->GetRadius() : 0.0, -1.0);
    TakeInitialCurves(lower, upper);
}

void PROBE_PHASE::TakeInitialCurves(ProbeData& lower, ProbeData& upper)
{
    // The curves come from the first points only; the whole passes tell
    // whether those points describe the surface.
    ProbeData wholeLower;
    ProbeData wholeUpper;
    // Both passes are copied before the lists are reduced in place; the copies are what the
    // finished curves are checked against.
    CopyWithValidity(lower, wholeLower);
    CopyWithValidity(upper, wholeUpper);
    ModifyProbeDataUsingPartialCurve(lower, upper);
    status->initialLowerCurve = std::make_shared<NEdgeProfile::NLensCurveProbed>(&lower, 0.0);
    status->initialUpperCurve = std::make_shared<NEdgeProfile::NLensCurveProbed>(&upper, 0.0);
    status->initialLowerCurve->CheckAgainstPass(wholeLower);
    status->initialUpperCurve->CheckAgainstPass(wholeUpper);
    // The hand-over comes after both checks, so the planner does not receive curves that their own
    // passes contradict.
    SetInitProbeData(status->initialLowerCurve, status->initialUpperCurve, false, false, false);
}

void PROBE_PHASE::QuickDecenteredProbe()
{
    NProbe& probe = Probe();
    // Passes 1 and 2 need a tool path of their own, which only this kind of phase offers.
    auto* initial = dynamic_cast<NInitialProbePhase*>(phase);
    if (initial == nullptr)
        throw NWException(this, "ERR_INVALID_BLOCKING");
    NAxisPart* x = machine->GetAxis_X();
    NAxisPart* z = machine->GetAxis_Z();
    NAxisPart* c = machine->GetAxis_C();
    NXzcAxes* xzc = machine->GetXzcAxes();
    // The X position on entry is kept as the place to return to between passes.
    const double x0 = x->GetActualPosition().GetValue();
    const bool thick = InitProbeStyle() == kForceThickDecentration;
    // Each pass looks for the rim at another place on the blank. Pass 0 starts where the probe
    // already stands, while passes 1 and 2 first drive to the start of their path and search for
    // the front surface there.
    for (unsigned pass = 0; pass < 3; ++pass) {
        probe.SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_LOWER);
        if (pass > 0) {
            std::vector<NToolPathPoint>* path = initial->GetToolPath(pass);
            if (path == nullptr || path->empty())
                throw NWException(this, "ERR_INVALID_BLOCKING");
            const NToolPathPoint& first = path->front();
            MoveProbeTo(first.GetX(), first.GetZ(), first.GetC() * kDegreesPerRadian);
            probe.GetMotionSystem()->mMoveToCommand->Do(true);
            double lowest = 0.0;
            double highest = 0.0;
            // NoFrontSurface returns without an error in simulation or after a requested stop, so
            // execution can continue past this point without a surface having been found.
            if (!FindFrontSurface(first.GetX(), lowest, highest))
                NoFrontSurface(first.GetX(), lowest, highest);
        }
        AdjustProbePositionAndSetExpectedReading(true);
        FindEdge(true);
        auto backOut = [&](bool returnX) {
            // The present C angle is read before the safe targets are set and then restored as the
            // C target, so the return brings X back without turning the lens. Z has already
            // retreated by then.
            const double cp = c->GetActualPosition().GetValue();
            xzc->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_SAFE, Speed4());
            z->GetMoveToCommand()->Do(true);
            if (returnX) {
                c->GetTargetPosition().SetValue(cp);
                x->GetTargetPosition().SetValue(x0);
                xzc->GetMotionSystem()->mMoveToCommand->Do(true);
            }
        };
        const bool lastPass = pass == 2;
        // Only after the last pass without thick probing does X stay where it is, since no further
        // pass starts from x0. With thick probing the upper tip still has to run, so X returns
        // every time.
        backOut(!(lastPass && !thick));
        if (thick) {
            probe.SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_UPPER);
            const NToolPathPoint first = phase->GetToolPathPoint(0);
            MoveProbeTo(first.GetX(), first.GetZ(), first.GetC() * kDegreesPerRadian);
            x->GetMoveToCommand()->Do(true);
            c->GetModuloCommand()->Do(true);
            c->GetMoveToCommand()->Do(true);
            probe.GetMotionSystem()->mMoveToCommand->Do(true);
            AdjustProbePositionAndSetExpectedReading(false);
            FindEdge(false);
            backOut(true);
        } else {
            AssumeBack(probe.mLowerProbeData, probe.mUpperProbeData, kAssumedThickness);
        }
    }
    std::vector<ProbeData> upperParts;
    std::vector<ProbeData> lowerParts;
    // The lists are separated into one part per pass. Anything other than three parts on either
    // side stops the probe, because the circle below needs exactly three rim points.
    SplitDecentrationProbeData(probe.mUpperProbeData, probe.mLowerProbeData, upperParts, lowerParts);
    if (lowerParts.size() != 3 || upperParts.size() != 3)
        throw NWException(this, "ERR_INVALID_BLOCKING");
    double r[3];
    double px[3];
    double py[3];
    // The last point of each lower part is a rim point, turned here from radius and angle into x
    // and y. Rim points (31, 0), (0, 29.98) and (-29, 0) lie on a circle with its centre near (1,
    // 0) and a radius of 30, so the diameter is 60 mm.
    for (int k = 0; k < 3; ++k) {
        const NEdgeProfile::NProbePoint* edge = lowerParts[k].GetLastPoint();
        if (edge == nullptr)
            throw NWException(this, "ERR_INVALID_BLOCKING");
        r[k] = edge->GetRadius();
        const double theta = edge->GetAngle().GetRadians();
        px[k] = r[k] * std::cos(theta);
        py[k] = r[k] * std::sin(theta);
    }
    double cx = 0.0;
    double cy = 0.0;
    double radius = 0.0;
    FindOrigin(px[0], py[0], px[1], py[1], px[2], py[2], cx, cy, radius);
    SetDiameterIfNeeded(2.0 * radius, -1.0);
    // The earliest pass with the largest edge radius wins.
    const int kept = WidestPass(r[0], r[1], r[2]);
    probe.mLowerProbeData.ClearPoints();
    probe.mUpperProbeData.ClearPoints();
    // Only the widest pass is kept, and both surfaces are taken from the same pass so that front
    // and back still belong together.
    probe.mLowerProbeData = lowerParts[kept];
    probe.mUpperProbeData = upperParts[kept];
    std::cout << "Lower has " << probe.mLowerProbeData.GetNbrPoints() << " points " << std::endl;
    std::cout << "Upper has " << probe.mUpperProbeData.GetNbrPoints() << " points " << std::endl;
    // X is stored with its sign turned and Y as found, so a centre at (1, 0) is stored as X -1 and
    // Y 0. The lens of the current tool path gets the same pair when there is one, so that it
    // agrees with the job's lens.
    EyeLens().SetBlankToBlockX(-cx);
    EyeLens().SetBlankToBlockY(cy);
    if (status->toolPath != nullptr && status->toolPath->GetCurrentLens() != nullptr) {
        status->toolPath->GetCurrentLens()->SetBlankToBlockX(-cx);
        status->toolPath->GetCurrentLens()->SetBlankToBlockY(cy);
    }
    Log(NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Changing Dx and Dy to %f %f", -cx, cy);
    TakeInitialCurves(probe.mLowerProbeData, probe.mUpperProbeData);
    // Logged after the curves are taken, so the lines show the points the curves came from; the
    // plain initial probe logs its whole pass instead.
    LogPoints(*this, logSourcePointer, probe.mLowerProbeData, probe.mUpperProbeData);
}

// ---------------------------------------------------------------- full probing

std::vector<NToolPathPoint> PROBE_PHASE::TriggerPathPoints(const std::vector<NToolPathPoint>& path)
{
    std::vector<NToolPathPoint> points = Measured(path);
    if (points.empty())
        return points;
    for (NToolPathPoint& point : points)
        point.SetC(point.GetC() * 180.0 / 3.141592653589793);
    // Each point is compared with its already turned predecessor, so a turn carries on through the
    // rest of the loop: 350, 10, 20 becomes 350, 370, 380. Without it the trigger positions would
    // jump back where the path crosses a full turn.
    for (size_t j = 1; j < points.size(); ++j)
        while (points[j - 1].GetC() > points[j].GetC())
            points[j].SetC(points[j].GetC() + 360.0);
    points.back().SetX(points.back().GetX() - 0.1);
    return points;
}

int PROBE_PHASE::WidestPass(double r0, double r1, double r2)
{
    // The comparisons include equality, which is what lets the earlier pass win: 30.2, 31.5, 31.5
    // fails here and gives 1 on the next line, and three equal radii give 0.
    if (r0 >= r1 && r0 >= r2)
        return 0;
    return r1 >= r2 ? 1 : 2;
}

std::vector<long> PROBE_PHASE::ConvertTriggerAxisPoints(int path)
{
    // The path index counts only in a decentred initial phase; otherwise the phase's single tool
    // path is used whatever the index. A missing path, an unknown trigger axis or an axis without
    // a board or settings gives an empty list, not an error.
    std::vector<NToolPathPoint>* source = phase->GetToolPath();
    if (phase->NeedDecentration())
        if (auto* initial = dynamic_cast<NInitialProbePhase*>(phase))
            source = initial->GetToolPath(static_cast<unsigned>(path));
    if (source == nullptr)
        return {};
    const std::vector<NToolPathPoint> points = TriggerPathPoints(*source);
    if (points.empty())
        return {};

    NProbe& probe = Probe();
    NAxisPart* axis = nullptr;
    // The trigger axis must be set on the probe before this method is called, as the full probe
    // does for both passes.
    switch (probe.GetTriggerAxis()) {
    case NProbe::PROBE_TRIGGER_AXIS_C:
        axis = machine->GetAxis_C();
        break;
    case NProbe::PROBE_TRIGGER_AXIS_X:
        axis = machine->GetAxis_X();
        break;
    case NProbe::PROBE_TRIGGER_AXIS_Z:
        axis = machine->GetAxis_Z();
        break;
    default:
        return {};
    }
    NTechnosoftBoard* board = nullptr;
    if (auto* hardware = dynamic_cast<NAxisPart_RevA*>(axis))
        board = hardware->GetBoard();
    else if (auto* simulated = dynamic_cast<NAxisPart_Simulated*>(axis))
        board = simulated->GetBoard();
    if (board == nullptr || board->GetSettings() == nullptr)
        return {};
    // The positions go through the probe's present coordinate system, so the list belongs to the
    // tip that is selected now. The upper pass therefore converts the same path again after
    // switching tips.
    const NCoordinateSystem* system = probe.GetCoordinateSystem();
    std::vector<long> expected;
    for (const NToolPathPoint& p : points) {
        double position = 0.0;
        if (axis == machine->GetAxis_C())
            position = system->ConvertC(p.GetX(), p.GetY(), p.GetZ(), p.GetB(), p.GetC());
        else if (axis == machine->GetAxis_X())
            position = system->ConvertX(p.GetX(), p.GetY(), p.GetZ(), p.GetB(), p.GetC(), 0.0, 0.0);
        else
            position = system->ConvertZ(p.GetX(), p.GetY(), p.GetZ(), p.GetB(), p.GetC(), 0.0, 0.0);
        // One position in the drive's units is produced per path point, in path order.
        expected.push_back(board->GetSettings()->GetAxisSettings().POStoIU(position));
    }
    return expected;
}

void PROBE_PHASE::AddEstimate()
{
    // The estimate is only ever raised here. An expected 65400 ms counts as 65 s; with a last
    // estimate of 40 s the cycle time grows by 25 s, and with 70 s it stays as it is. The probe is
    // told the full milliseconds in both cases.
    const uint64_t expectedMs = machine->GetHardwareInterface()->GetMotionProfileExpectedDuration();
    const int seconds = static_cast<int>(expectedMs / 1000);
    const int lastEstimate = status->LastEstimate.GetValue();
    if (lastEstimate < seconds)
        status->SetEstimatedCycleTime(status->GetEstimatedCycleTime() + seconds - lastEstimate);
    Probe().UpdateExpectedPVTDuration(expectedMs);
}

void PROBE_PHASE::FellOff()
{
    // This returns only after a Yes, and by then the empty surfaces are already with the planner.
    // A caller must therefore end its run at once and hand over nothing more. Without a queued
    // retry the question is not asked and the cycle stops.
    if (!RetryQueued())
        throw NCycleStopException(GetStringID("ERR_PROBES_FELL_OFF_LENS"));
    NCycleMessage message;
    message.type = NCycleMessage::MSG_TYPE_ERROR;
    message.buttons = NCycleMessage::MSG_BUTTONS_YES_NO;
    message.text = GetTranslatedText("MSG_PROBES_FELL_OFF_LENS_REPROBE").Str();
    SendCycleMessage(message);
    if (message.responseId.GetValue() != NCycleMessage::RES_YES)
        throw NCycleStopException(GetStringID("ERR_STOPPING_CYCLE"));
    // The stop left by the failed pass is cleared only after the Yes, so that the retry phase can
    // move the machine.
    machine->ClearStopRequest();
    // The retry phase behind this one must stay queued: the planner may not
    // yet have marked it as needed when this state looks at the queue.
    reprobeRequested = true;
    SetProbeData(nullptr, nullptr, false, false, true);
}

namespace {

// Thrown out of a guarded profile run once the fell-off question was
// answered Yes: the run ends at once.
struct ReprobeAccepted {};

} // namespace

void PROBE_PHASE::RunGuardedProfile()
{
    NProbe& probe = Probe();
    try {
        // The profile must be ready before it is initialised and initialised before it is started.
        // The time estimate is updated in between, so it is already right while the long run is
        // under way.
        WaitForMotionProfileReady(probe.GetMotionSystem());
        probe.GetMotionSystem()->mInitProfileCommand->Do(true);
        AddEstimate();
        probe.GetMotionSystem()->mStartProfileCommand->Do(true);
    } catch (const NCycleStopException& error) {
        Log(NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "CycleStop during Probing : %s", error.GetStringTranslatedForUI(false).c_str());
        throw;
    } catch (const NProbeKickOffException& error) {
        Log(NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "ProbeKickoff during Probing : %s",
            error.GetStringTranslatedForUI(false).c_str());
        FellOff();
        // An exception thrown inside a handler is not caught by the other handlers of the same
        // try, so this one passes the catch-all below and reaches ProbeLensForFullProbing, which
        // returns quietly.
        throw ReprobeAccepted{};
    } catch (const NWException& error) {
        const std::string text = error.ToString();
        Log(NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "NUtils::NWException during Probing : %s", text.c_str());
        // A kick-off can also arrive as a general exception and is then recognised only by this
        // key in its text. Changing the key would turn the reprobe question into a plain failure.
        if (text.find("ERR_EVENT_KICK_OFF") == std::string::npos)
            throw;
        FellOff();
        throw ReprobeAccepted{};
    } catch (const std::exception& error) {
        Log(NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "std::exception during Probing : %s", error.what());
        throw;
    } catch (...) {
        throw NWException("Unknown exception during probing");
    }
}

void PROBE_PHASE::RetreatToSafe()
{
    machine->GetXzcAxes()->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_SAFE, Speed4());
    NAxisPart* z = machine->GetAxis_Z();
    try {
        Wait(250);
        z->GetMoveToCommand()->Do(true);
    } catch (const NCycleStopException&) {
        // The operator's stop stays a stop: nothing moves after it.
        throw;
    } catch (const NWException& error) {
        // When a stop or exit was requested, the failed move is reported as a cycle stop and not
        // as a motion error, and the second try is skipped.
        if (status->IsStopRequested() || status->IsExitRequested())
            throw NCycleStopException(error);
        machine->ClearStopRequest();
        if (dynamic_cast<NAxisPart_RevA*>(z) != nullptr)
            Log(NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Error moving X Bevel after probing, Target %f vs Board Target %f",
                z->GetTargetPosition().GetValue(), z->GetTargetPosition().GetValue());
        // A second failure is not caught here: it leaves this method and ends the full probe.
        z->GetMoveToCommand()->Do(true);
    }
}

void PROBE_PHASE::ProbeLensForFullProbing()
{
    NProbe& probe = Probe();
    NAxisPart* x = machine->GetAxis_X();
    NAxisPart* z = machine->GetAxis_Z();
    NAxisPart* c = machine->GetAxis_C();
    const NCoordinateSystem* system = probe.GetCoordinateSystem();
    const double ax = x->GetActualPosition().GetValue();
    const double az = z->GetActualPosition().GetValue();
    const double ac = c->GetActualPosition().GetValue();
    // The starting place is turned from axis positions into probe coordinates while the first
    // coordinate system is still selected. The upper pass later aims at the same place through its
    // own system, which is why the raw axis positions would not do.
    const double px = system->ExtractX(ax, 0, az, 0, ac, 0, 0);
    const double pz = system->ExtractZ(ax, 0, az, 0, ac, 0, 0);
    const double pc = system->ExtractC(ax, 0, az, 0, ac, 0, 0);
    lowerStartReading = probe.mLowerProbeReading.GetValue();
    const NToolPathPoint first = phase->GetToolPathPoint(0);

    try {
        // Lower pass: the front surface.
        MoveProbeTo(first.GetX(), first.GetZ(), first.GetC() * kDegreesPerRadian);
        // X and C travel together while Z is left out; the adjustment that follows brings the tip
        // to its working reading once it stands over the first point.
        StartAndWait({x->GetMoveToCommand(), c->GetModuloCommand(), c->GetMoveToCommand()});
        AdjustProbePositionAndSetExpectedReading(true);
        probe.SetPvtProfile(phase->GetPvtProfile(true));
        probe.SetTriggerAxis(NProbe::PROBE_TRIGGER_AXIS_C);
        probe.SetBoardExpectedPoints(ConvertTriggerAxisPoints(0));
        // The first pass starts with empty lists. The upper pass switches this off, as clearing
        // there would throw away the front surface just measured.
        probe.mClearPoints = true;
        probe.mCommandStartProbing->Do(true);
        RunGuardedProfile();
        RetrieveProfilePassPoints(true);
        for (NEdgeProfile::NProbePoint* point : probe.mLowerProbeData.GetProbePoints())
            if (!point->IsValid()) {
                // One invalid point means the tip left the lens somewhere on the loop, so the
                // whole pass counts as fallen off. The return is reached only when the operator
                // accepted a reprobe.
                FellOff();
                return;
            }
        probe.mCommandStopProbing->Do(true);

        RetreatToSafe();

        // Upper pass: the back surface, from where the lower pass started.
        probe.SetCoordinateSystem(NProbe::PROBE_COORD_SYSTEM_UPPER);
        MoveProbeTo(px, pz, pc);
        std::cout << "Lower probe Done, start positioning for upper probe " << std::endl;
        // The init command is optional for this axis, so it is fetched and tested before use.
        if (NPartCommand* init = c->GetInitCommand())
            init->Do(true);
        StartAndWait({x->GetMoveToCommand(), c->GetModuloCommand(), c->GetMoveToCommand()});
        probe.GetMotionSystem()->mMoveToCommand->Do(true);
        // The probe is updated at the starting place before the upper reading is taken, so that
        // the value belongs to this position and not to the lower pass.
        probe.SlowUpdate(false);
        upperStartReading = probe.mUpperProbeReading.GetValue();
        MoveProbeTo(first.GetX(), first.GetZ(), first.GetC() * kDegreesPerRadian);
        StartAndWait({x->GetMoveToCommand(), c->GetModuloCommand(), c->GetMoveToCommand()});
        AdjustProbePositionAndSetExpectedReading(false);
        probe.SetPvtProfile(phase->GetPvtProfile(true));
        probe.SetTriggerAxis(NProbe::PROBE_TRIGGER_AXIS_C);
        probe.SetBoardExpectedPoints(ConvertTriggerAxisPoints(0));
        probe.mClearPoints = false; // the front data stays
        probe.mCommandStartProbing->Do(true);
        RunGuardedProfile();
        RetrieveProfilePassPoints(false);
        probe.mCommandStopProbing->Do(true);
    } catch (const ReprobeAccepted&) {
        return;
    }

    // The log is written before verification, which may remove points or end in an exception, so
    // the file shows what was recorded even when a check refuses it.
    LogProbeData(&probe.mUpperProbeData, &probe.mLowerProbeData);
    VerifyAndSetProbeData(probe.mLowerProbeData, probe.mUpperProbeData);
    if (reprobeRequested)
        return;
    if (probe.mLowerProbeData.GetNbrPoints() == probe.mUpperProbeData.GetNbrPoints())
        LogPoints(*this, logSourcePointer, probe.mLowerProbeData, probe.mUpperProbeData);
    machine->GetXzcAxes()->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_SAFE, Speed4());
    // C is aimed at the angle it already has, so the retreat does not turn the lens.
    c->GetTargetPosition().SetValue(c->GetActualPosition().GetValue());
    machine->GetXzcAxes()->GetMotionSystem()->mMoveToCommand->Do(true);
}

} // namespace NEdgerCycleStates
