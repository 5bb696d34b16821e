/*
 * Mills a hole wider by spiralling the tool out from the centre to the tool-centre outline,
 * closing with a full lap, leading out and returning to the centre. When a skim allowance applies,
 * the first spiral ends on a smaller outline and a second one blends from there to the full size.
 * Outline positions are read through Samples and offered to Candidate, which drops those too close
 * to the last point and emits and records the rest; the lead-out starts from that record.
 * OutlineBuilt has to run before Mill, because it clears the record and prepares the skim outline.
 */
#include "toolpath/drill/NDrillMilling.h"

#include "nutils/text/NWException.h"
#include "tooling/NDrillToolMaterialSettings.h"
#include "toolpath/drill/NFindDrillPath.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
constexpr int kMethodCounterClockwise = 1;
// A lap is this many positions whatever the outline holds, so an outline with a different number
// of points would not be covered exactly once.
constexpr int kOutlinePoints = 360;
// The lead-out: this many steps of this many outline points, each drawing in
// by this share of the way to the centre.
constexpr int kLeadOutSteps = 19;
// Over 19 steps the lead-out travels 19 * 3.6 = 68.4 outline points and ends at 1 - 19 * 0.005 =
// 0.905 of the distance from the centre.
constexpr double kLeadOutStride = 3.6;
constexpr double kLeadOutDrawIn = 0.005;
constexpr double kMinBlendSteps = 20.0;

// The points of an outline read once, looked up the way NShape::GetPoint
// reads them (the position wrapped into [0, n), a fraction interpolated
// towards the next point) without building a shape point per look-up.
class Samples {
public:
    // Takes a copy of the coordinates, so later changes to the shape are not seen.
    explicit Samples(const NJob::NShape& shape)
    {
        const int n = shape.GetNumPoints();
        mX.reserve(static_cast<size_t>(n));
        mY.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            mX.push_back(shape.GetOrigPoint(i).X.GetValue());
            mY.push_back(shape.GetOrigPoint(i).Y.GetValue());
        }
    }

    // With 360 points, position -0.25 wraps to 359.75 and gives a quarter of point 359 and three
    // quarters of point 0.
    std::pair<double, double> At(double position) const
    {
        const int n = static_cast<int>(mX.size());
        // A position that is not finite has to stop here, since converting it to an index further
        // down would be undefined.
        if (n < 2 || !std::isfinite(position))
            throw NUtils::NWException(NUtils::NWStringID(NJob::NShape_Language().GetClassID(), kOutOfRange));
        double p = std::fmod(position, static_cast<double>(n));
        if (p < 0.0)
            p += n;
        // A tiny negative position plus n can round to exactly n, which would be one past the last
        // point.
        if (p >= n)
            p -= n;
        const int lo = static_cast<int>(std::floor(p));
        int hi = static_cast<int>(std::ceil(p));
        if (hi >= n)
            hi = 0;
        const size_t a = static_cast<size_t>(lo), b = static_cast<size_t>(hi);
        if (lo == hi)
            return {mX[a], mY[a]};
        const double f = p - lo;
        return {mX[a] + (mX[b] - mX[a]) * f, mY[a] + (mY[b] - mY[a]) * f};
    }

    static constexpr const char* kOutOfRange = "ERR_SHAPE_POINT_OUT_OF_RANGE";

private:
    std::vector<double> mX;
    std::vector<double> mY;
};

// Drops the fraction and turns zero, negative and non-finite values into 0, so a division by zero
// in a caller means no steps. The cap of 5965232 keeps a count times 360 within an int.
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

// The comparison with the radius limit is strict: an allowance equal to the limit means no skim
// cut.
bool NDrillMilling::CanSkimCut() const
{
    const double takeOff = mFinder.mSettings->mWidening.skimCutTakeOffX.GetValue();
    return takeOff > 0.0 && (!mLimitByRadius || takeOff < mMaxRadius);
}

