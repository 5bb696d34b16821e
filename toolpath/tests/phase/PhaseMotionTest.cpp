// A phase's motion profile: whole-millisecond times, the C axis unwrapped
// in degrees and carried from one phase to the next, the estimated time,
// profile copies owned by the phase, numbered profiles and simulator data.

#include "toolpath/tests/PhaseFixture.h"

using namespace pathfixture;
using namespace phasefixture;

namespace {

// Builds a path point from a C angle in degrees and a time in seconds. The three velocities are
// made different, velX, -velX and twice velX, so that a value landing on the wrong axis shows up.
NToolPathPoint MotionPoint(double x, double z, double cDegrees, double time, double velX = 0.0)
{
    NToolPathPoint point;
    point.SetP(x, 0.0, z, 0.0, 0.1, Deg(cDegrees), x, 0.0);
    point.SetTime(time);
    point.SetVelX(velX);
    point.SetVelZ(-velX);
    point.SetVelC(2 * velX);
    point.SetRotationOffset(0.25, -0.5);
    return point;
}

std::vector<double> Positions(const NMultiAxisPvtProfile& profile, uint8_t axis)
{
    std::vector<double> positions;
    const NPvtProfile* p = profile.GetProfile(axis);
    for (size_t i = 0; i < p->GetNbrOfPoints(); ++i)
        positions.push_back(p->GetPoint(i)->GetPosition());
    return positions;
}

std::vector<int32_t> AxisTimes(const NMultiAxisPvtProfile& profile, uint8_t axis)
{
    std::vector<int32_t> times;
    const NPvtProfile* p = profile.GetProfile(axis);
    for (size_t i = 0; i < p->GetNbrOfPoints(); ++i)
        times.push_back(p->GetPoint(i)->GetTime());
    return times;
}

// The size check ends only this helper, not the calling test, but it keeps the loop from reading
// past the shorter list.
void ExpectAllNear(const std::vector<double>& actual, const std::vector<double>& expected, const std::string& name)
{
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << name << " " << i;
}

} // namespace

TEST(PhaseMotion, ProfileHasXZAndCWithWholeMillisecondTimes)
{
    TestPhase previous;
    TestPhase phase;
    phase.SetPreviousPhase(&previous);
    // The times test the rounding: the first, 200 ms, is replaced by 1 ms, 0.4 ms goes up to 1 and
    // 10.1 ms up to 11.
    phase.mToolPath = {MotionPoint(30, -1, 10, 0.2, 5), MotionPoint(31, -2, 20, 0.0004, 6),
                       MotionPoint(32, -3, 30, 0.0101, 7)};
    phase.CreateMotionProfile();
    ASSERT_NE(phase.mPvtProfile, nullptr);
    const NMultiAxisPvtProfile& profile = *phase.mPvtProfile;
    ASSERT_EQ(profile.GetNbrOfAxes(), 3u);
    EXPECT_EQ(profile.GetAxisProfile(0)->GetName(), 'X');
    EXPECT_EQ(profile.GetAxisProfile(1)->GetName(), 'Z');
    EXPECT_EQ(profile.GetAxisProfile(2)->GetName(), 'C');
    // The first point always takes 1 ms; the others round up.
    for (uint8_t axis : {'X', 'Z', 'C'})
        EXPECT_EQ(AxisTimes(profile, axis), (std::vector<int32_t>{1, 1, 11})) << axis;
    ExpectAllNear(Positions(profile, 'X'), {30, 31, 32}, "X");
    ExpectAllNear(Positions(profile, 'Z'), {-1, -2, -3}, "Z");
    // The path holds C in radians and the profile in degrees.
    ExpectAllNear(Positions(profile, 'C'), {10, 20, 30}, "C");
    const NPvt* x = profile.GetProfile('X')->GetPoint(1);
    EXPECT_DOUBLE_EQ(x->GetVelocity(), 6);
    // The rotation offsets go onto the X axis alone. Every path point carries them, yet the Z axis
    // must show 0.
    EXPECT_DOUBLE_EQ(x->GetXRotationOffset(), 0.25);
    EXPECT_DOUBLE_EQ(x->GetZRotationOffset(), -0.5);
    const NPvt* z = profile.GetProfile('Z')->GetPoint(1);
    EXPECT_DOUBLE_EQ(z->GetVelocity(), -6);
    EXPECT_DOUBLE_EQ(z->GetXRotationOffset(), 0.0);
    // The C velocity is passed on as the path point holds it, without the change of unit made for
    // the position.
    EXPECT_DOUBLE_EQ(profile.GetProfile('C')->GetPoint(1)->GetVelocity(), 12);
    EXPECT_NEAR(phase.GetFinalCPosition(), 30, 1e-9);
}

