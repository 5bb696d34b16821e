// The probe on the simulated drives: the blank and disk models, the probe
// value the Z drive reports over them, and the drive program's edge searches
// and recordings, driven through the motion library as the drive layer
// drives it.

#include "sim/drives/NTmlSimulation.h"
#include "drive/lib/TmlComm.h"
#include "drive/lib/TmlLib.h"
#include "sim/drives/probe/NSimProbeDrives.h"

#include "nutils/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr uint8_t kX = 2; // board "Y"
constexpr uint8_t kZ = 1; // board "X"
constexpr uint8_t kC = 3;
constexpr double kXUnit = 0.001;          // mm per count
constexpr double kZUnit = 0.001;
constexpr double kCUnit = 0.01;           // degrees per count
constexpr double kProbeUnit = 25.4 / 2000; // mm per probe unit
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

NSimBlankShape Shape(double diameter, double front, double back, double thickness, double dx = 0.0, double dy = 0.0)
{
    NSimBlankShape shape;
    shape.mDiameter = diameter;
    shape.mFrontRadius = front;
    shape.mBackRadius = back;
    shape.mCentreThickness = thickness;
    shape.mDecentrationX = dx;
    shape.mDecentrationY = dy;
    return shape;
}

TEST(SimulatedBlank, ShapesNoBlankCanHaveAreRefused)
{
    const struct {
        const char* what;
        NSimBlankShape shape;
    } cases[] = {
        {"diameter not a number", Shape(kNaN, 100, 120, 3)},
        {"diameter too small", Shape(8, 0, 0, 3)},
        {"diameter too large", Shape(130, 0, 0, 3)},
        {"thickness too small", Shape(70, 0, 0, 0.2)},
        {"thickness infinite", Shape(70, 0, 0, std::numeric_limits<double>::infinity())},
        {"front radius inside the rim", Shape(70, 30, 0, 3)},
        {"back radius inside the rim", Shape(70, 0, -34, 3)},
        {"decentration beyond 20 mm", Shape(70, 0, 0, 3, 15, 15)},
        {"front steeper than back: faces cross before the rim", Shape(70, 40, 200, 2)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(NSimBlank::Make(c.shape).has_value()) << c.what;
    EXPECT_TRUE(NSimBlank::Make(Shape(70, 40, 40, 2)).has_value()) << "a meniscus of equal curves keeps its thickness";
}

TEST(SimulatedBlank, FacesFollowTheCurvesAroundTheDecentredCentre)
{
    const auto blank = NSimBlank::Make(Shape(70, 100, 80, 3.5, 2.0, -1.0));
    ASSERT_TRUE(blank);
    const double base = NSimCalibrationDisk::kDiskLowerFace;
    // At the blank's centre: the vertices.
    EXPECT_DOUBLE_EQ(blank->LowerFace(2.0, -1.0), base);
    EXPECT_DOUBLE_EQ(blank->UpperFace(2.0, -1.0), base + 3.5);
    // 30 mm from it: sag 100 - sqrt(100^2 - 30^2) = 4.60608 and 80 - sqrt(80^2 - 30^2) = 5.83802.
    EXPECT_NEAR(blank->LowerFace(32.0, -1.0), base + 4.60608, 1e-5);
    EXPECT_NEAR(blank->UpperFace(2.0, 29.0), base + 3.5 + 5.83802, 1e-5);
    EXPECT_TRUE(blank->Covers(37.0, -1.0));
    EXPECT_FALSE(blank->Covers(-33.5, -1.0)) << "35.5 mm from the centre of a 70 mm blank";
}

TEST(SimulatedProbeHead, TheTipsReadTheDiskAtTheCalibrationHeights)
{
    const NSimProbeHead head;
    const NSimCalibrationDisk disk;
    // X 31 puts the lower tip on the ring (24 mm out), X 35 the upper tip (23 mm out).
    EXPECT_NEAR(head.Reading(&disk, 31.0, -24.0, 0.0), -4.0, 1e-9);
    EXPECT_NEAR(head.Reading(&disk, 35.0, 32.0, 0.0), 4.0, 1e-9);
    EXPECT_NEAR(head.Reading(&disk, 31.0, -23.0, 90.0), -3.0, 1e-9) << "a ring is the same at every angle";
    EXPECT_EQ(head.Reading(&disk, 31.0, 0.0, 0.0), NSimProbeHead::kRest) << "between the tips both are free";
    EXPECT_EQ(head.Reading(&disk, 14.0, -24.0, 0.0), NSimProbeHead::kRest) << "41 mm out: beyond the disk";
    EXPECT_EQ(head.Reading(nullptr, 31.0, -24.0, 0.0), NSimProbeHead::kRest) << "an empty chuck";
    EXPECT_NEAR(head.Reading(&disk, 41.0, -24.0, 0.0), -5.0, 1e-9) << "the hub stands 1 mm out of the ring";
    EXPECT_EQ(head.Reading(&disk, 31.0, -80.0, 0.0), -NSimProbeHead::kTravel) << "the arm stops at its travel";
}

// Drives set up through the library, the probe on them.
class SimulatedProbeDrives : public testing::Test {
protected:
    SimulatedProbeDrives()
    {
        Sim().Reset();
        Sim().UseManualClock(true);
        Sim().RunDriveProgram(true);
        EXPECT_GE(TS_OpenChannel("/dev/ttyACM2", 0, 4, 115200), 0);
        mFolder.WriteFile("setup.t.zip", "setup");
        const int setup = TS_LoadSetup((mFolder / "setup.t.zip").c_str());
        for (uint8_t axis : {kX, kZ, kC})
            EXPECT_TRUE(TS_SetupAxis(axis, setup));
        // The axes are on, as the control turns them on before it moves them.
        for (uint8_t axis : {kX, kZ, kC})
            EXPECT_TRUE(TS_SelectAxis(axis) && TS_Power(1));
        NSimProbeAxes axes;
        axes.mX = {kX, kXUnit};
        axes.mZ = {kZ, kZUnit};
        axes.mC = {kC, kCUnit};
        axes.mProbeUnit = kProbeUnit;
        Sim().SetProbeAxes(axes);
    }
    ~SimulatedProbeDrives() override { Sim().Reset(); }
    static NTmlSimulation& Sim() { return NTmlSimulation::Instance(); }

    // Moves the axis there and lets the clock run until it stands there.
    static void Move(uint8_t axis, double position, double unit)
    {
        ASSERT_TRUE(TS_SelectAxis(axis));
        ASSERT_TRUE(TS_MoveAbsolute(static_cast<int32_t>(std::lround(position / unit)), 10.0, 1.0, 0, 0));
        for (int ms = 0; ms < 600000 && Sim().IsMoving(axis); ms += 5)
            Sim().AdvanceTime(5);
        ASSERT_FALSE(Sim().IsMoving(axis));
    }
    static void MoveAll(double x, double z, double c)
    {
        Move(kX, x, kXUnit);
        Move(kZ, z, kZUnit);
        Move(kC, c, kCUnit);
    }
    static void SetLong(uint8_t axis, const char* name, int32_t value)
    {
        ASSERT_TRUE(TS_SelectAxis(axis));
        ASSERT_TRUE(TS_SetLongVariable(name, value));
    }
    static void SetInt(uint8_t axis, const char* name, int16_t value)
    {
        ASSERT_TRUE(TS_SelectAxis(axis));
        ASSERT_TRUE(TS_SetIntVariable(name, value));
    }
    static void Call(uint8_t axis, const char* label)
    {
        ASSERT_TRUE(TS_SelectAxis(axis));
        ASSERT_TRUE(TS_CALL_Label(label));
    }
    static int32_t Long(uint8_t axis, const char* name)
    {
        int32_t value = 0;
        EXPECT_TRUE(TS_SelectAxis(axis));
        EXPECT_TRUE(TS_GetLongVariable(name, value));
        return value;
    }
    static int16_t Int(uint8_t axis, const char* name)
    {
        int16_t value = 0;
        EXPECT_TRUE(TS_SelectAxis(axis));
        EXPECT_TRUE(TS_GetIntVariable(name, value));
        return value;
    }
    static std::vector<int32_t> Longs(uint8_t axis, uint16_t address, size_t count)
    {
        std::vector<uint16_t> words(2 * count);
        EXPECT_TRUE(TS_SelectAxis(axis));
        EXPECT_TRUE(TS_GetBuffer(address, words.data(), static_cast<uint16_t>(words.size())));
        std::vector<int32_t> values;
        for (size_t k = 0; k < count; ++k)
            values.push_back(static_cast<int32_t>(words[2 * k] | (static_cast<uint32_t>(words[2 * k + 1]) << 16)));
        return values;
    }
    static void WriteLongs(uint8_t axis, uint16_t address, const std::vector<int32_t>& values)
    {
        std::vector<uint16_t> words;
        for (int32_t v : values) {
            words.push_back(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFF));
            words.push_back(static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16));
        }
        ASSERT_TRUE(TS_SelectAxis(axis));
        ASSERT_TRUE(TS_SetBuffer(address, words.data(), static_cast<uint16_t>(words.size())));
    }
    // The face a probe value stands for: the reading follows Z + face - contact height.
    static double Face(const NSimProbeHead::Tip& tip, double p, double z) { return p - z + tip.mContactHeight; }

    TempFolder mFolder;
    const NSimProbeHead mHead;
};

