/*
 * Plans the probe moves that measure a lens blank, or skips them when front curve and thickness
 * can be taken from the lens, and later turns the measured curves into lens data. Calculate
 * empties the old paths, then plans either one row of probe positions or, for decentration, three
 * rows with a motion profile each. The thread in WaitForTask sleeps on a semaphore until
 * TaskComplete or ImprovedTaskComplete releases it. Curves and flags are written before that
 * release and read after it. Path angles are in radians, while the C axis profile is in degrees.
 */
#include "toolpath/phase/probe/NInitialProbePhase.h"

#include "edgeprofile/NLensCurveProbed.h"
#include "edgeprofile/NLensProfile.h"
#include "job/lens/NLens.h"
#include "job/tray/NEye.h"
#include "nutils/file/NFileWriter.h"
#include "nutils/file/NFolder.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/text/NWException.h"
#include "tooling/NTool.h"
#include "toolpath/phase/NBlankPhase.h"
#include "toolpath/planner/NToolPath.h"
#include "toolpath/point/NCycleParams.h"
#include "toolpath/point/NPathMath.h"
#include "toolpath/step/NSpiralParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
using NPathMath::kPi;
using NPathMath::kDegreesPerRadian;
// The blank's edge is probed out to this radius (mm), every 2.5 mm.
constexpr double kBlankEdgeRadius = 45.0;
constexpr double kBlankEdgeStep = 2.5;
// Positions this close to the closing probe at 45 mm are left out.
constexpr double kBlankEdgeLast = 44.375;
// Decentration probing runs at this share of the probe speed.
constexpr double kDecentrationSpeedShare = 0.6;
using NPathMath::kAxisX;
using NPathMath::kAxisZ;
using NPathMath::kAxisC;
} // namespace

void NInitialProbePhase_Language::DefineText()
{
    SetText("ERR_INVALID_FRONT", "The Front Curve probe readings are inconsistent");
    SetText("ERR_INVALID_BACK", "The Back Curve probe readings are inconsistent");
    SetText("ERR_INVALID_INDEX", "The requested index too large");
    SetText("ERR_NO_ROUGHING_TOOL", "There is no roughing tool assigned for this job.");
}

NInitialProbePhase::NInitialProbePhase(NSpiralParameters* parameters, NJob::NShape* shape, NTool* tool, bool)
    : NProbePhaseBase(parameters, 0),
      NWLanguage(NInitialProbePhase_Language().GetClassID()),
      mProbeTool(tool),
      mOwnedParameters(parameters)
{
    // The probe positions keep clear of the roughing tool's bevel; a phase
    // planned without that tool would probe where nothing will be cut.
    if (tool == nullptr)
        throw NUtils::NWException(GetStringID("ERR_NO_ROUGHING_TOOL"));
    mShape = shape;
    // Without cycle parameters the feed rate and the trigger axis keep their initial values.
    if (mCycleParams != nullptr) {
        mFeedRate = mCycleParams->GetProbeSpeed();
        mTriggerAxis = mCycleParams->GetInitialProbeTriggerAxis();
    }
}

NInitialProbePhase::~NInitialProbePhase()
{
    mFrontCurve.reset();
    mBackCurve.reset();
}

// WaitForTask and TaskComplete ask this as well, so a skipped phase neither waits on the semaphore
// nor releases it on completion. All three have to keep using the same answer, or the waiting
// thread could block for good.
bool NInitialProbePhase::NeedToExecute() const
{
    // A second initial probing right behind the first has nothing to add.
    if (mPreviousPhase != nullptr && mPreviousPhase->GetRawPhaseType() == PHASE_INITIAL_PROBING)
        return false;
    return mNeedToExecute;
}

