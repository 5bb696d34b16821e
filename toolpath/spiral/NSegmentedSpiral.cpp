/*
 * Plans how the stock between a start outline and a final path is removed, and runs that plan. For
 * most phase types the largest stock sets a number of passes, and a single task lays them one
 * after another; in region mode the outline is split into angular stretches with stock, and each
 * task handles one. PreExecute must come first, since it opens the lookups, checks the paths and
 * makes the plan. PostExecute publishes the points, and the task count then stands for points
 * instead of work.
 */
#include "toolpath/spiral/NSegmentedSpiral.h"

#include "edgeprofile/NLensProfile.h"
#include "nutils/text/NWException.h"
#include "tooling/NTool.h"
#include "toolpath/point/NCsvRow.h"
#include "toolpath/point/NPathMath.h"
#include "toolpath/step/NSpiralParameters.h"

#include <algorithm>
#include <cmath>

void NSegmentedSpiral_Language::DefineText()
{
    SetText("ERR_SEGMENTED_FEED", "The feeds of the segmented spiral must add up to more than 0 mm per pass.");
    SetText("ERR_SEGMENTED_FEED_RATE", "The segmented spiral needs a speed above 0 to space its points.");
    SetText("ERR_SEGMENTED_PATH_TOO_SHORT",
            "The start and final paths of a segmented spiral need at least two points each.");
    SetText("ERR_SEGMENTED_TOO_LONG", "The segmented spiral would hold too many passes or points.");
}

namespace {
using NPathMath::kPi;
using NPathMath::kTwoPi;

// The result lies from 0 up to but not including 360: -450 degrees leaves -90 after whole turns
// are removed and becomes 270.
double Degrees0To360(double radians)
{
    // Whole turns off first: an angle kept unwrapped by an earlier step
    // must not stretch a region over many turns.
    double a = std::fmod(radians * 180.0 / kPi, 360.0);
    if (a < 0.0)
        a += 360.0;
    return a;
}

// Whether two region angles (degrees, possibly unwrapped past 360) name
// directions no further apart than the gap.
bool Near(double a, double b, double gap)
{
    // 350 and 725 differ by 375, which leaves 15 after a whole turn; 350 and 10 differ by 340,
    // which becomes 20.
    double d = std::fmod(std::fabs(a - b), 360.0);
    if (d > 180.0)
        d = 360.0 - d;
    // Angles come back from radians a hair off their whole degrees.
    return d <= gap + 1e-9;
}
} // namespace

NSegmentedSpiral::NSegmentedSpiral(NPoint5DTaskProcessor* startStep, NPoint5DTaskProcessor* finalStep,
                                   NSpiralParameters* parameters)
    : NPoint5DTaskProcessor(parameters), mStartStep(startStep), mFinalStep(finalStep)
{
    Initialize();
    SetExportData(true);
}

NSegmentedSpiral::~NSegmentedSpiral()
{
    mStartStep = nullptr;
    mFinalStep = nullptr;
}

void NSegmentedSpiral::Initialize()
{
    mMaxRemoval = 0.0;
    mShelfStartAngle = 0.0;
    mShelfEndAngle = 0.0;
    mNbrOfPasses = 1;
    mCurrentPass = 1;
    mNumberOfTasks = 1;
    mAngleStep = 0.017453292519943295;
    // A forward feed of 0 means it is not set, and the general feed takes its place.
    mForwardFeed = mParameters ? mParameters->GetForwardFeed() : 0.0;
    if (mForwardFeed == 0.0 && mParameters)
        mForwardFeed = mParameters->GetFeed();
    mBackwardFeed = mParameters ? mParameters->GetBackwardFeed() : 0.0;
    // One pass goes forward and, with a backward feed, back again, so both feeds count: 0.5 and
    // 0.3 mm remove 0.8 mm per pass.
    mPassFeed = mBackwardFeed <= 0.0 ? mForwardFeed : mForwardFeed + mBackwardFeed;
}

void NSegmentedSpiral::Fail(const std::string& key) const
{
    throw NUtils::NWException(NUtils::NWStringID(NSegmentedSpiral_Language().GetClassID(), key.c_str()));
}

void NSegmentedSpiral::CheckPositive(double value) const
{
    // Written as a negated comparison together with the finite check, this turns away NaN and
    // infinity as well as 0 and negative feeds.
    if (!std::isfinite(value) || !(value > 0.0))
        Fail("ERR_SEGMENTED_FEED");
}

const std::vector<NPoint5D>& NSegmentedSpiral::StartShape() const
{
    return mStartStep->GetListOfPoints()->GetTransformedPoints();
}

