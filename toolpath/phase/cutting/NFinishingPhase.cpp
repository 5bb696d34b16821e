/*
 * Cuts the lens to its finished outline in a single run of steps that holds two passes. The first
 * finds and checks the tilt along the final outline; the second builds the spiral, gives it Z,
 * tilt and wrap with the help of that check, and converts it. Both conversions target mToolPath,
 * so the order in which the steps are added matters. Afterwards the phase takes over the paths,
 * the cut shape, the collision status and the tilt reduction.
 */
#include "toolpath/phase/cutting/NFinishingPhase.h"

#include "edgeprofile/NLensProfile.h"
#include "job/tray/NEye.h"
#include "nutils/file/NFileWriter.h"
#include "toolpath/edge/NFindTiltAndWrap.h"
#include "toolpath/edge/NFindZPosition.h"
#include "toolpath/point/NCycleParams.h"
#include "toolpath/spiral/NSpiralToolPath.h"
#include "toolpath/step/NCheckTiltStatus.h"
#include "toolpath/step/NConvertToPVT.h"
#include "toolpath/step/NOffsetCustomPoints.h"
#include "toolpath/step/NRemoveDamage.h"
#include "toolpath/step/NSpiralParameters.h"

#include <cstdio>

NFinishingPhase::NFinishingPhase(NSpiralParameters* parameters, NJob::NShape* target)
    : NCuttingPhase(parameters, target, "FinishingPhase")
{
    // Reads the raw argument, which stays valid because the base class has already taken the block
    // over and keeps it.
    mIsPartial = parameters != nullptr && parameters->GetRawPhaseType() == PHASE_PARTIAL_FINISHING;
    if (SetUpTool())
        mIsCuttingPhase = true;
    // The stock the finishing pass itself removes; a partial finish removes
    // nothing beyond the outline.
    mOffset = (mIsPartial || parameters == nullptr) ? 0.0 : parameters->GetRoughDifferential();
}

NFinishingPhase::~NFinishingPhase() = default;

void NFinishingPhase::GetShapes()
{
    // Stays null when the previous phase is no groove, and also when a groove has no phase before
    // it; both cases end in FindStartShape.
    NCyclePhase* beforeGroove = mPreviousPhase && mPreviousPhase->mPhaseType == PHASE_GROOVING
                                    ? mPreviousPhase->GetPreviousPhase()
                                    : nullptr;
    PrepareShapesForWrite();
    if (beforeGroove != nullptr) {
        // A groove cut before the finish is not the outline the finish starts from.
        mStartShape.ClearPoints();
        beforeGroove->GetFinalShape(mStartShape);
    } else {
        FindStartShape();
    }
    FindFinalShape();
}

void NFinishingPhase::Calculate()
{
    if (mTool == nullptr) {
        UsePreviousShapeAndToolPaths();
        return;
    }
    CheckSpiralType();
    NewSystem(mIsPartial ? "CustomFinishing" : "Finishing");
    // The flag sits in the profile reached through the parameter block and is set before any step
    // runs.
    if (NEdgeProfile::NLensProfile* profile = mParameters->GetLensProfile())
        profile->mBevel.SetRecalculate(true);
    GetShapes();

    const Chains chains = AddOutlineChains();
    // Tilt check of the final outline: its tilt is written back into the
    // final path, towards which the spiral then works.
    auto* w0 = Add<NFindTiltAndWrap>(chains.finalPath, chains.finalPath, mParameters, nullptr, mTiltReduction, nullptr);
    w0->SetExportData(false);
    // Puts the final outline into mToolPath for the tilt check to examine. The check must
    // therefore stay between this step and the last conversion, which sends the cut to the same
    // vector.
    auto* v0 = Add<NConvertToPVT>(w0, &mToolPath, mParameters, false);
    v0->SetExportData(false);
    auto* check = Add<NCheckTiltStatus>(&mToolPath, mParameters, mCollisionChecker, mTiltReduction);

    // Kept in a local pointer because the start angle may still have to be set before the system
    // takes it.
    std::unique_ptr<NSpiralToolPath> spiral = MakeSpiral(chains);
    if (mCycleParams != nullptr && mCycleParams->GetProbeOrder() == 1 && mPreviousPhase != nullptr) {
        // Probed before roughing: the finish continues where the cut ended.
        spiral->SetAbsoluteStartAngle(mPreviousPhase->mFinalAngle);
        spiral->SetUsePreviousAngle(true);
    }
    NSpiralToolPath* cut = AddSpiral(std::move(spiral));
    auto* z = Add<NFindZPosition>(cut, cut, mParameters);
    // Takes its points from the Z step and works against the final path, whose tilt w0 has already
    // written; the check is passed in as well.
    auto* w = Add<NFindTiltAndWrap>(z, chains.finalPath, mParameters, nullptr, mTiltReduction, check);
    NPoint5DTaskProcessor* last = w;
    // A partial finish puts one more step between tilt and conversion, and a missing eye gives it
    // a null edge style.
    if (mIsPartial)
        last = Add<NOffsetCustomPoints>(w, mParameters, mEye ? &mEye->EdgeStyle : nullptr);
    Add<NConvertToPVT>(last, &mToolPath, mParameters, false);

    mCalculationSystem->RunSequentially();
    if (IsTerminating())
        return;
    // An empty path skips just the motion profile; the phase is not switched off here.
    if (!mToolPath.empty())
        CreateMotionProfile();
    mFinalAngle = LastAngle(cut);
    FillStartToolPath(chains.startPath->GetListOfPoints());
    FillFinalToolPath(chains.finalPath->GetListOfPoints());
    FillCalcToolPath(w->GetListOfPoints());
    FillFinalCutShape(cut->GetFinalCutShape());
    FillSimulatorData(mParameters->GetZOffset());
    mCollisionStatus = check->GetCollisionStatus();
    // The steps were built with the old reduction, so the value the check settled on is stored
    // only after the run.
    mTiltReduction = check->GetTiltReduction();
    mCalculationSystem->ExportTaskData(0);
    LogCreated();
}

// Fills the shape in memory first and writes the file last, so a file that can't be opened costs
// nothing but the file.
void NFinishingPhase::FillFinalCutShape(const std::vector<NPoint5D>& points)
{
    for (const NPoint5D& p : points) {
        NPoint q;
        q.SetRA(p.GetRadius(), p.GetAngle().GetRadians());
        q.SetBaseRA(p.GetBaseRadius(), p.GetBaseAngle().GetRadians());
        q.SetZ(p.GetZ());
        q.SetTilt(p.GetTilt().GetRadians());
        q.SetIndex(static_cast<int32_t>(p.GetShapeIndex()));
        mFinalCutShape.push_back(q);
    }
    NUtils::NFileWriter writer(FINAL_CUT_SHAPE_FILE, NUtils::NFileWriter::MODE_TEXT);
    writer.Open();
    if (!writer.IsOpen())
        return;
    char line[256];
    // Writes the whole stored shape, including points from earlier calls. The columns are X, Y, Z,
    // tilt, wrap and angle.
    for (const NPoint& q : mFinalCutShape) {
        // snprintf cuts a line that would not fit into the 256 bytes instead of writing past them.
        std::snprintf(line, sizeof line, "%f,%f,%f,%f,%f,%f\n", q.GetX(), q.GetY(), q.GetZ(), q.GetTilt(),
                      q.GetWrap(), q.GetAngle());
        writer.Write(std::string(line));
    }
    writer.Close();
}