TEST(PhaseMotion, CAxisUnwrapsAcrossZeroAndCarriesOnFromThePreviousPhase)
{
    struct Case {
        const char* name;
        double previousFinalC;
        std::vector<double> angles;
        std::vector<double> positions;
    };
    // The first position is the path's own angle, whatever whole turns came before: after 725 the
    // path starts at 350, not 710. Each later step goes the shorter way round, and exactly half a
    // turn goes forward. From 40 to 300 is therefore -100, which gives -60, and the next step to
    // 200 gives -160.
    const Case cases[] = {
        {"ForwardAcrossZero", 725, {350, 10}, {350, 370}},
        {"BackAcrossZero", 0, {10, 350}, {10, -10}},
        {"HalfATurnGoesForward", 0, {0, 180}, {0, 180}},
        {"BackByLessThanHalf", -400, {100, 40, 300, 200}, {100, 40, -60, -160}},
        {"ManyTurnsForward", 0, {0, 120, 240, 0, 120, 240, 0}, {0, 120, 240, 360, 480, 600, 720}},
    };
    for (const Case& c : cases) {
        TestPhase previous;
        previous.SetFinalCPosition(c.previousFinalC);
        TestPhase phase;
        phase.SetPreviousPhase(&previous);
        for (double angle : c.angles)
            phase.mToolPath.push_back(MotionPoint(30, 0, angle, 0.01));
        phase.CreatePVTProfile();
        ExpectAllNear(Positions(*phase.mPvtProfile, 'C'), c.positions, c.name);
        EXPECT_NEAR(phase.GetFinalCPosition(), c.positions.back(), 1e-9) << c.name;
    }

    // The next phase starts from the last C position, within one turn.
    TestPhase first, second, third;
    second.SetPreviousPhase(&first);
    third.SetPreviousPhase(&second);
    second.mToolPath = {MotionPoint(30, 0, 0, 0.01), MotionPoint(30, 0, 120, 0.01), MotionPoint(30, 0, 240, 0.01),
                        MotionPoint(30, 0, 0, 0.01)};
    second.CreatePVTProfile();
    // The final position keeps its whole turns: three steps of 120 end at 360, although the last
    // path angle is 0.
    EXPECT_NEAR(second.GetFinalCPosition(), 360, 1e-9);
    // The 360 left by the second phase counts as 0 here, so C starts at 5 and goes back 10 to -5.
    // With the whole turn carried over it would run from 365 to 355.
    third.mToolPath = {MotionPoint(30, 0, 5, 0.01), MotionPoint(30, 0, 355, 0.01)};
    third.CreatePVTProfile();
    ExpectAllNear(Positions(*third.mPvtProfile, 'C'), {5, -5}, "Third");
}

TEST(PhaseMotion, ProfilesAndTimeAreOfferedOnlyOnceCalculated)
{
    TestPhase previous;
    TestPhase phase;
    phase.SetPreviousPhase(&previous);
    phase.mToolPath = {MotionPoint(30, 0, 0, 0.6), MotionPoint(30, 0, 10, 0.6), MotionPoint(30, 0, 20, 0.6)};
    // Until the phase is marked as calculated there is no profile to hand out, and the time is -1,
    // which callers must not add up as seconds.
    EXPECT_EQ(phase.GetPvtProfile(false), nullptr);
    EXPECT_EQ(phase.GetEstimatedTimeInSeconds(), -1);
    phase.SetHasCalculated(true);
    // Calculated without a profile (an empty path builds none).
    EXPECT_EQ(phase.GetPvtProfile(false), nullptr);
    // Asking for a copy when there is no profile gives null too.
    EXPECT_EQ(phase.GetPvtProfile(true), nullptr);
    EXPECT_EQ(phase.GetEstimatedTimeInSeconds(), -1);

    phase.CreateMotionProfile();
    // 1.8 s of path, cut to whole seconds; the first point's time counts too.
    EXPECT_EQ(phase.GetEstimatedTimeInSeconds(), 1);
    NMultiAxisPvtProfile* own = phase.GetPvtProfile(false);
    // Without a copy the caller gets the phase's own profile, so the pointer is good only while
    // the phase keeps it and must not be deleted.
    EXPECT_EQ(own, phase.mPvtProfile.get());
    NMultiAxisPvtProfile* copy1 = phase.GetPvtProfile(true);
    NMultiAxisPvtProfile* copy2 = phase.GetPvtProfile(true);
    ASSERT_NE(copy1, nullptr);
    EXPECT_NE(copy1, own);
    EXPECT_NE(copy1, copy2);
    // Each request for a copy makes a new one and the phase keeps them all in this list, so
    // callers do not free them and the list grows with every request.
    EXPECT_EQ(phase.mPvtProfileCopies.size(), 2u);
    EXPECT_EQ(Positions(*copy2, 'C'), Positions(*own, 'C'));
    // A copy is the phase's own: changing it leaves the profile as it was.
    copy1->GetProfile('X')->GetPoint(0)->SetPosition(99);
    EXPECT_DOUBLE_EQ(own->GetProfile('X')->GetPoint(0)->GetPosition(), 30);
}