// Distance over speed is a time, and a point is due once per period: 5 at speed 10 with a period
// of 0.01 makes 50 points. A speed of 0 gives no finite number, which WholeCount turns into 0.
double NDrillMilling::GetPointsForDistance(double distance, double speed) const
{
    return (distance / speed) / mFinder.PointPeriod();
}

double NDrillMilling::Direction() const
{
    return mFinder.mSettings->mWidening.method.GetId() == kMethodCounterClockwise ? -1.0 : 1.0;
}

// The feed is a percentage of the tool diameter: radius 0.5 and feed 25 give 0.25.
double NDrillMilling::Stepover() const
{
    return 2.0 * mFinder.ToolRadius() * mFinder.mSettings->mWidening.feed.GetValue() * 0.01;
}

// The way covered in one point period at the widening speed; points closer together than this are
// dropped.
double NDrillMilling::MinStep() const
{
    return mFinder.mSettings->mWidening.speed.GetValue() * mFinder.PointPeriod();
}

bool NDrillMilling::Candidate(double x, double y, double feed)
{
    const NListOfPoint5D& list = *mFinder.GetListOfPoints();
    if (list.GetNbrOfPoint() > 0) {
        // The comparison is with the last point of the finder's whole list, which need not come
        // from this milling.
        const NPoint5D& last = list.GetPoint(list.GetNbrOfPoint() - 1);
        if (std::hypot(x - last.GetX(), y - last.GetY()) < MinStep())
            return false;
    }
    mFinder.Emit(x, y, mFinder.FrontAt(x, y), mFinder.MillingDepth(), feed,
                 mFinder.mSettings->mDrill.toolRpm.GetValue());
    // Only accepted points are recorded, so the lead-out starts from a position the tool really
    // reaches.
    mPathRecord.emplace_back(x, y);
    return true;
}

void NDrillMilling::OutlineBuilt(bool resizeSkim)
{
    // Cleared even when no skim outline is wanted; otherwise a lead-out could start from an
    // earlier cut.
    mPathRecord.clear();
    if (!resizeSkim || !CanSkimCut())
        return;
    // The tool-centre outline moved in by the allowance about the centre.
    mSkim = mToolCentre;
    // The centre is shifted to the origin for the resize and back afterwards, so the two shifts
    // must stay exact opposites or the skim outline ends up off centre.
    mSkim.MoveOrigin(-mFinder.mX, -mFinder.mY);
    mSkim.Resize(-mFinder.mSettings->mWidening.skimCutTakeOffX.GetValue(), NJob::SIZING_BOX);
    mSkim.MoveOrigin(mFinder.mX, mFinder.mY);
}

void NDrillMilling::SpiralFromTo(double x0, double y0, NJob::NShape& outline, bool closeLap)
{
    const NDrillToolMaterialSettings& s = *mFinder.mSettings;
    const Samples points(outline);
    double size = mSize;
    if (CanSkimCut())
        size -= 2.0 * s.mWidening.skimCutTakeOffX.GetValue();
    // Laps rounded half away from zero; a stepover of 0 makes none.
    const int laps = WholeCount(std::round(size / Stepover()));
    const double d = Direction();
    const double feed = s.mWidening.speed.GetValue();
    const long total = static_cast<long>(kOutlinePoints) * laps;
    for (long k = 0; k < total; ++k) {
        const auto [px, py] = points.At(d * static_cast<double>(k));
        // Grows evenly from 0 at the centre to just under 1, so the outline itself is reached only
        // by the closing lap. With no laps the loop does not run and the division by 0 is never
        // made.
        const double f = static_cast<double>(k) / static_cast<double>(total);
        Candidate(x0 + f * (px - x0), y0 + f * (py - y0), feed);
    }
    if (!closeLap)
        return;
    const double lapFeed = CanSkimCut() ? s.mWidening.skimCutSpeed.GetValue() : feed;
    for (int k = 0; k < kOutlinePoints; ++k) {
        const auto [px, py] = points.At(d * k);
        Candidate(px, py, lapFeed);
    }
}

