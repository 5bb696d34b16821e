// The motion-profile filter: long segments split, fast points slowed down and
// short segments lengthened, the same change at the same index on every axis,
// point 0 never touched, and no endless loop on points of 0 ms.

#include "DriveTestSupport.h"
#include "ProfileTestSupport.h"

#include "drive/profile/NMotionProfileFilter.h"

#include <cmath>

namespace {

void Filter(NMultiAxisPvtProfile* profile, const MotionProfileLimits& limits = {})
{
    NMotionProfileFilter filter(profile);
    filter.SetLimits(limits);
    filter.FilterAll();
}

// One segment on X, Z, C and B ending at point 1; Z, C and B move little
// (0.02, 0.04, 0.06) so that only X can be too fast.
std::unique_ptr<NMultiAxisPvtProfile> OneSegment(int timeMs, double xVelocity, double xDelta = 1.0, double scale = 0.01)
{
    return MakeProfile({{'X', {{0.0, 0, 0, 0.0, 0.0}, {xDelta, xVelocity, timeMs, 2.0, 4.0}}},
                        {'Z', {{0.0, 0, 0, 0, 0}, {2.0 * scale, 0.0, timeMs, 0, 0}}},
                        {'C', {{0.0, 0, 0, 0, 0}, {4.0 * scale, 0.0, timeMs, 0, 0}}},
                        {'B', {{0.0, 0, 0, 0, 0}, {6.0 * scale, 0.0, timeMs, 0, 0}}}});
}

TEST(MotionProfileLimitsTest, DefaultsAndCopies)
{
    const MotionProfileLimits limits;
    EXPECT_EQ(limits.mMaxCSpeed, 90.0);
    EXPECT_EQ(limits.mMaxZSpeed, 20.0);
    EXPECT_EQ(limits.mMaxXSpeed, 20.0);
    EXPECT_EQ(limits.mMinTimePerPoint, 8.0);
    EXPECT_EQ(limits.mMaxTimePerPoint, 500.0);
    MotionProfileLimits other;
    other.mMaxCSpeed = 45.0;
    other.mMaxTimePerPoint = 400.0;
    const MotionProfileLimits copy(other);
    EXPECT_EQ(copy.mMaxCSpeed, 45.0);
    EXPECT_EQ(copy.mMaxTimePerPoint, 400.0);
}

TEST(MotionProfileFilterTest, LongSegmentsAreSplitAtTheSameIndexOnEveryAxis)
{
    struct Case {
        int time;
        std::vector<int> times;
    };
    const Case cases[] = {
        {1200, {0, 300, 300, 300, 300}}, // X pass: two of 600; Z pass of the same sweep: four of 300
        {600, {0, 300, 300}},
        {513, {0, 256, 256}},
        {512, {0, 256, 256}},            // just over the drives' 511 ms
        {511, {0, 511}},                 // at the drives' limit: kept
        {500, {0, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        auto profile = OneSegment(c.time, 0.0, 1.0, 1.0);
        Filter(profile.get());
        for (char axis : std::string("XZCB"))
            EXPECT_EQ(Times(profile->GetProfile(axis)), c.times) << axis;
    }

    auto profile = OneSegment(1200, 0.0, 1.0, 1.0);
    Filter(profile.get());
    EXPECT_EQ(Positions(profile->GetProfile('X')), (std::vector<double>{0, 0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(Positions(profile->GetProfile('C')), (std::vector<double>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Positions(profile->GetProfile('B')), (std::vector<double>{0, 1.5, 3, 4.5, 6}));
    // New points stand still and carry the mean of their neighbours' offsets.
    const NPvt* inserted = profile->GetProfile('X')->GetPoint(2);
    EXPECT_EQ(inserted->GetVelocity(), 0.0);
    EXPECT_EQ(inserted->GetXRotationOffset(), 1.0);
    EXPECT_EQ(inserted->GetZRotationOffset(), 2.0);
}

TEST(MotionProfileFilterTest, SegmentsAreSplitAtTheDrivesLimitWhateverTheConfiguredMaximum)
{
    // The motion system's maximum time per point (500 ms by default) is not
    // the filter's: a segment the drives can run whole stays whole.
    struct Case {
        double configured;
        int time;
        std::vector<int> times;
    };
    const Case cases[] = {
        {500.0, 505, {0, 505}},
        {500.0, 511, {0, 511}},
        {300.0, 400, {0, 400}},
        {1000.0, 800, {0, 400, 400}},
        {1000.0, 1022, {0, 511, 511}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.configured << " ms configured, " << c.time << " ms");
        MotionProfileLimits limits;
        limits.mMaxTimePerPoint = c.configured;
        auto profile = OneSegment(c.time, 0.0);
        Filter(profile.get(), limits);
        EXPECT_EQ(Times(profile->GetProfile('X')), c.times);
    }
}

TEST(MotionProfileFilterTest, FastPointsAreSlowedDownOnEveryAxis)
{
    struct Case {
        double velocity; // X, limit 20
        double delta;
        int time;
        int newTime;
        double newVelocity;
    };
    const Case cases[] = {
        {30.0, 1.0, 50, 75, 1.0 / 0.075},   // 1.5 times the limit: time x 1.5
        {31.0, 0.31, 10, 16, 0.31 / 0.016}, // rounded up to a whole ms
        {-30.0, 1.0, 50, 75, -1.0 / 0.075}, // the old sign stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.velocity);
        auto profile = OneSegment(c.time, c.velocity, c.delta);
        Filter(profile.get());
        for (char axis : std::string("XZCB"))
            EXPECT_EQ(profile->GetProfile(axis)->GetPoint(1)->GetTime(), c.newTime) << axis;
        EXPECT_NEAR(profile->GetProfile('X')->GetPoint(1)->GetVelocity(), c.newVelocity, 1e-9);
        EXPECT_NEAR(profile->GetProfile('Z')->GetPoint(1)->GetVelocity(), 0.02 / (c.newTime / 1000.0), 1e-9);
        EXPECT_NEAR(profile->GetProfile('B')->GetPoint(1)->GetVelocity(), 0.06 / (c.newTime / 1000.0), 1e-9);
    }

    // 3 times the limit: the first pass doubles the time, a second stretches
    // it by the 1.5 still missing.
    auto profile = OneSegment(40, 60.0, 2.5);
    Filter(profile.get());
    const NPvt* point = profile->GetProfile('X')->GetPoint(1);
    EXPECT_GE(point->GetTime(), 125) << "one pass would stop at 80 ms";
    EXPECT_LE(point->GetTime(), 126);
    EXPECT_LE(point->GetVelocity(), 20.0 + 1e-9);
}

TEST(MotionProfileFilterTest, EachAxisHasItsOwnSpeedLimit)
{
    MotionProfileLimits limits;
    limits.mMaxCSpeed = 45.0;
    auto profile = MakeProfile({{'X', {{0, 0, 0, 0, 0}, {1.0, 10.0, 125, 0, 0}}},
                                {'Z', {{0, 0, 0, 0, 0}, {1.0, 10.0, 125, 0, 0}}},
                                {'C', {{0, 0, 0, 0, 0}, {11.25, 90.0, 125, 0, 0}}}});
    Filter(profile.get(), limits);
    EXPECT_EQ(Times(profile->GetProfile('X')), (std::vector<int>{0, 250}));
    EXPECT_EQ(profile->GetProfile('C')->GetPoint(1)->GetVelocity(), 45.0);
    EXPECT_EQ(profile->GetProfile('X')->GetPoint(1)->GetVelocity(), 4.0);
}

TEST(MotionProfileFilterTest, ShortSegmentsAreLengthenedToTheMinimum)
{
    struct Case {
        double minimum;
        int time;
        int newTime;
    };
    const Case cases[] = {
        {8.0, 5, 8},
        {8.0, 3, 8}, // 6, then 8
        {8.9, 5, 8}, // the minimum counts in whole ms
        {8.0, 8, 8},
        {8.0, 0, 8}, // a point of 0 ms counts as 1 ms: 2, 4, 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << " " << c.time);
        MotionProfileLimits limits;
        limits.mMinTimePerPoint = c.minimum;
        auto profile = OneSegment(c.time, 0.0, 0.004);
        Filter(profile.get(), limits);
        for (char axis : std::string("XZCB"))
            EXPECT_EQ(profile->GetProfile(axis)->GetPoint(1)->GetTime(), c.newTime) << axis;
        const double velocity = c.newTime == c.time ? 0.0 : 0.004 / (c.newTime / 1000.0);
        EXPECT_NEAR(profile->GetProfile('X')->GetPoint(1)->GetVelocity(), velocity, 1e-9);
    }
}

TEST(MotionProfileFilterTest, AZeroTimePointThatIsTooFastEnds)
{
    // Over-speed on a point of 0 ms: stretched as if it lasted 1 ms.
    auto profile = OneSegment(0, 500.0, 0.5);
    Filter(profile.get());
    const NPvt* point = profile->GetProfile('X')->GetPoint(1);
    EXPECT_GE(point->GetTime(), 25);
    EXPECT_LE(std::fabs(point->GetVelocity()), 20.0);

    // A point that can never get slow enough stops the filter all the same.
    auto endless = OneSegment(10, INFINITY, INFINITY);
    Filter(endless.get());
    SUCCEED();
}

TEST(MotionProfileFilterTest, PointZeroIsNeverChangedAndCleanProfilesAreLeftAlone)
{
    auto profile = MakeProfile({{'X', {{5.0, 900.0, 2000, 0, 0}, {5.5, 5.0, 100, 0, 0}}},
                                {'Z', {{1.0, 900.0, 1, 0, 0}, {1.0, 0.0, 100, 0, 0}}},
                                {'C', {{0.0, 900.0, 0, 0, 0}, {1.0, 10.0, 100, 0, 0}}}});
    LogTail log(NLog::LOG_MACHINE);
    Filter(profile.get());
    EXPECT_EQ(Times(profile->GetProfile('X')), (std::vector<int>{2000, 100}));
    EXPECT_EQ(Velocities(profile->GetProfile('X')), (std::vector<double>{900.0, 5.0}));
    EXPECT_EQ(Times(profile->GetProfile('C')), (std::vector<int>{0, 100}));
    EXPECT_EQ(log.Count("NTGroupFilter"), 0u) << "nothing to log for a clean profile";

    auto slow = OneSegment(600, 50.0);
    LogTail warnings(NLog::LOG_MACHINE);
    Filter(slow.get());
    EXPECT_EQ(warnings.Count("[WRN] NTGroupFilter: Point #1 exceeds time limit (600 ms)"), 1u);
    EXPECT_GE(warnings.Count("[WRN] NTGroupFilter: Detected 1 overspeed points "), 1u);
}

TEST(MotionProfileFilterTest, AccelerationStepStretchesOnEveryAxis)
{
    // 0 -> 10 -> 30 mm/s in 50 ms: 400 mm/s^2 on X, twice the limit.
    auto profile = MakeProfile({{'X', {{0, 0, 0, 0, 0}, {0.5, 10.0, 50, 0, 0}, {1.5, 30.0, 50, 0, 0}}},
                                {'Z', {{0, 0, 0, 0, 0}, {0, 0, 50, 0, 0}, {0, 8.0, 50, 0, 0}}},
                                {'C', {{0, 0, 0, 0, 0}, {0, 0, 50, 0, 0}, {0, 0, 50, 0, 0}}}});
    NMotionProfileFilter filter(profile.get());
    filter.CheckAndLimitOverAccPoints();
    EXPECT_EQ(Times(profile->GetProfile('X')), (std::vector<int>{0, 50, 100}));
    EXPECT_EQ(Times(profile->GetProfile('Z')), (std::vector<int>{0, 50, 100}));
    EXPECT_NEAR(profile->GetProfile('X')->GetPoint(2)->GetVelocity(), 15.0, 1e-9);
    EXPECT_NEAR(profile->GetProfile('Z')->GetPoint(2)->GetVelocity(), 4.0, 1e-9);
}

} // namespace