TEST_F(SimulatedProbeDrives, TheZDriveReportsTheReadingOverWhatIsInTheChuck)
{
    MoveAll(31.0, -24.0, 0.0);
    EXPECT_EQ(Long(kZ, "APOS2"), 0) << "nothing in the chuck";
    Sim().SetWorkpiece(std::make_shared<NSimCalibrationDisk>());
    EXPECT_EQ(Long(kZ, "APOS2"), std::lround(-4.0 / kProbeUnit));
    Move(kZ, -22.5, kZUnit);
    EXPECT_EQ(Long(kZ, "APOS2"), std::lround(-2.5 / kProbeUnit)) << "the reading follows the lens up";
    Sim().SetWorkpiece(nullptr);
    EXPECT_EQ(Long(kZ, "APOS2"), 0) << "the disk taken out";
}

TEST_F(SimulatedProbeDrives, WithoutTheDriveProgramOrTheProbeAxesNothingIsProbed)
{
    Sim().SetWorkpiece(std::make_shared<NSimCalibrationDisk>());
    Sim().RunDriveProgram(false);
    MoveAll(31.0, -24.0, 0.0);
    SetLong(kZ, "vEdgeRange", 5);
    Call(kZ, "fctFindEdge");
    Move(kX, 16.0, kXUnit);
    EXPECT_EQ(Long(kZ, "vEdgeRange"), 5) << "the drive program is off: the function does nothing";

    Sim().RunDriveProgram(true);
    NSimProbeAxes none;
    Sim().SetProbeAxes(none);
    Move(kX, 31.0, kXUnit);
    Call(kZ, "fctFindEdge");
    Move(kX, 16.0, kXUnit);
    EXPECT_EQ(Long(kZ, "vEdgeRange"), 5) << "no probe axes: no probe";
}