TEST(PhaseMotion, NumberedProfilesCountFromOne)
{
    TestPhase phase;
    // With no numbered profiles even number 1 is out of range.
    EXPECT_EQ(KeyOf([&] { phase.GetPvtProfile(1u, false); }), "INVALID_INDEX");
    // One point each, at 10 and at 20, so that the two profiles can be told apart.
    for (int i = 0; i < 2; ++i) {
        phase.mPvtProfiles.push_back(std::make_unique<NMultiAxisPvtProfile>());
        phase.mPvtProfiles.back()->AddAxisPvtProfile(new NPvtProfile('X'));
        phase.mPvtProfiles.back()->GetProfile('X')->AddPVT(new NPvt(10.0 * (i + 1), 0, 1, 0, 0));
    }
    // 0 and 3 are the nearest numbers outside the valid range of 1 to 2. Number 2 is entry 1 of
    // the list.
    EXPECT_EQ(KeyOf([&] { phase.GetPvtProfile(0u, false); }), "INVALID_INDEX");
    EXPECT_EQ(KeyOf([&] { phase.GetPvtProfile(3u, false); }), "INVALID_INDEX");
    EXPECT_EQ(phase.GetPvtProfile(2u, false), phase.mPvtProfiles[1].get());
    NMultiAxisPvtProfile* copy = phase.GetPvtProfile(1u, true);
    ASSERT_NE(copy, phase.mPvtProfiles[0].get());
    EXPECT_DOUBLE_EQ(copy->GetProfile('X')->GetPoint(0)->GetPosition(), 10.0);
    // Copies of numbered profiles go into the same list as the others. The earlier request without
    // a copy added nothing, and none of these look-ups needed the phase to be marked as
    // calculated.
    EXPECT_EQ(phase.mPvtProfileCopies.size(), 1u);
}

TEST(PhaseMotion, SimulatorDataSeesTheToolFromTheLensCentre)
{
    Job job;
    job.lens.Thickness.SetValue(4.0);
    TestPhase phase;
    // The lens has to be set before the data is filled, since its thickness goes into every
    // height.
    phase.mLens = &job.lens;
    phase.mToolPath = {MotionPoint(30, 1.5, 0, 0.02), MotionPoint(20, -1, 90, 0.03)};
    phase.mSimulatorData.push_back(SimulatorData{});
    phase.FillSimulatorData(7.0);
    const std::vector<SimulatorData>& data = phase.GetSimulatorData();
    // Appended to what was there.
    ASSERT_EQ(data.size(), 3u);
    // The position is the path's X turned by the C angle with its sign reversed: 30 at 0 degrees
    // gives (-30, 0), and 20 at 90 degrees gives (0, -20).
    EXPECT_NEAR(data[1].x, -30, 1e-9);
    EXPECT_NEAR(data[1].y, 0, 1e-9);
    // The Z offset given does not change the height: Z less the thickness.
    EXPECT_NEAR(data[1].z, 1.5 - 4.0, 1e-12);
    EXPECT_EQ(data[1].spare, 0.0);
    EXPECT_DOUBLE_EQ(data[1].b, 0.1);
    EXPECT_DOUBLE_EQ(data[1].c, 0.0);
    // Times stay in seconds as the path has them, without the rounding to whole milliseconds used
    // for the profile.
    EXPECT_DOUBLE_EQ(data[1].time, 0.02);
    EXPECT_NEAR(data[2].x, 0, 1e-9);
    EXPECT_NEAR(data[2].y, -20, 1e-9);
    EXPECT_NEAR(data[2].z, -5.0, 1e-12);

    // The velocities stay as the path steps left them.
    phase.CalcToolPathVelocity();
    EXPECT_DOUBLE_EQ(phase.mToolPath[1].GetVelX(), 0.0);
    EXPECT_DOUBLE_EQ(phase.mToolPath[1].GetTime(), 0.03);
}
