// The planner's outlines: the final edge outline every cutting phase aims
// at, the shelf outline, the blank phase, and after the phase list exists
// each phase's outline offset.

#include "toolpath/planner/NToolPath.h"
#include "toolpath/planner/NToolPathFinalShapeWork.h"

#include "edgeprofile/NLensProfile.h"
#include "edgeprofile/NLensProfileOptions.h"
#include "job/lens/NLens.h"
#include "job/lens/NLensToolSelection.h"
#include "job/outline/NSplineFinder.h"
#include "job/tray/NEye.h"
#include "nutils/text/NWException.h"
#include "tooling/NMaterialLibrary.h"
#include "toolpath/phase/NBlankPhase.h"
#include "toolpath/phase/NNormalPriorityWorker.h"
#include "toolpath/point/NCycleParams.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <filesystem>
#include <iostream>
#include <limits>
#include <vector>

namespace {

constexpr double kGapSpacing = 0.75;      // mm between points after gap filling
constexpr double kRadiusJump = 0.01;      // mm between neighbouring radii
constexpr double kRectangleDistance = 0.1; // mm from the bounding box
constexpr int kResplinePoints = 1200;

// Diagnostic outlines go to the working folder's temp/; a file that cannot
// be written is reported and never stops the planning.
void ExportDiagnostic(const NJob::NShape& shape, const char* path)
{
    try {
        std::error_code ignored;
        std::filesystem::create_directories("temp", ignored);
        shape.Export(path);
    } catch (const NUtils::NWException& error) {
        std::cerr << error.ToString() << std::endl;
    }
}

void FillFromSpline(NJob::NShape& target, const NJob::NShape& spline)
{
    auto lock = spline.LockPoints();
    const int n = spline.GetNumPoints();
    target.Reserve(n);
    for (int i = 0; i < n; ++i) {
        const NJob::NShapePoint& point = spline.GetOrigPoint(i);
        target.AddPoint(point.X.GetValue(), point.Y.GetValue(), 0.0);
    }
}

NAngle ShapePointAngle(const NJob::NShapePoint& point)
{
    return NAngle(point.A.GetRadians(), NAngle::RADIANS);
}

} // namespace

// ---- The final outline

// (NToolPath::FinalShapeWork is in NToolPathFinalShapeWork.h.)

namespace {

// The smoothed (and resized) outline as the final shape's points, and
// whether it is respaced: its radius jumps between neighbours and it is no
// rectangle (farthest is the largest distance of a point from its bounding box).
struct SmoothedOutline {
    NJob::NShape work{"", nullptr};
    bool radiusJump = false;
    double farthest = 0.0;
    bool Respaced() const { return radiusJump && !(farthest < kRectangleDistance); }
};

void ReadSmoothedOutline(const NJob::NShape& shape, SmoothedOutline& out)
{
    NJob::NShape& work = out.work;
    const int n = shape.GetNumPoints();
    work.Reserve(n);
    for (int i = 0; i < n; ++i)
        work.AddPoint(shape[i].X.GetValue(), shape[i].Y.GetValue(), 0.0);

    out.radiusJump = false;
    for (int k = 1; k < work.GetNumPoints() && !out.radiusJump; ++k)
        out.radiusJump = std::fabs(work[k - 1].R.GetValue() - work[k].R.GetValue()) > kRadiusJump;

    const std::unique_ptr<NJob::NShape> box = work.GetBoundingBox();
    double farthest = -static_cast<double>(std::numeric_limits<float>::max());
    for (int i = 0; i < work.GetNumPoints(); ++i)
        farthest = std::max(farthest, std::fabs(box->GetMinEdgeDistanceFromPoint(
                                          {work[i].X.GetValue(), work[i].Y.GetValue()})));
    out.farthest = farthest;
}

bool SameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool SamePoints(const NShapeSpline::PointList& a, const NShapeSpline::PointList& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& p, const auto& q) {
               return SameBits(p.first, q.first) && SameBits(p.second, q.second);
           });
}