TEST_F(SimulatedProbeDrives, AnEdgeSearchFindsTheDiskEdgesWhereTheyLie)
{
    Sim().SetWorkpiece(std::make_shared<NSimCalibrationDisk>());
    const NSimProbeHead::Tip& tip = mHead.mLower;
    // The tip is 29 mm (the outer edge) and 19 mm (the hub) from the C axis at these X.
    const double outer = tip.mXOffset - std::sqrt(29.0 * 29.0 - tip.mYOffset * tip.mYOffset);
    const double hub = tip.mXOffset - std::sqrt(19.0 * 19.0 - tip.mYOffset * tip.mYOffset);
    const double threshold = 0.0635;

    // In one step or in many, the edge is where the tip leaves the disk.
    for (int steps : {1, 7}) {
        MoveAll(31.0, -24.0, 0.0);
        SetLong(kZ, "vEdgeRange", 5);
        Call(kZ, "fctFindEdge");
        EXPECT_EQ(Long(kZ, "vEdgeRange"), 5) << "no edge yet";
        for (int k = 1; k <= steps; ++k)
            Move(kX, 31.0 - 15.0 * k / steps, kXUnit);
        EXPECT_EQ(Long(kZ, "vEdgeRange"), 0) << steps;
        EXPECT_NEAR(Long(kZ, "vEdgeX") * kXUnit, outer, 0.01) << steps;
        EXPECT_EQ(Long(kZ, "vEdgeP"), 0) << "the tip is free past the edge";
    }

    // Moving out from the hub, the step down onto the ring.
    MoveAll(hub + 4.0, -24.0, 0.0);
    SetLong(kZ, "vEdgeRange", std::lround(threshold / kProbeUnit));
    Call(kZ, "fctFindEdge");
    Move(kX, hub - 6.0, kXUnit);
    EXPECT_EQ(Long(kZ, "vEdgeRange"), 0);
    EXPECT_NEAR(Long(kZ, "vEdgeX") * kXUnit, hub, 0.01);
    EXPECT_NEAR(Long(kZ, "vEdgeP") * kProbeUnit, -4.0, kProbeUnit);

    // A search that meets nothing keeps waiting.
    MoveAll(31.0, -24.0, 0.0);
    SetLong(kZ, "vEdgeRange", 5);
    Call(kZ, "fctFindEdge");
    Move(kC, 270.0, kCUnit);
    EXPECT_EQ(Long(kZ, "vEdgeRange"), 5) << "turning a ring changes nothing";
}