const std::vector<NPoint5D>& NSegmentedSpiral::FinalPath() const
{
    return mFinalStep->GetListOfPoints()->GetTransformedPoints();
}

void NSegmentedSpiral::CheckPaths() const
{
    if (FinalPath().size() < 2 || StartShape().size() < 2)
        Fail("ERR_SEGMENTED_PATH_TOO_SHORT");
}

bool NSegmentedSpiral::IsRegionMode() const
{
    return mParameters->GetPhaseType() == NSpiralParameters::ADVANCED_ROUGHING;
}

double NSegmentedSpiral::StockAt(const NPoint5D& p) const
{
    // Stock is the start outline's base radius at this angle less the point's own, so it is
    // positive where the start outline lies further out. NOT_FOUND is passed on unchanged, and
    // callers must test for it before they compare.
    const double start = InterpolateBase(StartShape(), p.GetAngle());
    return start == NOT_FOUND ? NOT_FOUND : start - p.GetBaseRadius();
}

double NSegmentedSpiral::TiltHeight(const NPoint5D& p, double previous) const
{
    const int32_t type = mParameters->GetPhaseType();
    NEdgeProfile::NLensProfile* profile = mParameters->GetLensProfile();
    if (type == NSpiralParameters::FINISHING && profile != nullptr)
        return profile->GetBack(p.GetBaseRadius(), p.GetAngle()) - profile->GetFront(p.GetBaseRadius(), p.GetAngle());
    if (type == NSpiralParameters::GROOVING && mParameters->GetTool() != nullptr)
        return mParameters->GetTool()->GetLength() / 2.0;
    if ((type == NSpiralParameters::SHELVING || type == NSpiralParameters::SEGMENTED_SHELVING) && profile != nullptr)
        return profile->GetBack(p.GetBaseRadius(), p.GetAngle()) -
               profile->GetRefPoint(8, p.GetBaseRadius(), p.GetAngle()).Z.GetValue();
    // When the phase type gives no height, or the profile or tool it needs is absent, the caller's
    // earlier height stays in force.
    return previous;
}

void NSegmentedSpiral::EnlargeStartShape(double box)
{
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Adjusting Start Shapes because of tilt by a box of %f mm",
              box);
    NListOfPoint5D* start = mStartStep->GetListOfPoints();
    // This changes the start step's own points, so whoever reads that step afterwards sees the
    // larger outline.
    for (NPoint5D& p : start->GetPoints())
        p.SetRadius(p.GetRadius() + box);
    // StartShape reads the transformed list, so the new radii take effect only after this copy.
    // The lookup index was built from the old points and has to go as well.
    start->CopyPointsToTransformed();
    mBuckets.Drop();
}

// ---- Task processor

void NSegmentedSpiral::BeginLookups()
{
    mBuckets.Drop();
    mLookupsLive = true;
}

const NSpiralAngleIndex* NSegmentedSpiral::AngleIndexFor(const std::vector<NPoint5D>& points) const
{
    // An index is handed out only while the lookups are live, from BeginLookups until PostExecute;
    // at other times the caller gets null.
    if (!mLookupsLive || !mUseBuckets || mStartStep == nullptr || mFinalStep == nullptr)
        return nullptr;
    return mBuckets.ForRunList(points, FinalPath(), StartShape(), mRunList, false);
}

void NSegmentedSpiral::PreExecute()
{
    BeginLookups();
    // Both plans and the shelf boundaries rely on paths with points in them, so this check
    // precedes them.
    CheckPaths();
    if (IsRegionMode()) {
        // Each region is one task. With no region the count is 0, and CanExecuteTask then refuses
        // to run.
        mNumberOfTasks = DetermineSegmentedRegions();
        return;
    }
    DetermineSpiralPasses();
}

void NSegmentedSpiral::ExecuteTask(unsigned long task)
{
    if (IsRegionMode()) {
        ExecuteAdvancedRoughingSpiral(static_cast<uint32_t>(task));
        return;
    }
    SetupShelfBoundaries();
    const int64_t i = static_cast<int64_t>(task);
    for (;;) {
        ForwardPath(i);
        BackwardPath(i);
        ++mCurrentPass;
        // Without a backward feed the loop stops one pass early, because the final shape below
        // serves as the last pass. With three passes, forward runs twice and the final shape
        // follows; with a backward feed, forward and backward run three times with two transitions
        // between them.
        const bool done = mBackwardFeed > 0.0 ? mCurrentPass > mNbrOfPasses : mCurrentPass >= mNbrOfPasses;
        if (done)
            break;
        TransitionPath(i);
    }
    if (mBackwardFeed <= 0.0) {
        TransitionPath(i);
        FinalShape(i);
    }
}