void NDrillMilling::SpiralFromTo(NJob::NShape& from, NJob::NShape& to, bool closeLap)
{
    const Samples a(from), b(to);
    const double feed = mFinder.mSettings->mWidening.speed.GetValue();
    const double d = Direction();
    const auto [fromX, fromY] = a.At(0.0);
    const auto [toX, toY] = b.At(0.0);
    // The gap between the outlines' first points, measured from the lens centre.
    const double gap = std::hypot(toX, toY) - std::hypot(fromX, fromY);
    // One stepover of gap takes one lap: a gap of 0.5 at a stepover of 0.25 gives 720 steps.
    double total = std::round(gap / Stepover() * kOutlinePoints);
    // The negated comparison also catches a result that is not a number, from 0 divided by 0, and
    // negative gaps. An infinite result passes and is cut by the upper bound below.
    if (!(total >= kMinBlendSteps))
        total = kMinBlendSteps; // also for a stepover of 0
    total = std::min(total, kMaxBlendSteps);
    // A skipped step stretches the blend by one; outlines too small for any
    // step to fit would stretch it for ever, so the stretch is bounded.
    const double limit = total + kMaxBlendStretch;
    for (double t = 1.0; t < total; t += 1.0) {
        const auto [ax, ay] = a.At(d * t);
        const auto [bx, by] = b.At(d * t);
        const double share = t / total;
        // Candidate must stay first in this condition, because it is the call that emits the
        // point. Each stretch also lowers the share of the steps that follow.
        if (!Candidate(ax + (bx - ax) * share, ay + (by - ay) * share, feed) && total < limit)
            total += 1.0;
    }
    if (!closeLap)
        return;
    // Continues at position total, where the blend broke off, so the lap joins without a jump
    // along the outline.
    for (int k = 0; k < kOutlinePoints; ++k) {
        const auto [px, py] = b.At(d * (total + k));
        Candidate(px, py, feed);
    }
}

void NDrillMilling::SpiralTo(double x0, double y0)
{
    // The lead-out starts where the milling got to; without two milling
    // points there is nothing to follow.
    if (mPathRecord.size() < 2)
        throw NUtils::NWException(NUtils::NWStringID(NJob::NShape_Language().GetClassID(), Samples::kOutOfRange));
    NJob::NShapePoint last("", nullptr);
    last.X.SetValue(mPathRecord.back().first);
    last.Y.SetValue(mPathRecord.back().second);
    int start = 0;
    // Writes the index of the nearest outline point into start, from which the lead-out goes on in
    // the milling direction.
    mToolCentre.GetClosestPoint(last, &start);
    const Samples outline(mToolCentre);
    const double d = Direction();
    const double feed = mFinder.mSettings->mWidening.speed.GetValue();
    for (int t = 1; t <= kLeadOutSteps; ++t) {
        const auto [px, py] = outline.At(d * t * kLeadOutStride + start);
        const double share = 1.0 - kLeadOutDrawIn * t;
        Candidate(x0 + share * (px - x0), y0 + share * (py - y0), feed);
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
    // If the distance is shorter than one point's travel, or the speed is 0, the count is 0 and no
    // return move is emitted.
    const int n = WholeCount(GetPointsForDistance(std::hypot(toX - fromX, toY - fromY), speed));
    // Starting at 1 avoids repeating the last point, and i equal to n lands on the centre.
    for (int i = 1; i <= n; ++i) {
        const double x = fromX + (toX - fromX) * i / n;
        const double y = fromY + (toY - fromY) * i / n;
        // Emitted directly, so these points are neither thinned out by the minimum step nor added
        // to the path record.
        mFinder.Emit(x, y, mFinder.FrontAt(x, y), mFinder.MillingDepth(), speed, s.mEntry.toolRpm.GetValue());
    }
}

void NDrillMilling::Mill(const NLogSource& source, const char* debugSkimFile)
{
    NLog::Log(&source, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Drill Spiral ");
    // The settings are read again here, so they must not change after OutlineBuilt, or the skim
    // outline would not match this choice.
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
    // Has to follow the spirals, since it throws when fewer than two milling points are on record.
    SpiralTo(mFinder.mX, mFinder.mY);
    MoveBackToStartingPoint();
}