TEST_F(SimulatedProbeDrives, ARecordingPassMeasuresTheBlankAtTheExpectedPositions)
{
    // A decentred blank: the front face seen by the lower tip changes as C turns.
    const auto blank = NSimBlank::Make(Shape(70, 90, 110, 3.0, 3.0, -2.0));
    ASSERT_TRUE(blank);
    Sim().SetWorkpiece(std::make_shared<NSimBlank>(*blank));
    const double x = 29.0, z = -26.0; // lower tip 26 mm out
    MoveAll(x, z, 0.0);
    ASSERT_LT(Sim().GetProbeReading(), 0.0) << "the lower tip is on the front face";

    std::vector<int32_t> expected;
    for (int k = 0; k < 36; ++k)
        expected.push_back(static_cast<int32_t>(std::lround((5.0 + 10.0 * k) / kCUnit)));
    WriteLongs(kC, NSimProbeDrives::kExpectedAddress, expected);
    SetInt(kC, "vExpectedCount", static_cast<int16_t>(expected.size()));
    SetInt(kX, "vTriggerAxis", 0);
    SetInt(kZ, "vTriggerAxis", 0);
    SetInt(kC, "vTriggerAxis", 1);
    for (uint8_t axis : {kX, kZ, kC})
        Call(axis, "fctStartProbing");
    EXPECT_EQ(Int(kC, "vProbingState"), 2);

    // One turn in uneven steps, as the profile's points drain.
    for (double c = 0.0; c < 360.0;) {
        c = std::min(360.0, c + 3.7);
        Move(kC, c, kCUnit);
    }
    for (uint8_t axis : {kX, kZ, kC})
        Call(axis, "fctStopProbing");
    EXPECT_EQ(Int(kC, "vProbingState"), 0);

    const size_t n = expected.size();
    ASSERT_EQ(Int(kX, "vProbeCounter"), static_cast<int16_t>(n));
    ASSERT_EQ(Int(kZ, "vProbeCounter"), static_cast<int16_t>(n));
    ASSERT_EQ(Int(kC, "vProbeCounter"), static_cast<int16_t>(n));
    const std::vector<int32_t> xs = Longs(kX, NSimProbeDrives::kRecordAddress, n);
    const std::vector<int32_t> zp = Longs(kZ, NSimProbeDrives::kRecordAddress, 2 * n);
    const std::vector<int32_t> cs = Longs(kC, NSimProbeDrives::kRecordAddress, n);
    double lowest = 1e9, highest = -1e9;
    for (size_t k = 0; k < n; ++k) {
        EXPECT_EQ(cs[k], expected[k]) << k;
        EXPECT_NEAR(xs[k] * kXUnit, x, 1e-9);
        EXPECT_NEAR(zp[2 * k] * kZUnit, z, 1e-9);
        // What the drive measured is the front face where the tip was, to the probe's resolution.
        const NSimProbeHead::Place place = NSimProbeHead::TipPlace(mHead.mLower, x, cs[k] * kCUnit);
        const double face = Face(mHead.mLower, zp[2 * k + 1] * kProbeUnit, z);
        EXPECT_NEAR(face, blank->LowerFace(place.mX, place.mY), kProbeUnit / 2 + 1e-9) << k;
        lowest = std::min(lowest, face);
        highest = std::max(highest, face);
    }
    EXPECT_GT(highest - lowest, 0.5) << "the decentration shows in the readings";

    // The counters start again with the next pass.
    for (uint8_t axis : {kX, kZ, kC})
        Call(axis, "fctStartProbing");
    EXPECT_EQ(Int(kZ, "vProbeCounter"), 0);
}