void NSegmentedSpiral::ExecuteAdvancedRoughingSpiral(uint32_t region)
{
    if (mRegions.empty() || region >= mRegions.size())
        return;
    // The travel to the region's start has to be laid before its section, as the points are kept
    // in machining order.
    SpiralToNextStart(region);
    SpiralSection(region);
}

void NSegmentedSpiral::PostExecute()
{
    if (IsRegionMode()) {
        if (mNumberOfTasks == 0)
            return;
        SpacePointsByTime();
    }
    // AppendRow takes the task number as an index into the points, so the count has to match the
    // list from here on.
    mNumberOfTasks = mListOfPoints->GetNbrOfPoint();
    mListOfPoints->CopyPointsToTransformed();
    mLookupsLive = false;
    mRunList = nullptr;
    mBuckets.Drop();
}

bool NSegmentedSpiral::CanExecuteTask(unsigned long) const
{
    return !(IsRegionMode() && mNumberOfTasks == 0);
}

void NSegmentedSpiral::AppendRow(std::string& text, unsigned long task) const
{
    NCsvRow out(text);
    // The heading goes out with task 0 even when there are no points.
    if (task == 0)
        out << "X,Y,BaseX,BaseY,FinalX,FinalY,Gamma,Backward?\n";
    const std::vector<NPoint5D>& points = mListOfPoints->GetPoints();
    if (task >= points.size())
        return;
    const NPoint5D& p = points[task];
    out << p.GetX() << "," << p.GetY() << "," << p.GetBaseX() << "," << p.GetBaseY() << "," << p.GetFinalX() << ","
        << p.GetFinalY() << "," << p.GetGamma() << "," << (p.IsBackwardPath() ? "1" : "0");
}

// ---- Plan

void NSegmentedSpiral::SetupShelfBoundaries()
{
    const std::vector<NPoint5D>& path = FinalPath();
    mShelfStartAngle = path.front().GetAngle().GetRadians();
    mShelfEndAngle = path.back().GetAngle().GetRadians();
    if (!(std::fabs(mShelfEndAngle - mShelfStartAngle) <= kTwoPi)) {
        // Angles kept unwrapped by an earlier step: the shelf is swept within
        // one turn all the same.
        mShelfStartAngle = std::fmod(mShelfStartAngle, kTwoPi);
        mShelfEndAngle = std::fmod(mShelfEndAngle, kTwoPi);
    }
    // A shelf from 350 to 20 degrees crosses 0, so its end becomes 380 and the sweep runs upward
    // from start to end.
    if (mShelfStartAngle > mShelfEndAngle || mShelfEndAngle < 0.0)
        mShelfEndAngle += kTwoPi;
}

void NSegmentedSpiral::DetermineSpiralPasses()
{
    CheckPositive(mPassFeed);
    double tilt = 0.0;
    double height = 0.0;
    for (const NPoint5D& p : FinalPath()) {
        const double stock = StockAt(p);
        // Only a point with more stock than any before it gets through, so the tilt used below is
        // the one at the deepest place.
        if (stock == NOT_FOUND || !(stock > mMaxRemoval))
            continue;
        mMaxRemoval = stock;
        tilt = p.GetTilt().GetRadians();
        height = TiltHeight(p, height);
    }
    // A tilted tool needs extra room over the height: a tilt of 0.1 rad over 5 mm adds about 0.5
    // mm, so 2 mm of stock counts as 2.5 mm.
    const double real = std::tan(tilt) * height + mMaxRemoval;
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2,
              "Spiral Revs Max Lens Removal %f Feed %f with tilt of %f Max Thickness %f ,causes real max of %f",
              mMaxRemoval, mPassFeed, tilt, height, real);
    const bool fourAxisFinish =
        mParameters->GetPhaseType() == NSpiralParameters::FINISHING && mParameters->ToolHasFourAxes();
    const double box = real - mMaxRemoval;
    // Additions of up to 0.025 mm leave the start outline alone, and so does finishing with a
    // four-axis tool. The pass count below includes the addition in either case.
    if (!fourAxisFinish && box > 0.025)
        EnlargeStartShape(box);
    // The small deduction keeps a rounding excess from costing a whole pass: 2.0004 mm at 1 mm per
    // pass gives 2 passes, not 3.
    const double passes = std::ceil(real / mPassFeed - 0.001);
    // The limit is tested on the floating-point value, because converting one too large for the
    // integer type would be undefined.
    if (!std::isfinite(passes) || passes > static_cast<double>(MAX_PASSES))
        Fail("ERR_SEGMENTED_TOO_LONG");
    // A shelf without stock still gets one pass on the shelf path: the pass
    // fractions are shares of the pass count and need at least one.
    mNbrOfPasses = passes < 1.0 ? 1 : static_cast<int32_t>(passes);
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Max Material to remove: %0.2f", mMaxRemoval);
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_USR2, "Shelving Passes: %d", mNbrOfPasses);
}