// The flags are filled in by TaskComplete. If several are set, the first test wins: a missing lens
// hides too thin, and too thin hides too small.
int32_t NInitialProbePhase::GetPhaseStatus() const
{
    if (mMissingLens) {
        NLog::Log(&mInitialProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Missing Lens");
        return STATUS_MISSING_LENS;
    }
    if (mLensTooThin) {
        NLog::Log(&mInitialProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Lens Too Thin");
        return STATUS_LENS_TOO_THIN;
    }
    if (mLensTooSmall) {
        NLog::Log(&mInitialProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Lens Too Small");
        return STATUS_LENS_TOO_SMALL;
    }
    return STATUS_NONE;
}

// ---------------------------------------------------------------- path

void NInitialProbePhase::Calculate()
{
    UsePreviousShapeAndToolPaths();
    // The decentration code appends to the path list and the profile list, so without clearing
    // them a second calculation would add its paths behind the old ones.
    mToolPath.clear();
    mDecentrationPaths.clear();
    mPvtProfiles.clear();
    if (IsGeneratorDataAvailable())
        UseGeneratorData();
    else
        CreateProbePoints();
    WriteProbeFile();
}

bool NInitialProbePhase::IsGeneratorDataAvailable()
{
    if (mLens == nullptr)
        return false;
    // When probing is forced, none of the checks further down apply. The generator's values are
    // then used only for a chem clip edge or a recut lens; any other lens is probed.
    if (mLens->ForceInitialProbing.GetValue()) {
        const bool chemClip = mEye != nullptr && mEye->Drill.EdgeChemClip.GetValue();
        return chemClip ? true : mLens->Recut.GetValue();
    }
    const NUtils::NUIDoubleParam& front = mLens->FrontCurve.BaseCurve;
    const NUtils::NUIDoubleParam& thickness = mLens->Thickness;
    bool available = front.IsValid() && !front.IsEmpty() && thickness.IsValid() && !thickness.IsEmpty();
    // The generator's blank must hold the whole outline.
    const double size = std::max(mLens->EdgeShape.GetA(), mLens->EdgeShape.GetB());
    // With A 52, B 38 and a diameter of 50 the larger side, 52, exceeds the blank and the lens is
    // probed. A side equal to the diameter still fits.
    if (size > mLens->Diameter.GetValue())
        available = false;
    // Decentration needs its three measured rows, which known curves cannot replace.
    if (mDecentration)
        available = false;
    return available;
}

void NInitialProbePhase::UseGeneratorData()
{
    mFrontBaseCurve = mLens->FrontCurve.BaseCurve.GetValue();
    NLog::Log(&mInitialProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Using generator front curve:  %0.2f",
              mFrontBaseCurve);
    mCenterThickness = mLens->Thickness.GetValue();
    NLog::Log(&mInitialProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Using generator center thickness:  %0.2f",
              mCenterThickness);
    NLog::Log(&mInitialProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Using generator Diameter:  %0.2f",
              mLens->Diameter.GetValue());
    // Nothing is left to probe: WaitForTask now returns at once and leaves the curve and thickness
    // taken here in place. The path stays empty, so the probe file gets only its heading.
    mNeedToExecute = false;
}

// Works on a copy, so mShape itself is not turned. Gives back the outline turned by half a turn,
// with the radius and angle of its farthest point; both are 0 when there is no shape or it has no
// points.
NJob::NShape NInitialProbePhase::TurnedShape(double& radius, double& angle) const
{
    NJob::NShape turned("", nullptr);
    if (mShape != nullptr)
        turned = *mShape;
    turned.RotatePoints(NAngle(kPi, NAngle::RADIANS), 0.0, 0.0);
    radius = 0.0;
    angle = 0.0;
    if (turned.GetNumPoints() > 0) {
        const NJob::NShapePoint largest = turned[turned.GetPointIndexWithLargestRadius()];
        radius = largest.R.GetValue();
        angle = largest.A.GetRadians();
    }
    return turned;
}

// Moves the small probe radius inwards by the distance between the bevel tool's rimless radius and
// its radius. With a small radius of 20, a rimless radius of 11 and a tool radius of 10 the result
// is 19. For a lens without bevel, or a tool that is not a bevel tool, the small radius is
// returned unchanged.
double NInitialProbePhase::ProbeRadius(double angle, double minimum) const
{
    double probe = GetSmallProbeRadius(angle, minimum);
    // A bevel tool leaves the rimless edge further out than its radius.
    if (mBevelLens)
        if (const auto* bevel = dynamic_cast<const NBevelTool*>(mProbeTool))
            probe -= bevel->GetRimlessRadius() - bevel->GetRadius();
    return probe;
}

// Puts a point that is not measured in front of the first probe position. Callers have to call it
// before they add probe positions, because it appends to mToolPath.
void NInitialProbePhase::AddStartPoint(double probeRadius, double angle, bool withHysteresisRule)
{
    if (mTriggerAxis != kTriggerAxisZ) {
        // 1 mm nearer the centre than the probe position.
        mToolPath.push_back(MakePoint(probeRadius - 1.0, angle, 0.0, 0.0, false));
        return;
    }
    // The single row asks for this rule and gets no start point when the hysteresis is zero or
    // less. The decentration rows pass false and go on to the timing step regardless.
    if (withHysteresisRule && !(mProbeHysteresis > 0.0))
        return;
    NToolPathPoint start = MakePoint(probeRadius, angle, 0.0, 0.0, false);
    // The point is timed from the last point of the path and is dropped when CalcVT reports false.
    if (start.CalcVT(GetLastToolPathPoint(), mFeedRate, false))
        mToolPath.push_back(start);
}

// Adds probe positions outwards from the probe radius in 2.5 mm steps and closes with one at 45
// mm. With both radii at 30 it probes 32.5, 35, 37.5, 40, 42.5 and then 45. Nothing is added
// unless probing of the blank size is switched on.
void NInitialProbePhase::AddBlankEdgeRow(double probeRadius, double smallRadius, double angle, double speed)
{
    if (mCycleParams == nullptr || !mCycleParams->GetProbeBlankSize())
        return;
    // At most one position per 2.5 mm between the centre and 45 mm.
    const int maxPositions = static_cast<int>(kBlankEdgeRadius / kBlankEdgeStep) + 1;
    double step = kBlankEdgeStep;
    // The distance left is measured from the small radius, but the positions start at the probe
    // radius. The cap of 45 / 2.5 + 1 = 19 passes bounds the loop even for a negative small
    // radius.
    for (int i = 0; i < maxPositions && kBlankEdgeRadius - smallRadius > step; ++i) {
        // With a small radius of 30 and a probe radius of 32 the fifth step lands on 44.5. That is
        // beyond 44.375 and is left out, as the closing probe at 45 follows right behind it.
        if (probeRadius + step < kBlankEdgeLast)
            AddMoveToAndProbePoint(probeRadius + step, angle, speed);
        step += kBlankEdgeStep;
    }
    AddMoveToAndProbePoint(kBlankEdgeRadius, angle, speed);
}

void NInitialProbePhase::CreateProbePoints()
{
    if (mDecentration) {
        CreateProbePointsForDecentration();
        return;
    }
    double largest = 0.0;
    double angle = 0.0;
    TurnedShape(largest, angle);
    // The angle belongs to the outline after its half turn. Adding another half turn gives the
    // direction its farthest point had in mShape: 0.5 rad there becomes about 3.64 after the turn
    // and 6.78 here, which is 0.5 plus a full circle.
    const double theta = angle + kPi;
    const double small = GetSmallProbeRadius(theta, largest);
    const double probe = ProbeRadius(theta, largest);

    AddStartPoint(probe, theta, true);
    // A feed rate of 0.6 gives 1000 * 0.6 / 60 = 10; the decentration rows run at 0.6 of that, 6.
    const double speed = 1000.0 * mFeedRate / 60.0;
    AddMoveToAndProbePoint(probe, theta, speed);
    AddBlankEdgeRow(probe, small, theta, speed);

    CalcToolPathVelocity();
    if (!mToolPath.empty())
        CreateMotionProfile();
    NLog::Log(&mInitialProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Created tool path for initial probing.");
}

// Plans three rows a third of a turn apart, starting at the direction the single row would use.
// Each row takes the turned outline's radius in its own direction instead of the largest radius.
void NInitialProbePhase::CreateProbePointsForDecentration()
{
    double largest = 0.0;
    double angle = 0.0;
    const NJob::NShape turned = TurnedShape(largest, angle);
    const double theta0 = angle + kPi;
    const double speed = kDecentrationSpeedShare * 1000.0 * mFeedRate / 60.0;
    for (int k = 0; k < 3; ++k) {
        const double theta = theta0 + k * 2.0 * kPi / 3.0;
        double radius = 0.0;
        // An outline with fewer than two points is not asked for a point at an angle; the radius
        // then stays 0.
        if (turned.GetNumPoints() >= 2)
            radius = turned.GetPointAtAngle(NAngle(theta, NAngle::RADIANS)).R.GetValue();
        const double small = GetSmallProbeRadius(theta, radius);
        const double probe = ProbeRadius(theta, radius);
        AddStartPoint(probe, theta, false);
        AddMoveToAndProbePoint(probe, theta, speed);
        AddBlankEdgeRow(probe, small, theta, speed);
        // The helpers append to mToolPath, so each row is built there, copied into the list and
        // cleared away before the next one starts.
        mDecentrationPaths.push_back(mToolPath);
        mToolPath.clear();
    }
    // The profiles copy the velocities out of the points, so the velocities have to be worked out
    // first.
    CalcToolPathVelocityDecentration();
    CreateMotionProfileDecentration();
    NLog::Log(&mInitialProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2,
              "Created tool path for Probing For Decentration (Initial Probing).");
}

// The first and last point of a path get a null neighbour, so no velocity is worked out across the
// gap between two separate rows.
void NInitialProbePhase::CalcToolPathVelocityDecentration()
{
    for (auto& path : mDecentrationPaths) {
        const size_t n = path.size();
        for (size_t i = 0; i < n; ++i)
            path[i].CalcVels(i > 0 ? &path[i - 1] : nullptr, i + 1 < n ? &path[i + 1] : nullptr);
    }
}

void NInitialProbePhase::CreateMotionProfileDecentration()
{
    if (mDecentrationPaths.empty())
        return;
    // The first path takes the ordinary way through mToolPath and CreateMotionProfile, and it
    // stays in mToolPath afterwards. WriteProbeFile relies on that. The other paths get their
    // profiles built below.
    mToolPath = mDecentrationPaths[0];
    if (!mToolPath.empty())
        CreateMotionProfile();
    for (unsigned i = 1; i < mDecentrationPaths.size(); ++i) {
        const std::vector<NToolPathPoint>& path = mDecentrationPaths[i];
        if (path.empty())
            continue;
        auto profile = std::make_unique<NMultiAxisPvtProfile>();
        profile->AddAxisPvtProfile(new NPvtProfile(kAxisX));
        profile->AddAxisPvtProfile(new NPvtProfile(kAxisZ));
        profile->AddAxisPvtProfile(new NPvtProfile(kAxisC));
        for (unsigned j = 0; j < path.size(); ++j) {
            const NToolPathPoint& point = path[j];
            // The time is multiplied by 1000 and rounded up, so 0.0123 becomes 13 and a short move
            // does not shrink to 0. The first point has no move before it in this path and gets a
            // fixed 1.
            const int time = j == 0 ? 1 : static_cast<int>(std::ceil(point.GetTime() * 1000.0));
            profile->GetProfile(kAxisX)->AddPVT(new NPvt(point.GetX(), point.GetVelX(), time,
                                                         point.GetXRotationOffset(), point.GetZRotationOffset()));
            profile->GetProfile(kAxisZ)->AddPVT(new NPvt(point.GetZ(), point.GetVelZ(), time, 0.0, 0.0));
            CalcPvtCAxis(profile.get(), i, j, time);
        }
        // CalcPvtCAxis adds one C point for each path point, so the last index of the path is also
        // the last index of the C profile.
        mFinalCPosition = profile->GetProfile(kAxisC)->GetPoint(path.size() - 1)->GetPosition();
        mPvtProfiles.push_back(std::move(profile));
    }
}

// Adds the C axis point for one path point. Path angles wrap round at a full circle but the axis
// position has to run on, so each position is the previous one plus or minus the angle moved, in
// degrees. Points therefore have to be added in path order. A null profile, a missing C axis or an
// index out of range adds nothing.
void NInitialProbePhase::CalcPvtCAxis(NMultiAxisPvtProfile* profile, unsigned path, unsigned point, int time)
{
    if (profile == nullptr || path >= mDecentrationPaths.size() || point >= mDecentrationPaths[path].size())
        return;
    NPvtProfile* axis = profile->GetProfile(kAxisC);
    if (axis == nullptr)
        return;
    const std::vector<NToolPathPoint>& points = mDecentrationPaths[path];
    const double c = points[point].GetC();
    double position = 0.0;
    if (point == 0 || axis->GetNbrOfPoints() < point) {
        // The table stands where the path before left it.
        const double end = std::fmod(mFinalCPosition, 360.0);
        position = (c - end / kDegreesPerRadian) * kDegreesPerRadian + end;
    } else {
        const double before = axis->GetPoint(point - 1)->GetPosition();
        const double previousC = points[point - 1].GetC();
        const double diff = previousC - c;
        // Going from 1.5 to 1.0 rad gives a diff of 0.5, less than half a turn, so the axis goes
        // back by about 28.65 degrees.
        if (diff > 0.0 && diff < kPi)
            position = before - diff * kDegreesPerRadian;
        else if (diff < 0.0 && std::fabs(diff) > kPi)
            position = before - NUtils::NAngle::AngleDelta(c, previousC) * kDegreesPerRadian;
        else
            position = before + NUtils::NAngle::AngleDelta(c, previousC) * kDegreesPerRadian;
    }
    axis->AddPVT(new NPvt(position, points[point].GetVelC(), time, 0.0, 0.0));
}

std::vector<NToolPathPoint>* NInitialProbePhase::GetToolPath(unsigned index)
{
    if (index >= mDecentrationPaths.size())
        throw NUtils::NWException(GetStringID("ERR_INVALID_INDEX"));
    // The pointer leads into this phase's own list and becomes invalid when Calculate clears it.
    return &mDecentrationPaths[index];
}

NToolPathPoint NInitialProbePhase::GetDecentrationStartPoint(unsigned index) const
{
    // An empty path is refused too, since it has no first point to return.
    if (index >= mDecentrationPaths.size() || mDecentrationPaths[index].empty())
        throw NUtils::NWException("ERR_INVALID_INDEX");
    return mDecentrationPaths[index].front();
}

void NInitialProbePhase::WriteProbeFile() const
{
    NFolder folder("temp//InitProbing");
    NFileWriter writer("temp//InitProbing//ProbeToolPath.csv", NFileWriter::MODE_TEXT);
    writer.Open();
    writer.Write(std::string("X,Y,Z,C,Record\n"));
    char line[160];
    const auto rows = [&](const std::vector<NToolPathPoint>& path) {
        for (const NToolPathPoint& p : path) {
            std::snprintf(line, sizeof(line), "%f,%f,%f,%f,%d\n", p.GetX(), p.GetY(), p.GetZ(), p.GetC(),
                          p.GetMeasurePoint() ? 1 : 0);
            writer.Write(std::string(line));
        }
    };
    rows(mToolPath);
    // Starts at 1 because the first decentration path is already written from mToolPath. A blank
    // line separates the paths.
    for (size_t i = 1; i < mDecentrationPaths.size(); ++i) {
        writer.Write(std::string("\n"));
        rows(mDecentrationPaths[i]);
    }
    writer.Close();
}

// ---------------------------------------------------------------- hand-over

void NInitialProbePhase::WaitForTask()
{
    NLog::Log(&mInitialProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Waiting for probe cycle to complete.");
    // TaskComplete does not release the semaphore for a skipped phase, so waiting here would not
    // end; the values already set are kept.
    if (!NeedToExecute()) {
        NLog::Log(&mInitialProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2,
                  "Done Waiting for probe cycle to complete.");
        return;
    }
    NLog::Log(&mInitialProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Waiting for probe semaphore to be released");
    mInitialProbePhaseSema.Acquire();
    // Tested before the curves, because a stop releases the semaphore without delivering any.
    if (mStopped) {
        NLog::Log(&mInitialProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "End waiting for probe sema because error");
        return;
    }
    // A lens that is missing, too thin or too small is no exception here: the lens data stays as
    // it was and GetPhaseStatus reports the reason.
    if (mMissingLens || mLensTooThin || mLensTooSmall)
        return;
    // A surface that is missing from the hand-over is as unusable as one
    // whose readings disagree: the lens must not be cut from guessed curves.
    if (!mFrontCurve || !mFrontCurve->IsValid())
        throw NUtils::NWException(GetStringID("ERR_INVALID_FRONT"));
    if (!mBackCurve || !mBackCurve->IsValid())
        throw NUtils::NWException(GetStringID("ERR_INVALID_BACK"));

    mFrontBaseCurve = mFrontCurve->GetBaseCurve();
    NLog::Log(&mInitialProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Using probed front curve:  %0.2f",
              mFrontBaseCurve);
    NLog::Log(&mInitialProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Using probed back curve:  %0.2f",
              mBackCurve->GetBaseCurve());
    // The thickness is the distance between the two surfaces' offsets: a front offset of 0.4 and a
    // back offset of 2.6 give 2.2.
    mCenterThickness = mBackCurve->GetZoffset() - mFrontCurve->GetZoffset();
    NLog::Log(&mInitialProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Using probed center thickness:  %0.2f",
              mCenterThickness);

    if (mLens != nullptr) {
        mLens->FrontCurve.BaseCurve.SetValue(mFrontBaseCurve);
        mLens->FrontCurve.CrossCurve.SetValue(mFrontCurve->GetCrossCurve());
        // The lens stores the back curves with the opposite sign to the probed ones, so a probed
        // -4.5 is stored as 4.5. The log line above shows the probed sign.
        mLens->BackCurve.BaseCurve.SetValue(-mBackCurve->GetBaseCurve());
        mLens->BackCurve.CrossCurve.SetValue(-mBackCurve->GetCrossCurve());
        mLens->Thickness.SetValue(mCenterThickness);
    }
    if (mParameters != nullptr && mParameters->GetLensProfile() != nullptr)
        mParameters->GetLensProfile()->SetInitProbeData(mFrontCurve, mBackCurve);

    const auto redefineBlank = [this] {
        // The cast gives null when there is no blank phase, and only the redefinition is then
        // skipped. The blank is redefined before the shape and paths are taken over again, so that
        // this phase picks up the result.
        if (auto* blank = dynamic_cast<NBlankPhase*>(GetPreviousPhase(PHASE_BLANK)))
            blank->DefineBlank();
        UsePreviousShapeAndToolPaths();
    };
    if (mCycleParams != nullptr && mCycleParams->GetProbeBlankSize())
        redefineBlank();
    if (mCycleParams != nullptr && mCycleParams->GetProbeBlankOffset())
        redefineBlank();
    NLog::Log(&mInitialProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Done Waiting for probe cycle to complete.");
}

void NInitialProbePhase::TaskComplete(NToolPath* toolPath)
{
    if (!NeedToExecute())
        return;
    NLog::Log(&mInitialProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Received probe cycle completed message.");
    // The curves and flags have to be in place before the release, because WaitForTask reads them
    // as soon as it wakes. A null tool path still leads to the release; if no front curve is held
    // by then, the waiting thread raises ERR_INVALID_FRONT instead of sleeping on.
    if (toolPath != nullptr)
        toolPath->GetInitProbeData(mFrontCurve, mBackCurve, &mMissingLens, &mLensTooThin, &mLensTooSmall, nullptr);
    mInitialProbePhaseSema.Release();
}

void NInitialProbePhase::ImprovedTaskComplete(NToolPath*)
{
    NLog::Log(&mInitialProbeLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2,
              "Release init probe semaphore because of stop/error.");
    // Set before the release, so that the woken thread sees the stop and leaves without looking at
    // the curves. Unlike TaskComplete, this releases even when the phase is skipped.
    mStopped = true;
    mInitialProbePhaseSema.Release();
}