// The same points, bit for bit, on the same frame side: what the spline
// finder reads of an outline.
bool SameOutline(const NJob::NShape& a, const NJob::NShape& b)
{
    auto lockA = a.LockPoints();
    auto lockB = b.LockPoints();
    if (a.GetNumPoints() != b.GetNumPoints() || a.GetFrameSide() != b.GetFrameSide())
        return false;
    for (int i = 0; i < a.GetNumPoints(); ++i) {
        const NJob::NShapePoint& p = a.GetOrigPoint(i);
        const NJob::NShapePoint& q = b.GetOrigPoint(i);
        if (!SameBits(p.X.GetRawValue(), q.X.GetRawValue()) || !SameBits(p.Y.GetRawValue(), q.Y.GetRawValue()) ||
            !SameBits(p.Z.GetRawValue(), q.Z.GetRawValue()) || !SameBits(p.R.GetRawValue(), q.R.GetRawValue()) ||
            !SameBits(p.A.GetRawValue(), q.A.GetRawValue()) || p.IsACorner() != q.IsACorner())
            return false;
    }
    return true;
}

} // namespace

void NToolPath::StartFinalShapeWork()
{
    if (mFinalShapeWork || mFinalShapeWorked.valid())
        return;
    if (auto* material = static_cast<NMaterial*>(mLens->Material.GetItem()))
        if (material->boxOffset.GetValue() != 0.0)
            return;
    auto work = std::make_unique<FinalShapeWork>();
    work->edge = mLens->EdgeShape;
    NEdgeProfile::NLensProfileOptions* options = mLensProfile->GetOptions();
    work->passes = options ? options->Rimless.SmoothingPasses.GetValue() : 0;
    work->sizeAdjustment =
        (mUseTraceSizeAdj && mCycleParams != nullptr) ? mCycleParams->GetEdgeSizeAdjustment() : 0.0;
    FinalShapeWork* ahead = work.get();
    mFinalShapeWork = std::move(work);
    mFinalShapeWorked = NNormalPriorityWorker::Smoothing().Post([ahead] { WorkOutFinalShape(*ahead); });
}

std::unique_ptr<NToolPath::FinalShapeWork> NToolPath::TakeFinalShapeWork()
{
    if (!mFinalShapeWork)
        return nullptr;
    try {
        mFinalShapeWorked.get();
    } catch (...) {
        // Whatever it did not get to is worked out again.
    }
    return std::move(mFinalShapeWork);
}

void NToolPath::WorkOutFinalShape(FinalShapeWork& work)
{
    // The steps of DefineFinalShape on copies; where one fails, the planner
    // thread meets the same failure when it takes the step itself.
    work.edge.InterpolateMissingPoints(kGapSpacing, NJob::INTERPOLATE_LINEAR);
    work.roughPoints = work.edge.GetRoughPoints();
    try {
        NJob::NSplineFinder finder(work.edge);
        work.spline = finder.FindSpline();
    } catch (...) {
        work.splineError = std::current_exception();
        return;
    }
    NJob::NToolPathShape shape("", nullptr);
    FillFromSpline(shape, *work.spline);
    shape.SetSmoothingPasses(work.passes);
    shape.SetRoughPoints(work.roughPoints);
    work.smoothed = shape.WorkOutSmoothing();
    if (work.smoothed->failure != nullptr || work.smoothed->reallyRough)
        return;
    try {
        shape.SmoothAndResize(*work.smoothed);
        if (work.sizeAdjustment != 0.0)
            shape.Resize(work.sizeAdjustment, NJob::SIZING_BOX);
        SmoothedOutline outline;
        ReadSmoothedOutline(shape, outline);
        if (outline.Respaced()) {
            work.resplinedFrom = NShapeSpline::ToXY(outline.work);
            work.resplined = NShapeSpline::EquallyDistributed(work.resplinedFrom, kResplinePoints);
        }
    } catch (...) {
        // Taken again on the planner thread.
    }
}