uint32_t NSegmentedSpiral::DetermineSegmentedRegions()
{
    mRegions.clear();
    bool inside = false;
    bool any = false;
    double first = 0.0;
    bool firstInside = false;
    bool firstRegionFromStart = false;
    double start = 0.0;
    for (const NPoint5D& p : FinalPath()) {
        const double stock = StockAt(p);
        if (stock == NOT_FOUND)
            continue;
        const double a = Degrees0To360(p.GetAngle().GetRadians());
        const bool cut = stock > REGION_STOCK;
        // The first point with known stock is remembered, since closing the outline after the loop
        // depends on its angle and on whether it had stock.
        if (!any) {
            any = true;
            first = a;
            firstInside = cut;
        }
        if (cut && !inside) {
            start = a;
            inside = true;
        } else if (!cut && inside) {
            // A region that runs across 0 degrees ends beyond 360.
            mRegions.emplace_back(start, a < start ? a + 360.0 : a);
            // This records that the first region began at the first usable point and may therefore
            // be the tail of one still open at the end.
            firstRegionFromStart = firstRegionFromStart || (mRegions.size() == 1 && firstInside);
            inside = false;
        }
    }
    if (inside) {
        // The outline is closed: a region still open after the last point
        // goes on past 0 degrees. It ends where the first region ends when
        // that one began at the first point, at the first point when that had
        // no stock, and after one whole turn when there is stock all round.
        double end = first;
        // With stock from 0 to 20 and from 340 onward, the region 0 to 20 is removed and its end
        // reused. The loop below lifts 20 to 380, leaving one region from 340 to 380.
        if (firstRegionFromStart) {
            end = mRegions.front().second;
            mRegions.erase(mRegions.begin());
        } else if (firstInside) {
            end = start + 360.0;
        }
        while (end <= start)
            end += 360.0;
        mRegions.emplace_back(start, std::min(end, start + 360.0));
    }
    for (size_t i = 0; i < mRegions.size(); ++i) {
        size_t j = i + 1;
        while (j < mRegions.size()) {
            // Regions closer than the merge gap are joined. After a merge j stays put, because the
            // next region has moved into its place and must be compared with the new end.
            if (!Near(mRegions[i].second, mRegions[j].first, REGION_MERGE_GAP)) {
                ++j;
                continue;
            }
            double end = mRegions[j].second;
            // The joined end is lifted by whole turns until it no longer lies behind the current
            // one, then capped at one turn from the region's start.
            while (end < mRegions[i].second - REGION_MERGE_GAP)
                end += 360.0;
            mRegions[i].second = std::min(end, mRegions[i].first + 360.0);
            mRegions.erase(mRegions.begin() + static_cast<std::ptrdiff_t>(j));
        }
    }
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Number of Segmented Sections %d",
              static_cast<int>(mRegions.size()));
    for (size_t k = 0; k + 1 < mRegions.size(); ++k)
        if (mRegions[k].first > mRegions[k + 1].first)
            std::swap(mRegions[k], mRegions[k + 1]);
    return static_cast<uint32_t>(mRegions.size());
}

// Angles are in degrees. For a region from 340 to 380, a point at 10 counts because 10 + 360 lies
// inside.
double NSegmentedSpiral::GetMaxRemovalBetweenAngle(double start, double end) const
{
    // This starting value is also the result when no point in the range has known stock.
    double best = -NOT_FOUND;
    if (start > end)
        start -= 360.0;
    for (const NPoint5D& p : FinalPath()) {
        double g = p.GetAngle().GetDegrees();
        if (g < 0.0)
            g += 360.0;
        else if (g > 360.0)
            g -= 360.0;
        // A region unwrapped past 360 degrees also holds the points just
        // after 0.
        if (!(start <= g && g <= end) && !(start <= g + 360.0 && g + 360.0 <= end))
            continue;
        const double stock = StockAt(p);
        if (stock != NOT_FOUND && stock > best)
            best = stock;
    }
    NLog::Log(&mLogSource, NLog::LOG_TPL, NLog::LEVEL_SWD2, "Max Removal between %f and %f is %f", start, end, best);
    return best;
}
