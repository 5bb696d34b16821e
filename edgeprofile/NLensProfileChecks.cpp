// Placement checks of the composite profile and its probe-data files.

#include "edgeprofile/NLensProfile.h"

#include "job/drill/NDrill.h"
#include "job/tray/NEye.h"
#include "job/outline/NJobTypes.h"
#include "job/lens/NLens.h"
#include "job/lens/NLensToolSelection.h"
#include "nutils/setup/NSetupFile.h"
#include "nutils/text/NWException.h"
#include "tooling/NTool.h"

#include <cmath>
#include <filesystem>

namespace NEdgeProfile {

namespace {
constexpr double kMaxFrontSBThickness = 7.0;
constexpr double kMaxShelfWidth = 7.0;
constexpr double kThickLens = 12.9;
constexpr double kMaxShelfWidthThickLens = 4.0;
// Outline radii come from Cartesian points: a shelf exactly at a limit must
// not fail by a rounding error.
constexpr double kRounding = 1e-9;
} // namespace

void NLensProfile::CheckThicknessForFSB()
{
    if (!mLens || !mEye || !mLens->FrontSB.GetValue())
        return;
    const NJob::NLensToolSelection* selection = mEye->GetToolSelection();
    if (!selection || !selection->GetFrontSBTool())
        return;
    double thickness = 0.0;
    GetThickest(0.0, &thickness);
    if (mLens->FrontSB.GetValue() && thickness > kMaxFrontSBThickness) {
        NLog::Log(&mLogSource, NLog::LOG_CYCLE, 3, "Lens is too thick for front safety bevel! Skipping FSB phase.");
        Raise("ERR_THICK_FRONT_SB");
    }
}

void NLensProfile::CheckForFSBandFrameBevelCollision()
{
    if (!mLens || !mEye || !mLens->FrontSB.GetValue())
        return;
    const NJob::NLensToolSelection* selection = mEye->GetToolSelection();
    if (!selection || !selection->GetFrontSBTool())
        return;
    if (!HasStyle(NJob::FRAME_PLASTIC) && !HasStyle(NJob::FRAME_METAL))
        return;
    if (!mFrontSB.CanSafetyBevelFit() && Options().FrontSB.MinSBEdgeBevel.GetValue() != 0.0) {
        NLog::Log(&mLogSource, NLog::LOG_CYCLE, 3,
                  "Lens is too thin to fit the front safety bevel without colliding with the frame bevel");
        Raise("ERR_THIN_FRONT_SB");
    }
}

void NLensProfile::CheckShelfPlacement(double allowance)
{
    if (!mLens || !mEye || mEye->ShelfTrace.GetNumPoints() == 0)
        return;
    const auto* tool = dynamic_cast<const NCylinderTool*>(mShelf.GetTool());
    if (!tool)
        return;
    bool secondNeeded = false, thirdNeeded = false;
    double maxRemoval = 0.0;
    const int count = std::min(mLens->EdgeShape.GetNumPoints(), mLens->ShelfShape.GetNumPoints());
    for (int i = 0; i < count; ++i) {
        const NLensProfileReference ref = mShelf.GetRefPoint(static_cast<double>(i));
        const double back = NLensProfileBase::GetBack(ref);
        const double front = NLensProfileBase::GetFront(ref);
        const double thickness = back - front;
        const double toolLength = tool->GetLength();
        const NJob::NShapePoint shelfPoint = mLens->ShelfShape[i];
        const double shelfR = shelfPoint.R.GetValue();
        const double edgeR =
            mLens->EdgeShape.GetPointAtAngle(NAngle(shelfPoint.A.GetRadians(), NAngle::RADIANS)).R.GetValue();
        const double removal = back - ref.Z.GetValue();
        if (shelfR == 0.0)
            continue;
        const double width = edgeR - shelfR;
        if (width > kMaxShelfWidth - allowance + kRounding) {
            NLog::Log(&mLogSource, NLog::LOG_CYCLE, 7, "Invalid shelf placement. Shelf Width %f (Max Allowable %f)",
                      width, kMaxShelfWidth - allowance);
            Raise("ERR_SHELF_POSITION_WIDTH");
        }
        if (thickness > kThickLens && width > kMaxShelfWidthThickLens - allowance + kRounding) {
            NLog::Log(&mLogSource, NLog::LOG_CYCLE, 7, "Invalid shelf placement. Shelf Width %f Lens Thickness %f",
                      width, thickness);
            Raise("ERR_SHELF_POSITION");
        }
        if (removal > 2.0 * (toolLength - 0.1)) {
            maxRemoval = std::max(maxRemoval, removal);
            thirdNeeded = true;
        }
        if (removal > toolLength - 0.1) {
            maxRemoval = std::max(maxRemoval, removal);
            secondNeeded = true;
        }
    }
    if (thirdNeeded) {
        NLog::Log(&mLogSource, NLog::LOG_CYCLE, 7, "2nd and 3rd Shelving Phases Needed because max removal is %f",
                  maxRemoval);
        Raise("ERR_THIRD_SHELF_NEEDED");
    }
    if (secondNeeded) {
        NLog::Log(&mLogSource, NLog::LOG_CYCLE, 7, "2nd Shelving Phase Needed because max removal is %f", maxRemoval);
        Raise("ERR_SECOND_SHELF_NEEDED");
    }
}

void NLensProfile::CheckBevelPlacement()
{
    if (!mLens || (!HasStyle(NJob::FRAME_METAL) && !HasStyle(NJob::FRAME_PLASTIC)))
        return;
    const auto* tool = dynamic_cast<const NBevelTool*>(mBevel.GetTool());
    if (!tool)
        return;
    double worst = -1.0;
    for (int i = 0; i < mLens->EdgeShape.GetNumPoints(); ++i) {
        const NLensProfileReference ref = mBevel.GetRefPoint(static_cast<double>(i));
        const double depth = ref.Z.GetValue() - NLensProfileBase::GetFront(ref);
        if (depth > tool->GetFrontRimlessWidth() && depth > worst)
            worst = depth;
    }
    if (worst != -1.0) {
        NLog::Log(&mLogSource, NLog::LOG_CYCLE, 7, "Largest Bevel Ref Z Does not fit by %f", worst);
        throw NUtils::NWException(GetStringID("ERR_BEVEL_Z_LIMIT"), NUtils::NWStringVar("DBL_A", worst + 0.05));
    }
}

void NLensProfile::CheckGroovePlacement()
{
    if (!HasStyle(NJob::FRAME_GROOVE))
        return;
    double thin = 0.0;
    GetThinnest(0.0, &thin);
    const double limit = Options().Groove.GrooveThinEdge.GetValue();
    if (limit > thin) {
        NUtils::NWStringVar vars("DBL_A", thin);
        vars.Set("DBL_B", limit);
        throw NUtils::NWException(GetStringID("ERR_THIN_GROOVE_EDGE"), vars);
    }
}

void NLensProfile::CheckAuxGrooveDrillCollision(NChuck*, NTopSideClamp*)
{
    // A drill bit collides with the grooving profile when the outline of an
    // enabled drill feature reaches past the groove bottom (the edge outline
    // moved in by the groove depth) at its own angle.
    if (!mLens || !mEye || !HasStyle(NJob::FRAME_GROOVE) || mLens->EdgeShape.GetNumPoints() < 2)
        return;
    const double depth = mEye->Groove.Depth.GetValue();
    const int features = mEye->Drill.GetNumFeatures();
    for (int i = 0; i < features; ++i) {
        std::vector<NLensProfileReference> front, back;
        mDrill.GetEdgeProfile(i, &front, &back);
        for (const auto& p : front) {
            const NAngle angle(p.A.GetRadians(), NAngle::RADIANS);
            if (!HasStyleAt(NJob::FRAME_GROOVE, angle))
                continue;
            double edgeR = 0.0;
            if (!mLens->EdgeShape.Interpolate(angle, &edgeR, nullptr, true))
                continue;
            if (p.R.GetValue() > edgeR - depth) {
                NLog::Log(&mLogSource, NLog::LOG_CYCLE, 3, "Drill feature %d reaches into the groove", i);
                Raise("ERR_DRILL_BIT_GROOVE_COLLISION");
            }
        }
    }
}

void NLensProfile::AddStringIDIfNeeded(bool flag, const char* key, std::vector<NUtils::NWStringIdVar>& list) const
{
    if (flag)
        list.push_back(NUtils::NWStringIdVar(GetStringID(key)));
}

void NLensProfile::SaveToXml(const std::string& path)
{
    if (!mSectorFront || !mSectorBack)
        throw NUtils::NWException("Cannot save probe data, its null");
    NProbeData* front = mSectorFront->GetProbeData();
    NProbeData* back = mSectorBack->GetProbeData();
    front->GetSetupGroup()->SetName("FrontProbeData");
    back->GetSetupGroup()->SetName("BackProbeData");
    NSetupFile file("");
    file.AddGroup(front->GetSetupGroup());
    file.AddGroup(back->GetSetupGroup());
    if (!file.Save(path))
        throw NUtils::NWException("Cannot save probe data to " + path + ": " + file.GetSaveError());
}

void NLensProfile::LoadFromXml(const std::string& path, NProbeData* front, NProbeData* back)
{
    std::error_code ec;
    if (!front || !back || !std::filesystem::exists(path, ec))
        return;
    front->GetSetupGroup()->SetName("FrontProbeData");
    back->GetSetupGroup()->SetName("BackProbeData");
    NSetupFile file("");
    file.AddGroup(front->GetSetupGroup());
    file.AddGroup(back->GetSetupGroup());
    if (file.Read(path) != NSetupReadResult::READ)
        return;
    front->AllocateStorage();
    back->AllocateStorage();
    file.Read(path);
}

} // namespace NEdgeProfile