TEST_F(SimulatedProbeDrives, PointsLieOnTheProfileHoweverSeldomTheDrivesAreLookedAt)
{
    // A centred blank whose front rises with the radius: a tip at another
    // radius than the profile's reads another height.
    const auto blank = NSimBlank::Make(Shape(70, 60, 60, 3.0));
    ASSERT_TRUE(blank);
    Sim().SetWorkpiece(std::make_shared<NSimBlank>(*blank));
    const double x0 = 29.0, z = -26.0;
    MoveAll(x0, z, 0.0);

    // A probing profile on X and C: C turns 10 degrees a point while X
    // zigzags by 6 mm, each point 10 ms. The C drive records at each point.
    const int points = 9;
    auto xAt = [&](int k) { return x0 + (k % 2 == 1 ? 6.0 : 0.0); };
    std::vector<int32_t> expected;
    for (int k = 1; k <= points; ++k)
        expected.push_back(static_cast<int32_t>(std::lround(10.0 * k / kCUnit)));
    WriteLongs(kC, NSimProbeDrives::kExpectedAddress, expected);
    SetInt(kC, "vExpectedCount", static_cast<int16_t>(expected.size()));
    SetInt(kX, "vTriggerAxis", 0);
    SetInt(kZ, "vTriggerAxis", 0);
    SetInt(kC, "vTriggerAxis", 1);
    for (uint8_t axis : {kX, kZ, kC})
        Call(axis, "fctStartProbing");
    for (uint8_t axis : {kX, kC}) {
        ASSERT_TRUE(TS_SelectAxis(axis));
        ASSERT_TRUE(TS_PVTSetup(1, 1, 1, 1, 0, 0, 0));
        ASSERT_TRUE(TS_Execute("MODE PVT"));
        for (int k = 1; k <= points; ++k) {
            const double position = axis == kX ? xAt(k) / kXUnit : 10.0 * k / kCUnit;
            const auto iu = static_cast<int32_t>(std::lround(position));
            if (k == 1)
                ASSERT_TRUE(TS_SendPVTFirstPoint(iu, 0.0, 10, 0, 0, 0, -1, 1));
            else
                ASSERT_TRUE(TS_SendPVTPoint(iu, 0.0, 10, static_cast<uint16_t>(k - 1)));
        }
    }
    for (uint8_t axis : {kX, kC}) {
        ASSERT_TRUE(TS_SelectAxis(axis));
        ASSERT_TRUE(TS_Execute("UPD"));
    }
    // The whole profile runs before anybody looks at the drives again.
    Sim().AdvanceTime(1000);
    for (uint8_t axis : {kX, kZ, kC})
        Call(axis, "fctStopProbing");

    const size_t n = expected.size();
    ASSERT_EQ(Int(kC, "vProbeCounter"), static_cast<int16_t>(n));
    const std::vector<int32_t> xs = Longs(kX, NSimProbeDrives::kRecordAddress, n);
    const std::vector<int32_t> zp = Longs(kZ, NSimProbeDrives::kRecordAddress, 2 * n);
    const std::vector<int32_t> cs = Longs(kC, NSimProbeDrives::kRecordAddress, n);
    for (size_t k = 0; k < n; ++k) {
        EXPECT_EQ(cs[k], expected[k]) << k;
        EXPECT_NEAR(xs[k] * kXUnit, xAt(static_cast<int>(k) + 1), kXUnit) << "point " << k << " off the profile";
        const NSimProbeHead::Place place = NSimProbeHead::TipPlace(mHead.mLower, xs[k] * kXUnit, cs[k] * kCUnit);
        EXPECT_NEAR(Face(mHead.mLower, zp[2 * k + 1] * kProbeUnit, z), blank->LowerFace(place.mX, place.mY),
                    kProbeUnit / 2 + 1e-9)
            << k;
    }
}

