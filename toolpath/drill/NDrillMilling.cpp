#include "toolpath/drill/NDrillMilling.h"

#include "nutils/text/NWException.h"
#include "tooling/NDrillToolMaterialSettings.h"
#include "toolpath/drill/NFindDrillPath.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
constexpr int kMethodCounterClockwise = 1;
constexpr int kOutlinePoints = 360;
// The lead-out: this many steps of this many outline points, each drawing in
// by this share of the way to the centre.
constexpr int kLeadOutSteps = 19;
constexpr double kLeadOutStride = 3.6;
constexpr double kLeadOutDrawIn = 0.005;
constexpr double kMinBlendSteps = 20.0;

int WholeCount(double value)
{
    if (!std::isfinite(value) || value <= 0.0)
        return 0;
    return value >= INT_MAX / kOutlinePoints ? INT_MAX / kOutlinePoints : static_cast<int>(value);
}
} // namespace

NDrillMilling::NDrillMilling(NFindDrillPath& finder, bool limitByRadius, double maxRadius)
    : mFinder(finder), mLimitByRadius(limitByRadius), mMaxRadius(maxRadius)
{
}

bool NDrillMilling::CanSkimCut() const
{
    const double takeOff = mFinder.mSettings->mWidening.skimCutTakeOffX.GetValue();
    return takeOff > 0.0 && (!mLimitByRadius || takeOff < mMaxRadius);
}

double NDrillMilling::GetPointsForDistance(double distance, double speed) const
{
    return (distance / speed) / mFinder.PointPeriod();
}

double NDrillMilling::Direction() const
{
    return mFinder.mSettings->mWidening.method.GetId() == kMethodCounterClockwise ? -1.0 : 1.0;
}

double NDrillMilling::Stepover() const
{
    return 2.0 * mFinder.ToolRadius() * mFinder.mSettings->mWidening.feed.GetValue() * 0.01;
}

double NDrillMilling::MinStep() const
{
    return mFinder.mSettings->mWidening.speed.GetValue() * mFinder.PointPeriod();
}

bool NDrillMilling::Candidate(double x, double y, double feed)
{
    const NListOfPoint5D& list = *mFinder.GetListOfPoints();
    if (list.GetNbrOfPoint() > 0) {
        const NPoint5D& last = list.GetPoint(list.GetNbrOfPoint() - 1);
        if (std::hypot(x - last.GetX(), y - last.GetY()) < MinStep())
            return false;
    }
    mFinder.Emit(x, y, mFinder.FrontAt(x, y), mFinder.MillingDepth(), feed,
                 mFinder.mSettings->mDrill.toolRpm.GetValue());
    mPathRecord.AddPoint(x, y, 0.0);
    return true;
}

void NDrillMilling::OutlineBuilt(bool resizeSkim)
{
    mPathRecord.Clear();
    if (!resizeSkim || !CanSkimCut())
        return;
    // The tool-centre outline moved in by the allowance about the centre.
    mSkim = mToolCentre;
    mSkim.MoveOrigin(-mFinder.mX, -mFinder.mY);
    mSkim.Resize(-mFinder.mSettings->mWidening.skimCutTakeOffX.GetValue(), NJob::SIZING_BOX);
    mSkim.MoveOrigin(mFinder.mX, mFinder.mY);
}

void NDrillMilling::SpiralFromTo(double x0, double y0, NJob::NShape& outline, bool closeLap)
{
    const NDrillToolMaterialSettings& s = *mFinder.mSettings;
    double size = mSize;
    if (CanSkimCut())
        size -= 2.0 * s.mWidening.skimCutTakeOffX.GetValue();
    // Laps rounded half away from zero; a stepover of 0 makes none.
    const int laps = WholeCount(std::round(size / Stepover()));
    const double d = Direction();
    const double feed = s.mWidening.speed.GetValue();
    const long total = static_cast<long>(kOutlinePoints) * laps;
    for (long k = 0; k < total; ++k) {
        const NJob::NShapePoint p = outline.GetPoint(d * static_cast<double>(k), false);
        const double f = static_cast<double>(k) / static_cast<double>(total);
        Candidate(x0 + f * (p.X.GetValue() - x0), y0 + f * (p.Y.GetValue() - y0), feed);
    }
    if (!closeLap)
        return;
    const double lapFeed = CanSkimCut() ? s.mWidening.skimCutSpeed.GetValue() : feed;
    for (int k = 0; k < kOutlinePoints; ++k) {
        const NJob::NShapePoint p = outline.GetPoint(d * k, false);
        Candidate(p.X.GetValue(), p.Y.GetValue(), lapFeed);
    }
}