void NToolPath::DefineFinalShape()
{
    const std::unique_ptr<FinalShapeWork> ahead = TakeFinalShapeWork();

    NJob::NShape& edge = mLens->EdgeShape;
    if (auto* material = static_cast<NMaterial*>(mLens->Material.GetItem())) {
        const double offset = material->boxOffset.GetValue();
        std::cout << "Apply box offset due to material " << material->GetName() << " " << offset << std::endl;
        if (offset != 0.0)
            edge.Resize(offset, NJob::SIZING_BOX);
    }
    ExportDiagnostic(edge, "temp/RawShape.csv");
    edge.InterpolateMissingPoints(kGapSpacing, NJob::INTERPOLATE_LINEAR);

    const std::vector<int> roughPoints = edge.GetRoughPoints();
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "# Of Rough Points: %d",
              static_cast<int>(roughPoints.size()));

    // What was worked out ahead stands where it started from this very outline.
    const bool same = ahead && ahead->roughPoints == roughPoints && SameOutline(ahead->edge, edge);
    if (same && ahead->splineError)
        std::rethrow_exception(ahead->splineError);
    mFinalShapeTaken = {};
    mFinalShapeTaken.spline = same && ahead->spline;
    const NJob::NShape spline = mFinalShapeTaken.spline ? *ahead->spline : NJob::NSplineFinder(edge).FindSpline();

    mFinalShape.Clear();
    FillFromSpline(mFinalShape, spline);
    NEdgeProfile::NLensProfileOptions* options = mLensProfile->GetOptions();
    mFinalShape.SetSmoothingPasses(options ? options->Rimless.SmoothingPasses.GetValue() : 0);

    const double sizeAdjustment =
        (mUseTraceSizeAdj && mCycleParams != nullptr) ? mCycleParams->GetEdgeSizeAdjustment() : 0.0;
    try {
        mFinalShape.SetRoughPoints(roughPoints);
        if (same && ahead->smoothed)
            mFinalShapeTaken.smoothing = mFinalShape.SmoothAndResize(*ahead->smoothed);
        else
            mFinalShape.SmoothAndResize();
        if (sizeAdjustment != 0.0)
            mFinalShape.Resize(sizeAdjustment, NJob::SIZING_BOX);

        SmoothedOutline outline;
        ReadSmoothedOutline(mFinalShape, outline);
        std::cout << "Max Shape Point distance from bounding box is " << outline.farthest << std::endl;

        if (outline.Respaced()) {
            std::cout << "Splining smoothed shape to more points (found RDelta ) " << 1 << std::endl;
            // The respaced points seed the final outline directly.
            const NShapeSpline::PointList from = NShapeSpline::ToXY(outline.work);
            mFinalShapeTaken.respacing = same && ahead->resplined && SamePoints(ahead->resplinedFrom, from);
            const NShapeSpline::PointList spaced = mFinalShapeTaken.respacing
                                                       ? *ahead->resplined
                                                       : NShapeSpline::EquallyDistributed(from, kResplinePoints);
            NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Done with catmull, now recalc rough points");
            mFinalShape.Reset(spaced);
        } else {
            NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Done with catmull, now recalc rough points");
            mFinalShape.Reset(outline.work);
        }
    } catch (const std::exception& error) {
        // The smoothing could not be trusted: cut the plain spline of the
        // traced outline instead, at the size the job asks for, so that the
        // lens is never silently cut to the wrong size. A size that cannot
        // be applied to the fall-back either ends the planning.
        const auto* keyed = dynamic_cast<const NUtils::NWException*>(&error);
        const std::string text = keyed ? keyed->ToString() : std::string(error.what());
        std::cerr << text << std::endl;
        NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2,
                  "Outline smoothing failed (%s); using the traced outline's spline", text.c_str());
        mFinalShape.Clear();
        FillFromSpline(mFinalShape, spline);
        if (sizeAdjustment != 0.0)
            mFinalShape.Resize(sizeAdjustment, NJob::SIZING_BOX);
    }

    edge = static_cast<const NJob::NShape&>(mFinalShape);

    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Flip Points");
    mFinalShape.FlipPoints(NAngle(90.0, NAngle::DEGREES));
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Normalize and export");
    mFinalShape.NormalizePoints();
    ExportDiagnostic(mFinalShape, "temp/SmoothedShape.csv");
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Done with final shape");
}

