// Checks of the recorded probe points and their hand-over to the planner.

#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/StateSupport.h"
#include "cycle/states/probe/PROBE_PHASE.h"
#include "edgeprofile/NLensCurveProbed.h"
#include "edgeprofile/NProbeData.h"
#include "job/lens/NLens.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/prefs/NPreferences.h"
#include "machine/probe/NProbe.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NSystemTime.h"
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/phase/probe/NInitialProbePhase.h"
#include "toolpath/planner/NToolPath.h"
#include "toolpath/point/NCycleParams.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

using namespace NUtils;

namespace NEdgerCycleStates {

namespace {

// Turns recorded angles into the sense of the tool path's C angle: the two run in opposite
// directions, so a recorded angle a is compared as 2π - a.
constexpr double kTwoPi = 2.0 * 3.141592653589793;

// A copy of a point (effective angle and position, the validity kept).
void AppendCopy(NEdgeProfile::NProbeData& into, const NEdgeProfile::NProbePoint& point)
{
    into.AddPoint(&point);
    into.GetLastPoint()->SetIsValid(point.IsValid());
}

} // namespace

// Returns normally only when the operator answers yes; any other answer ends the cycle with an
// exception. A caller must therefore return at once afterwards, or it would go on working with the
// points just rejected.
void PROBE_PHASE::AskToReprobe(const char* key, const char* keyWithoutRetry)
{
    // Checked before the question is shown, so that a new probing is offered only while a retry is
    // queued.
    if (!RetryQueued())
        throw NCycleStopException(GetStringID(keyWithoutRetry));
    NCycleMessage message;
    message.type = NCycleMessage::MSG_TYPE_ERROR;
    message.buttons = NCycleMessage::MSG_BUTTONS_YES_NO;
    message.text = GetTranslatedText(key).Str();
    SendCycleMessage(message);
    if (message.responseId.GetValue() != NCycleMessage::RES_YES)
        throw NCycleStopException(GetStringID("ERR_STOPPING_CYCLE"));
    // Null curves with the last flag set take the branch of SetProbeData that leaves the job's
    // lens alone and passes only the flags to the planner.
    SetProbeData(nullptr, nullptr, false, false, true);
}

// The order matters: surplus points are trimmed first, then the counts must match exactly, and
// only then can point j be compared with position j of the tool path. Only PHASE_PROBING gets as
// far as building curves.
void PROBE_PHASE::VerifyAndSetProbeData(ProbeData& front, ProbeData& back)
{
    std::cout << "Verify and Set Probe Data" << std::endl;
    RemoveExtraProbePoints(front, back);
    if (status->IsStopRequested())
        return;
    const int n = static_cast<int>(MeasuredPoints().size());
    // Trimming can only cure a surplus. With 24 expected points, 25 recorded ones have become 24
    // by now, while 23 stay 23 and stop the cycle here.
    if (static_cast<int>(front.GetNbrPoints()) != n || static_cast<int>(back.GetNbrPoints()) != n)
        throw NCycleStopException(GetStringID("ERR_WRONG_NUMBER_POINTS"));
    const int type = phase->GetPhaseType();
    if (type == NCyclePhase::PHASE_RECUT_PROBING)
        throw NWException("Implmenetation removed");
    if (type == NCyclePhase::PHASE_PROBING) {
        VerifyRecordedDataVersusToolPath(front, back, true);
        // The operator has agreed to probe again, so these points must not become curves.
        if (reprobeRequested)
            return;
    }
    if (type != NCyclePhase::PHASE_PROBING)
        throw NCycleStopException(GetStringID("ERR_UNKNOWN_PROBING"));
    VerifyAndSetFullProbeData(front, back, n);
}

// With decentration the points come from three passes, each with its own tool path. Every pass is
// trimmed against its own path and the parts are then joined again in pass order; otherwise both
// sides are trimmed against one common list.
void PROBE_PHASE::RemoveExtraProbePoints(ProbeData& front, ProbeData& back)
{
    const int type = phase->GetPhaseType();
    if (type == NCyclePhase::PHASE_INITIAL_PROBING && phase->NeedDecentration()) {
        // If the cast fails, the expected list stays empty and the check for three parts below
        // throws.
        auto* initial = dynamic_cast<NInitialProbePhase*>(phase);
        std::vector<std::vector<NToolPathPoint>> expected;
        if (initial != nullptr)
            for (unsigned i = 0; i < 3; ++i)
                if (std::vector<NToolPathPoint>* path = initial->GetToolPath(i))
                    expected.push_back(Measured(*path));
        std::vector<ProbeData> backParts;
        std::vector<ProbeData> frontParts;
        SplitDecentrationProbeData(back, front, backParts, frontParts);
        // A missing tool path or a recording that does not fall into exactly three passes cannot
        // be matched pass by pass, so nothing is trimmed on a guess.
        if (backParts.size() != 3 || frontParts.size() != 3 || expected.size() != 3)
            throw NWException(this, "ERR_INVALID_BLOCKING");
        for (size_t i = 0; i < 3; ++i) {
            RemoveExtraProbePoints(frontParts[i], expected[i]);
            RemoveExtraProbePoints(backParts[i], expected[i]);
        }
        back.ClearPoints();
        front.ClearPoints();
        for (size_t i = 0; i < 3; ++i) {
            for (NEdgeProfile::NProbePoint* point : backParts[i].GetProbePoints())
                AppendCopy(back, *point);
            for (NEdgeProfile::NProbePoint* point : frontParts[i].GetProbePoints())
                AppendCopy(front, *point);
        }
        return;
    }
    if (type == NCyclePhase::PHASE_INITIAL_PROBING || type == NCyclePhase::PHASE_PROBING) {
        std::vector<NToolPathPoint> expected = MeasuredPoints();
        RemoveExtraProbePoints(front, expected);
        RemoveExtraProbePoints(back, expected);
    }
}

// Marks the nearest recorded point for each expected one, then removes unmarked points until the
// surplus is gone. Data with too few points is left as it is; VerifyAndSetProbeData finds that by
// the count.
void PROBE_PHASE::RemoveExtraProbePoints(ProbeData& data, std::vector<NToolPathPoint>& expected)
{
    Log(NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Check if need to remove extra probe points");
    if (data.GetNbrPoints() <= expected.size())
        return;
    int extra = static_cast<int>(data.GetNbrPoints() - expected.size());
    Log(NLog::LOG_CYCLE, NLog::LEVEL_SWD2,
        "We recorded more points than expected, remove the outlier(s) (%d extra points)", extra);
    const std::vector<NEdgeProfile::NProbePoint*> recorded = data.GetProbePoints();
    std::vector<bool> nearest(recorded.size(), false);
    for (size_t i = 0; i < expected.size(); ++i) {
        // X serves as the radius and C as the angle, so distances can be measured in the plane
        // rather than by angle and radius separately.
        const double ex = expected[i].GetX() * std::cos(expected[i].GetC());
        const double ey = expected[i].GetX() * std::sin(expected[i].GetC());
        Log(NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Expected Point %d = (%f,%f)", static_cast<int>(i + 1), ex, ey);
        double best = 3.4028234663852886e38;
        size_t bestIndex = 0;
        for (size_t j = 0; j < recorded.size(); ++j) {
            const double r = recorded[j]->GetRadius();
            // A point recorded at radius 20 and angle π/2 becomes 3π/2, that is (0,-20), and so
            // meets an expected point with X = 20 and C = 3π/2.
            const double a = kTwoPi - recorded[j]->GetAngle().GetRadians();
            const double d = std::hypot(r * std::cos(a) - ex, r * std::sin(a) - ey);
            // The strict comparison keeps the earlier point when two are equally near.
            if (d < best) {
                best = d;
                bestIndex = j;
            }
        }
        if (!recorded.empty())
            nearest[bestIndex] = true;
    }
    // Going from the end keeps the remaining indexes valid, since a removal shifts only later
    // points. Two expected points can share one nearest point, leaving more unmarked points than
    // the surplus: with 3 expected, 4 recorded and 2 unmarked, just the one with the higher index
    // goes.
    for (int index = static_cast<int>(recorded.size()) - 1; index >= 0 && extra > 0 && data.GetNbrPoints() > 0;
         --index) {
        if (nearest[static_cast<size_t>(index)])
            continue;
        const NEdgeProfile::NProbePoint* point = recorded[static_cast<size_t>(index)];
        const double a = kTwoPi - point->GetAngle().GetRadians();
        Log(NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Recorded Probe Point #%d  (%f,%f) is unexpected", index,
            point->GetRadius() * std::cos(a), point->GetRadius() * std::sin(a));
        data.RemovePoint(static_cast<unsigned>(index));
        --extra;
    }
}

// Relies on the radius not falling within a pass and on each pass starting further in than the one
// before ended. A stray smaller radius inside a pass makes an additional part, which the caller
// rejects by the count.
void PROBE_PHASE::SplitDecentrationProbeData(ProbeData& a, ProbeData& b, std::vector<ProbeData>& partsA,
                                             std::vector<ProbeData>& partsB)
{
    partsA.clear();
    partsB.clear();
    Log(NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "SplitDecentrationProbeData starting sizes %d %d",
        static_cast<int>(b.GetNbrPoints()), static_cast<int>(a.GetNbrPoints()));
    auto split = [](ProbeData& data, std::vector<ProbeData>& parts) {
        ProbeData current;
        double previous = 0.0;
        for (NEdgeProfile::NProbePoint* point : data.GetProbePoints()) {
            // Radii 10, 20, 30, 12, 22, 15, 25 give the parts (10, 20, 30), (12, 22) and (15, 25).
            // An equal radius stays in the current part.
            if (point->GetRadius() < previous) {
                parts.push_back(current);
                current.ClearPoints();
            }
            AppendCopy(current, *point);
            previous = point->GetRadius();
        }
        // The last pass has no drop after it, so it is stored here. Empty data therefore yields
        // one empty part, not none.
        parts.push_back(current);
    };
    split(a, partsA);
    split(b, partsB);
}

// Stops at the first point that fails. Without a queued retry it throws; otherwise it sets
// reprobeRequested and asks the operator, and the caller has to read that flag after the return.
void PROBE_PHASE::VerifyRecordedDataVersusToolPath(ProbeData& front, ProbeData& back, bool checkThickness)
{
    if (SimulateProbing())
        return;
    const std::vector<NToolPathPoint> measured = MeasuredPoints();
    for (size_t j = 0; j < measured.size() && j < front.GetNbrPoints() && j < back.GetNbrPoints(); ++j) {
        const NEdgeProfile::NProbePoint* f = front.GetPoint(static_cast<unsigned>(j));
        const NEdgeProfile::NProbePoint* b = back.GetPoint(static_cast<unsigned>(j));
        // Only the front radius is held against the tool path; the back point contributes its
        // position and validity.
        const bool radiusMismatch = std::fabs(measured[j].GetX() - f->GetRadius()) > kRadiusTolerance;
        const bool tooThin = checkThickness && b->GetPosition() - f->GetPosition() < kMinThickness;
        const bool invalid = !f->IsValid() || !b->IsValid();
        if (!radiusMismatch && !tooThin && !invalid)
            continue;
        // Tested here as well as in AskToReprobe so that the error names the actual cause. A
        // radius mismatch takes precedence over a thin or invalid point.
        if (!RetryQueued())
            throw NCycleStopException(
                GetStringID(radiusMismatch ? "ERR_INVALID_PROBE_DATA" : "ERR_PROBES_FELL_OFF_LENS"));
        reprobeRequested = true;
        AskToReprobe(radiusMismatch ? "ERR_INCONSISTENT_PROBE_DATA" : "MSG_PROBES_FELL_OFF_LENS_REPROBE",
                     "ERR_STOPPING_CYCLE");
        return;
    }
}

// Adds a centre point to each side, compares the first and last measured positions, and then
// builds the curves. The curves are kept in the status and handed to SetProbeData.
void PROBE_PHASE::VerifyAndSetFullProbeData(ProbeData& front, ProbeData& back, int measuredCount)
{
    std::cout << "Verify and set full probe data" << std::endl;
    if (measuredCount <= 0 || front.GetNbrPoints() == 0 || back.GetNbrPoints() == 0)
        throw NCycleStopException(GetStringID("ERR_WRONG_NUMBER_POINTS"));
    // Half the block width, or zero without cycle parameters, is the starting value that
    // SmallProbeRadius turns into the radius used for the centre points.
    double r = status->cycleParams != nullptr ? status->cycleParams->GetBlockWidth() / 2.0 : 0.0;
    r = SmallProbeRadius(r);
    NProbe& probe = Probe();
    // The centre points: where each tip stood before its pass.
    AppendCopy(back, *back.GetPoint(0));
    back.GetLastPoint()->SetPosition(upperStartReading);
    // The tip's Y offset stands at a right angle to r, so both combine as a hypotenuse: r = 3 with
    // an offset of 4 gives 5.
    back.GetLastPoint()->SetRadius(std::hypot(r, probe.GetUpperTip().GetProbeCoordinateSystem().mYOffset.GetValue()));
    AppendCopy(front, *front.GetPoint(0));
    front.GetLastPoint()->SetPosition(lowerStartReading);
    front.GetLastPoint()->SetRadius(std::hypot(r, probe.GetLowerTip().GetProbeCoordinateSystem().mYOffset.GetValue()));

    // Taken from the measured count, not from the number of points, because the centre point now
    // sits at the end of each list.
    const unsigned last = static_cast<unsigned>(measuredCount - 1);
    const double frontDelta = std::fabs(front.GetPoint(0)->GetPosition() - front.GetPoint(last)->GetPosition());
    const double backDelta = std::fabs(back.GetPoint(0)->GetPosition() - back.GetPoint(last)->GetPosition());
    Log(NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Lower Delta %f Upper Delta %f", frontDelta, backDelta);
    // A position that differs too much between the first and last measured point on either side
    // makes the whole set inconsistent, and no curve is built from it.
    if (frontDelta > kClosureTolerance || backDelta > kClosureTolerance) {
        AskToReprobe("ERR_INCONSISTENT_PROBE_DATA", "ERR_STOPPING_CYCLE");
        return;
    }
    // With -1 as the measured diameter only the edge shape can raise the diameter. This comes
    // before SetProbeData, whose thickness check reads the diameter to know how far out to go.
    if (status->preferences != nullptr && status->preferences->ActiveProbeOrder.GetId() != 0)
        SetDiameterIfNeeded(-1.0, kMaxFullProbeDiameter);
    const double tips = probe.mProbeTipsRadius.GetValue();
    status->lowerSectorCurve = std::make_shared<NEdgeProfile::NLensCurveProbedBySector>(front, tips, true);
    status->upperSectorCurve = std::make_shared<NEdgeProfile::NLensCurveProbedBySector>(back, tips, false);
    SetProbeData(status->lowerSectorCurve, status->upperSectorCurve, false, false, false);
}

// Raises the diameter, never lowers it, and gives the planner's current lens the same value so
// that both stay in step.
void PROBE_PHASE::SetDiameterIfNeeded(double measuredDiameter, double maximumDiameter)
{
    NJob::NLens& lens = EyeLens();
    NJob::NLens* planned = status->toolPath != nullptr ? status->toolPath->GetCurrentLens() : nullptr;
    // A measured edge beyond what the diameter can hold would leave the
    // diameter invalid (read as 0, every shape a cutout): it is held at the
    // largest blank the job can describe.
    if (!std::isfinite(measuredDiameter))
        measuredDiameter = -1.0;
    // An infinite reading has already become -1; otherwise this limit would turn it into the
    // largest diameter allowed.
    measuredDiameter = std::min(measuredDiameter, lens.Diameter.GetMax());
    if (measuredDiameter > lens.Diameter.GetValue()) {
        lens.Diameter.SetValue(measuredDiameter);
        if (planned != nullptr)
            planned->Diameter.SetValue(measuredDiameter);
    }
    // For a diameter of 60 and a largest radius of 32, 32 exceeds 30. A maximum of 70 then sets
    // the diameter to 70, not 64, while a maximum of 62 throws, since the shape needs 64.
    const double largest = lens.EdgeShape.GetPointWithLargestRadius().R.GetValue();
    if (!(largest > lens.Diameter.GetValue() / 2.0))
        return;
    if (2.0 * largest > maximumDiameter)
        throw NWException(this, "ERR_CUTOUT_DETECTED");
    lens.Diameter.SetValue(maximumDiameter);
    if (planned != nullptr)
        planned->Diameter.SetValue(maximumDiameter);
}

// Finds the circle through three points by intersecting the perpendicular bisectors of 1-2 and
// 2-3. For (2,0), (0,0), (0,2): d = -4, u = 2, v = -2, so the centre is (1,1) and the radius about
// 1.414.
void PROBE_PHASE::FindOrigin(double x1, double y1, double x2, double y2, double x3, double y3, double& cx,
                             double& cy, double& radius)
{
    const double d = (y2 - y3) * (x1 - x2) - (y1 - y2) * (x2 - x3);
    // Points on one line, or points that coincide, define no circle. All three results become
    // zero, so a caller must test the radius before using the centre.
    if (std::fabs(d) < 1e-9) {
        cx = cy = radius = 0.0;
        return;
    }
    const double s2 = x2 * x2 + y2 * y2;
    const double u = (x1 * x1 + y1 * y1 - s2) / 2.0;
    const double v = (s2 - x3 * x3 - y3 * y3) / 2.0;
    cx = ((y2 - y3) * u - (y1 - y2) * v) / d;
    cy = ((x1 - x2) * v - (x2 - x3) * u) / d;
    radius = std::hypot(cx - x1, cy - y1);
}

void PROBE_PHASE::ModifyProbeDataUsingPartialCurve(ProbeData& front, ProbeData& back)
{
    Log(NLog::LOG_TPL, NLog::LEVEL_USR2, "Modifing Initial Probing to use first 3 points");
    double thickest = 0.0;
    const unsigned common = std::min(back.GetNbrPoints(), front.GetNbrPoints());
    // The last common point is left out of the thickness. Writing i + 1 < common also keeps the
    // unsigned count from wrapping when there are no points.
    for (unsigned i = 0; i + 1 < common; ++i)
        thickest = std::max(thickest, back.GetPoint(i)->GetPosition() - front.GetPoint(i)->GetPosition());
    // Must run before the trimming below, because the thickest place may lie among the points that
    // are dropped.
    ThickCheck(thickest);
    while (front.GetNbrPoints() > 3)
        front.RemovePoint(front.GetNbrPoints() - 1);
    while (back.GetNbrPoints() > 3)
        back.RemovePoint(back.GetNbrPoints() - 1);
    for (NEdgeProfile::NProbePoint* point : front.GetProbePoints())
        Log(NLog::LOG_TPL, NLog::LEVEL_USR2, "Using Point %s to calc FC", point->ToString().c_str());
}

namespace {

// The lens's thickest point on a 1 mm grid out to the blank's edge.
double LargestThickness(const NJob::NLens& lens)
{
    double largest = lens.Thickness.GetValue();
    const NAngle zero(0.0, NAngle::RADIANS);
    // Samples along angle zero only and starts at 10 mm; a diameter of 20 or less leaves just the
    // centre thickness. With 2 mm at the centre, a back sag of 6 and a front sag of 3 give 5 mm.
    for (double r = 10.0; r < lens.Diameter.GetValue() / 2.0; r += 1.0)
        largest = std::max(largest, lens.Thickness.GetValue() + lens.BackCurve.GetLensSag(zero, r, false) -
                                        lens.FrontCurve.GetLensSag(zero, r, true));
    return largest;
}

template <class Curve>
void WriteCurves(NJob::NLens& lens, const Curve& front, const Curve& back)
{
    lens.FrontCurve.BaseCurve.SetValue(front.GetBaseCurve());
    lens.FrontCurve.CrossCurve.SetValue(front.GetCrossCurve());
    // The lens stores the back curves with the opposite sign to the probed ones, while the front
    // curves go in unchanged.
    lens.BackCurve.BaseCurve.SetValue(-back.GetBaseCurve());
    lens.BackCurve.CrossCurve.SetValue(-back.GetCrossCurve());
    // The centre thickness is the gap between both surfaces: offsets of 3.7 at the back and 1.5 at
    // the front give 2.2.
    lens.Thickness.SetValue(back.GetZoffset() - front.GetZoffset());
}

} // namespace

// Does nothing while the phase is looping or without a planner. The job's lens is changed only for
// real probing with both curves present and no flag set.
void PROBE_PHASE::SetProbeData(std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector> front,
                               std::shared_ptr<NEdgeProfile::NLensCurveProbedBySector> back, bool f1, bool f2,
                               bool f3)
{
    if (IsPhaseLooping())
        return;
    NToolPath* planner = status->toolPath;
    if (planner == nullptr)
        return;
    if (SimulateProbing()) {
        planner->SetProbeData(front, back, f1, f2, f3, 0.0);
        return;
    }
    // One missing curve or one set flag drops both curves, so the planner never gets half a lens
    // from here.
    if (f1 || f2 || f3 || front == nullptr || back == nullptr) {
        planner->SetProbeData(nullptr, nullptr, f1, f2, f3, 0.0);
        return;
    }
    NJob::NLens& lens = EyeLens();
    WriteCurves(lens, *front, *back);
    // Reads the curves and thickness that WriteCurves has just stored, so the two calls cannot be
    // swapped. The thickness check precedes the hand-over to the planner.
    const double largest = LargestThickness(lens);
    std::cout << "Max Thickness after full probing = " << largest << std::endl;
    ThickCheck(largest);
    planner->SetProbeData(front, back, f1, f2, f3, tipsRadius);
}

void PROBE_PHASE::SetInitProbeData(std::shared_ptr<NEdgeProfile::NLensCurveProbed> front,
                                   std::shared_ptr<NEdgeProfile::NLensCurveProbed> back, bool f1, bool f2, bool f3)
{
    if (IsPhaseLooping())
        return;
    NToolPath* planner = status->toolPath;
    if (planner == nullptr)
        return;
    // Unlike SetProbeData, this passes a single present curve and the flags on unchanged; the
    // job's lens stays untouched.
    if (SimulateProbing() || front == nullptr || back == nullptr) {
        planner->SetInitProbeData(front, back, f1, f2, f3, 0.0);
        return;
    }
    // Curves the probe points do not bear out never reach the job's lens:
    // the planner refuses them.
    if (!front->IsValid() || !back->IsValid()) {
        Log(NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Initial probing gave no sound curve: front %s %f D, back %s %f D",
            front->IsValid() ? "sound" : "refused", front->GetBaseCurve(), back->IsValid() ? "sound" : "refused",
            back->GetBaseCurve());
        planner->SetInitProbeData(front, back, f1, f2, f3, tipsRadius);
        return;
    }
    NJob::NLens& lens = EyeLens();
    WriteCurves(lens, *front, *back);
    const double largest = LargestThickness(lens);
    std::cout << "Max Thickness after initial probing = " << largest << std::endl;
    ThickCheck(largest);
    planner->SetInitProbeData(front, back, f1, f2, f3, tipsRadius);
}

// Writes a fixed number of fields so that columns line up whatever the point count. With four
// fields, positions 1 and 2 give ",1.000000,2.000000,,"; null data gives commas only, and surplus
// points are left out.
std::string PROBE_PHASE::ProbeDataToLogString(ProbeData* data) const
{
    std::string text;
    for (unsigned i = 0; i < kProbeLogFields; ++i) {
        text += ",";
        if (data != nullptr && i < data->GetNbrPoints())
            text += std::to_string(data->GetPoint(i)->GetPosition());
    }
    return text;
}

void PROBE_PHASE::LogProbeData(ProbeData* back, ProbeData* front) const
{
    std::unique_ptr<NSystemTime> now(NSystemTime::GetCurrentTimes());
    // Each field brings its own leading comma, so the time stamp and both halves join without
    // separators. The back positions come first.
    const std::string line = now->ToString(false) + ProbeDataToLogString(back) + ProbeDataToLogString(front);
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(kProbeLogPath).parent_path(), error);
    // A log over the limit is deleted whole, and the line below starts a new one.
    if (std::filesystem::exists(kProbeLogPath, error) && std::filesystem::file_size(kProbeLogPath, error) > kProbeLogMaxBytes)
        std::filesystem::remove(kProbeLogPath, error);
    std::ofstream out(kProbeLogPath, std::ios::app | std::ios::binary);
    out << line << '\n';
}

} // namespace NEdgerCycleStates