void NDrillMilling::SpiralFromTo(NJob::NShape& from, NJob::NShape& to, bool closeLap)
{
    const double feed = mFinder.mSettings->mWidening.speed.GetValue();
    const double d = Direction();
    const double gap = to.GetPoint(0.0, false).R.GetValue() - from.GetPoint(0.0, false).R.GetValue();
    double total = std::round(gap / Stepover() * kOutlinePoints);
    if (!(total >= kMinBlendSteps))
        total = kMinBlendSteps; // also for a stepover of 0
    total = std::min(total, kMaxBlendSteps);
    double t = 1.0;
    for (; t < total; t += 1.0) {
        const NJob::NShapePoint a = from.GetPoint(d * t, false);
        const NJob::NShapePoint b = to.GetPoint(d * t, false);
        const double share = t / total;
        const double x = a.X.GetValue() + (b.X.GetValue() - a.X.GetValue()) * share;
        const double y = a.Y.GetValue() + (b.Y.GetValue() - a.Y.GetValue()) * share;
        // A skipped step stretches the blend by one; the stretch is bounded so
        // that outlines too small for a single step still end.
        if (!Candidate(x, y, feed) && total < kMaxBlendSteps)
            total += 1.0;
    }
    if (!closeLap)
        return;
    for (int k = 0; k < kOutlinePoints; ++k) {
        const NJob::NShapePoint p = to.GetPoint(d * (total + k), false);
        Candidate(p.X.GetValue(), p.Y.GetValue(), feed);
    }
}

void NDrillMilling::SpiralTo(double x0, double y0)
{
    const NJob::NShapePoint last = mPathRecord.GetPoint(mPathRecord.GetNumPoints() - 1.0, false);
    int start = 0;
    mToolCentre.GetClosestPoint(last, &start);
    const double d = Direction();
    const double feed = mFinder.mSettings->mWidening.speed.GetValue();
    for (int t = 1; t <= kLeadOutSteps; ++t) {
        const NJob::NShapePoint p = mToolCentre.GetPoint(d * t * kLeadOutStride + start, false);
        const double share = 1.0 - kLeadOutDrawIn * t;
        Candidate(x0 + share * (p.X.GetValue() - x0), y0 + share * (p.Y.GetValue() - y0), feed);
    }
}

void NDrillMilling::MoveBackToStartingPoint()
{
    const NListOfPoint5D& list = *mFinder.GetListOfPoints();
    if (list.GetNbrOfPoint() == 0)
        return;
    const NPoint5D& last = list.GetPoint(list.GetNbrOfPoint() - 1);
    const double fromX = last.GetBaseX();
    const double fromY = last.GetBaseY();
    const double toX = mFinder.mX;
    const double toY = mFinder.mY;
    const NDrillToolMaterialSettings& s = *mFinder.mSettings;
    const double speed = s.mWidening.slotEntrySpeed.GetValue();
    const int n = WholeCount(GetPointsForDistance(std::hypot(toX - fromX, toY - fromY), speed));
    for (int i = 1; i <= n; ++i) {
        const double x = fromX + (toX - fromX) * i / n;
        const double y = fromY + (toY - fromY) * i / n;
        mFinder.Emit(x, y, mFinder.FrontAt(x, y), mFinder.MillingDepth(), speed, s.mEntry.toolRpm.GetValue());
    }
}

void NDrillMilling::Mill(const NLogSource& source, const char* debugSkimFile)
{
    NLog::Log(&source, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Drill Spiral ");
    if (CanSkimCut()) {
        if (debugSkimFile) {
            try {
                mSkim.Export(debugSkimFile);
            } catch (const NUtils::NWException&) {
                // An inspection file that cannot be written does not stop the cut.
            }
        }
        SpiralFromTo(mFinder.mX, mFinder.mY, mSkim, true);
        SpiralFromTo(mSkim, mToolCentre, true);
    } else {
        SpiralFromTo(mFinder.mX, mFinder.mY, mToolCentre, true);
    }
    SpiralTo(mFinder.mX, mFinder.mY);
    MoveBackToStartingPoint();
}