TEST_F(SimulatedProbeDrives, AnInitialProbeRecordsTheFaceAndStopsAtTheRim)
{
    const auto blank = NSimBlank::Make(Shape(60, 100, 120, 2.5));
    ASSERT_TRUE(blank);
    Sim().SetWorkpiece(std::make_shared<NSimBlank>(*blank));
    const NSimProbeHead::Tip& tip = mHead.mUpper;
    const double z = 28.5;
    MoveAll(tip.mXOffset - 20.0, z, 0.0); // the upper tip 20 mm out on the back face
    const double start = Sim().GetProbeReading();
    ASSERT_GT(start, 1.0);

    SetLong(kZ, "vEdgeRange", std::lround(0.5 / kProbeUnit));
    Call(kZ, "fctInitialProbe");
    Move(kX, tip.mXOffset - 45.0, kXUnit);
    EXPECT_EQ(Long(kZ, "vEdgeRange"), 0);
    const double rim = tip.mXOffset - std::sqrt(30.0 * 30.0 - tip.mYOffset * tip.mYOffset);
    EXPECT_NEAR(Long(kZ, "vEdgeX") * kXUnit, rim, 0.01);

    // Coming from beyond the rim, the search ends where the tip meets the blank.
    Move(kX, tip.mXOffset - 40.0, kXUnit);
    ASSERT_EQ(Sim().GetProbeReading(), NSimProbeHead::kRest);
    SetLong(kZ, "vEdgeRange", std::lround(0.5 / kProbeUnit));
    Call(kZ, "fctInitialProbe");
    Move(kX, tip.mXOffset - 10.0, kXUnit);
    EXPECT_EQ(Long(kZ, "vEdgeRange"), 0);
    EXPECT_NEAR(Long(kZ, "vEdgeX") * kXUnit, rim, 0.01);
    EXPECT_GT(Long(kZ, "vEdgeP") * kProbeUnit, 0.5) << "on the back face";
    MoveAll(tip.mXOffset - 20.0, z, 0.0);
    SetLong(kZ, "vEdgeRange", std::lround(0.5 / kProbeUnit));
    Call(kZ, "fctInitialProbe");
    Move(kX, tip.mXOffset - 45.0, kXUnit);

    const int n = Int(kZ, "vProbeCounter");
    // The start (20 mm out) and every millimetre up to 29 mm: the tip leaves the 30 mm rim before the next.
    EXPECT_EQ(n, 10);
    const std::vector<int32_t> triples = Longs(kZ, NSimProbeDrives::kRecordAddress, 3 * static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double px = triples[3 * k] * kXUnit;
        EXPECT_NEAR(px, tip.mXOffset - 20.0 - k, 1e-9);
        EXPECT_NEAR(triples[3 * k + 1] * kZUnit, z, 1e-9);
        const NSimProbeHead::Place place = NSimProbeHead::TipPlace(tip, px, 0.0);
        EXPECT_NEAR(Face(tip, triples[3 * k + 2] * kProbeUnit, z), blank->UpperFace(place.mX, place.mY),
                    kProbeUnit / 2 + 1e-9)
            << k;
    }
}

} // namespace