void NToolPath::DefineShelfShape()
{
    mShelfShape.Clear();
    mSegmentedShelf = false;
    NJob::NShape& shelf = mLens->ShelfShape;
    const bool hasShelvingTool = mToolSelection != nullptr && mToolSelection->GetShelvingTool() != nullptr;
    if (shelf.GetNumPoints() > 0 && hasShelvingTool) {
        const double adjustment =
            (mUseTraceSizeAdj && mCycleParams != nullptr) ? mCycleParams->GetShelfSizeAdjustment() : 0.0;
        ExportDiagnostic(shelf, "temp/RawShelfShape.csv");
        if (mUseTraceSizeAdj)
            shelf.Resize(adjustment, NJob::SIZING_BOX);
        shelf.InterpolateMissingPoints(kGapSpacing, NJob::INTERPOLATE_LINEAR);
        {
            const NJob::NShape copy(shelf);
            NJob::NSplineFinder finder(copy);
            shelf = finder.FindSpline();
        }
        NJob::NShape& s = shelf;
        const int n = s.GetNumPoints();

        bool zeroRadius = false;
        for (int j = 0; j < n; ++j)
            zeroRadius = zeroRadius || s[j].R.GetValue() == 0.0;
        bool outside = false;
        if (!zeroRadius) {
            for (int j = 0; j < n && !outside; ++j) {
                const NJob::NShapePoint point = s.GetPoint(j);
                outside = point.R.GetValue() > mLens->EdgeShape.GetPointAtAngle(ShapePointAngle(point)).R.GetValue();
            }
        }

        s.FlipPoints(NAngle(90.0, NAngle::DEGREES));
        s.NormalizePoints();
        ExportDiagnostic(s, "temp/SmoothShelfShape.csv");

        std::vector<int> indices;
        if (!zeroRadius && !outside) {
            for (int j = 0; j < n; ++j)
                indices.push_back(j);
        } else {
            mSegmentedShelf = true;
            for (int j = 0; j < n; ++j) {
                if (zeroRadius) {
                    if (s[j].R.GetValue() > 0.0)
                        indices.push_back(j);
                } else if (mFinalShape.GetPointAtAngle(ShapePointAngle(s[j])).R.GetValue() > s[j].R.GetValue()) {
                    indices.push_back(j);
                }
            }
        }

        // A shelf with nothing to cut, or in more than one piece, is refused.
        size_t breaks = 0;
        size_t firstBreak = 0;
        for (size_t k = 1; k < indices.size(); ++k) {
            if (indices[k] - indices[k - 1] != 1) {
                if (breaks == 0)
                    firstBreak = k;
                ++breaks;
            }
        }
        // One break is a single run across index 0 only when the run holds
        // both the first and the last index; otherwise it is two pieces.
        const bool wraps = !indices.empty() && indices.front() == 0 && indices.back() == n - 1;
        if (indices.empty() || breaks > 1 || (breaks == 1 && !wraps))
            throw NUtils::NWException(this, "ERR_UNSUPPORTED_NUM_SHELF_SEGS");
        if (static_cast<int>(indices.size()) < n && breaks == 1)
            std::rotate(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(firstBreak), indices.end());

        mShelfShape.Reserve(static_cast<int>(indices.size()));
        for (int j : indices)
            mShelfShape.AddPoint(s[j].R.GetValue(), ShapePointAngle(s[j]), 0.0);
    }
    ExportDiagnostic(mShelfShape, "temp/RawShelfShapeAtEnd.csv");
}

std::unique_ptr<NCyclePhase> NToolPath::GetStartPhase()
{
    const int32_t side = mCycleParams ? mCycleParams->GetSide() : int32_t{'R'};
    auto blank = std::make_unique<NBlankPhase>(&mBlankShape, mLens.get(), side);
    blank->DefineBlank();
    // A preset recut start shape is the blank's source; it is replaced by the
    // blank's outline here.
    NJob::NShape outline("", nullptr);
    blank->GetFinalShape(outline);
    mBlankShape = outline;
    return blank;
}

void NToolPath::UpdatePhaseShapeOffsets()
{
    double running = 0.0;
    for (auto phase = mPhases.rbegin(); phase != mPhases.rend(); ++phase) {
        running = (*phase)->UpdateOffset(running);
        (*phase)->SetCycleParams(mCycleParams);
    }
}
