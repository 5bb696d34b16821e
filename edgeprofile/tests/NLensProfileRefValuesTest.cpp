// The reference point as plain values must read, bit for bit, what the built
// reference point reads, and fail where it fails: every profile kind, view
// and bevel setting, over outline positions that wrap, sit on the ends, lie
// outside the ranges of the point's values or are not numbers.
#include "edgeprofile/NLensProfile.h"

#include "job/tray/NEye.h"
#include "nutils/text/NWException.h"

#include "AngleSupport.h"
#include "LensFixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace NEdgeProfile;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using EdgeProfileTest::Deg;

// The six reads, or the key of the error raised.
struct Outcome {
    std::string error;
    std::vector<double> reads;
};

Outcome Capture(const std::function<std::vector<double>()>& call)
{
    Outcome out;
    try {
        out.reads = call();
    } catch (const NUtils::NWException& e) {
        const NUtils::NWStringIdVar idVar = e.GetErrorID();
        out.error = "NWException:" + idVar.GetID().GetKey();
    } catch (const std::exception& e) {
        out.error = std::string("exception:") + e.what();
    }
    return out;
}

std::vector<double> Reads(const NLensProfileReference& r)
{
    return {r.R.GetValue(), r.A.GetRadians(), r.X.GetValue(), r.Y.GetValue(), r.Z.GetValue(), r.Tilt.GetRadians()};
}

std::vector<double> Reads(const NLensProfileRefValues& v)
{
    return {v.R(), v.A(), v.X(), v.Y(), v.Z(), v.Tilt()};
}

void ExpectSame(const Outcome& built, const Outcome& plain, const std::string& where)
{
    SCOPED_TRACE(where);
    ASSERT_EQ(built.error, plain.error);
    ASSERT_EQ(built.reads.size(), plain.reads.size());
    static const char* names[] = {"R", "A", "X", "Y", "Z", "Tilt"};
    for (size_t i = 0; i < built.reads.size(); ++i)
        EXPECT_EQ(std::bit_cast<uint64_t>(built.reads[i]), std::bit_cast<uint64_t>(plain.reads[i]))
            << names[i] << ": built " << built.reads[i] << ", plain " << plain.reads[i];
}

const int kTypes[] = {PROFILE_BEVEL,    PROFILE_GROOVE,  PROFILE_RIMLESS, PROFILE_SHELF,
                      PROFILE_FRONT_SB, PROFILE_BACK_SB, PROFILE_DRILL,   3};

// Outline positions: inside, between points, the ends, wrapped both ways,
// far out and not a number.
const double kIndices[] = {0.0, 0.25, 1.0, 8.5, 17.5, 26.0, 35.0, 35.75, 36.0, 36.5, 71.9, -0.5, -1.0, -37.2, 1000.3,
                           kNaN};

struct Polar {
    double radius;
    double degrees;
};
// Radius and angle: ordinary, on the centre, a radius too small to move X
// and Y, radii and angles outside the point's ranges, not a number.
const Polar kPolar[] = {{25.0, 10.0},  {0.0, 0.0},     {5e-7, 30.0},  {2e-6, 30.0},   {99.9, 45.0},
                        {100.5, 45.0}, {-3.0, 10.0},   {kNaN, 10.0},  {25.0, 800.0},  {25.0, -720.0},
                        {25.0, kNaN},  {30.0, 180.0},  {20.0, -90.0}, {25.0, 359.99}, {1e-7, 0.0}};

struct Setting {
    int view;
    int base;
    int bevelType;
    std::optional<double> edgeAngle;   // fixed degrees, else following the front
    std::optional<double> grooveAngle; // fixed degrees, else following the front
    bool bevelTool;
};

class RefValuesTest : public testing::Test {
protected:
    void Check(const Setting& s)
    {
        lensfixture::Lens f;
        f.SetBevel(s.bevelType, s.bevelType == NJob::BEVEL_PERCENT ? 40.0 : 1.0, 6.0);
        SetAngle(f.lens.BevelPosition.EdgeAngle, s.edgeAngle);
        SetAngle(f.lens.GrooveAngle, s.grooveAngle);
        f.lens.ShelfPosition.Type.GoToID(NJob::BEVEL_FIXED);
        f.lens.ShelfPosition.Modifier.SetValue(0.5);
        for (int i = 0; i < 36; ++i) {
            const double t = 2.0 * M_PI * (i + 4) / 36;
            f.lens.ShelfShape.AddPoint(28.0 * std::cos(t), 18.0 * std::sin(t), 0.0);
        }
        NJob::NEye eye("RightEye", nullptr);
        eye.Groove.Depth.SetValue(0.5);
        NCylinderTool cutter("Groove");
        cutter.SetRadius(10);
        cutter.SetLength(20);

        NLensProfile profile(s.view, s.base, &eye, &f.lens);
        profile.SetOptions(&options);
        if (s.bevelTool) {
            profile.mBevel.SetTool(&f.tool);
            profile.mShelf.SetTool(&f.tool);
            profile.mFrontSB.SetTool(&f.tool);
            profile.mBackSB.SetTool(&f.tool);
        }
        profile.mGroove.SetTool(&cutter);
        profile.mRimless.SetTool(&f.tool);

        const std::string setting = "view " + std::to_string(s.view) + " base " + std::to_string(s.base) +
                                    " bevel " + std::to_string(s.bevelType) + " edge angle " +
                                    (s.edgeAngle ? std::to_string(*s.edgeAngle) : "front") + " groove angle " +
                                    (s.grooveAngle ? std::to_string(*s.grooveAngle) : "front") +
                                    (s.bevelTool ? "" : " no tool");
        for (const int type : kTypes) {
            for (const double index : kIndices) {
                const Outcome built = Capture([&] { return Reads(profile.GetRefPoint(type, index)); });
                const Outcome plain = Capture([&] { return Reads(profile.GetRefValues(type, index)); });
                ExpectSame(built, plain,
                           setting + " type " + std::to_string(type) + " index " + std::to_string(index));
            }
            for (const Polar& p : kPolar) {
                const NAngle angle = Deg(p.degrees);
                const Outcome built = Capture([&] { return Reads(profile.GetRefPoint(type, p.radius, angle)); });
                const Outcome plain = Capture([&] { return Reads(profile.GetRefValues(type, p.radius, angle)); });
                ExpectSame(built, plain,
                           setting + " type " + std::to_string(type) + " at " + std::to_string(p.radius) + ", " +
                               std::to_string(p.degrees));
            }
        }
    }

    static void SetAngle(NJob::NEdgeAngle& angle, const std::optional<double>& degrees)
    {
        if (degrees) {
            angle.Type.GoToID(NJob::EDGE_ANGLE_FIXED);
            angle.Modifier.SetDegrees(*degrees);
        } else {
            angle.Type.GoToID(NJob::EDGE_ANGLE_DYNAMIC);
        }
    }

    NLensProfileOptions options;
};

TEST_F(RefValuesTest, EveryBevelRuleInEveryView)
{
    const int bevelTypes[] = {NJob::BEVEL_AUTOMATIC, NJob::BEVEL_BACK,  NJob::BEVEL_CENTER,  NJob::BEVEL_BASE,
                              NJob::BEVEL_BASE_PERCENT, NJob::BEVEL_FIXED, NJob::BEVEL_PERCENT, NJob::BEVEL_FRONT};
    for (const int view : {VIEW_NEGATED_Z, VIEW_MIRRORED, VIEW_AS_IS})
        for (const int bevelType : bevelTypes)
            Check({view, BASE_ADD_THICKNESS, bevelType, 0.0, 5.0, true});
}

TEST_F(RefValuesTest, TiltedAndFollowingEdgeAngles)
{
    const std::optional<double> angles[] = {std::nullopt, 0.0, 10.0, -7.5};
    for (const int view : {VIEW_NEGATED_Z, VIEW_MIRRORED})
        for (const auto& edge : angles)
            for (const auto& groove : angles)
                Check({view, BASE_NONE, NJob::BEVEL_AUTOMATIC, edge, groove, true});
}

TEST_F(RefValuesTest, WithoutABevelToolTheSameErrors)
{
    for (const int view : {VIEW_NEGATED_Z, VIEW_MIRRORED, VIEW_AS_IS})
        Check({view, BASE_ADD_THICKNESS, NJob::BEVEL_FIXED, 10.0, std::nullopt, false});
}

// The write rules alone, against an observed point given the same writes.
TEST(NLensProfileRefValues, WritesMoveTheOtherFormAsTheObservedPointDoes)
{
    struct Step {
        char what; // r, a (radians through NAngle), x, z, t (tilt)
        double value;
    };
    const std::vector<std::vector<Step>> scripts = {
        {{'r', 25.0}, {'a', 1.0}},
        {{'r', 5e-7}, {'a', 0.3}},               // too small a move of R to tell X and Y
        {{'a', 0.5}, {'r', 1e-6}, {'r', 2.1e-6}}, // small steps, then one over the limit
        {{'r', 25.0}, {'a', 0.2}, {'x', -3.0}},   // X moved: R and A follow
        {{'r', 25.0}, {'a', 2.0}, {'x', 2e-7}},
        {{'r', 150.0}, {'a', 0.7}},                // R out of range: X and Y from the stored R
        {{'r', 25.0}, {'a', 13.0}},                // A out of range reads 0
        {{'r', kNaN}, {'a', 0.4}},
        {{'r', 25.0}, {'a', kNaN}},
        {{'r', 25.0}, {'a', 0.4}, {'x', kNaN}},
        {{'z', 60.0}, {'t', 4.0}},                 // out of range: read 0
        {{'z', -12.5}, {'t', -0.7}},
        {{'r', 0.0}, {'x', -0.0}},
    };
    for (size_t k = 0; k < scripts.size(); ++k) {
        NLensProfileReference ref;
        NLensProfileRefValues values;
        for (const Step& s : scripts[k]) {
            switch (s.what) {
            case 'r': ref.R.SetValue(s.value); values.SetR(s.value); break;
            case 'a': ref.A.SetRadians(s.value); values.SetARadians(s.value); break;
            case 'x': ref.X.SetValue(s.value); values.SetX(s.value); break;
            case 'z': ref.Z.SetValue(s.value); values.SetZ(s.value); break;
            case 't': ref.Tilt.SetRadians(s.value); values.SetTiltRadians(s.value); break;
            }
        }
        ExpectSame(Outcome{"", Reads(ref)}, Outcome{"", Reads(values)}, "script " + std::to_string(k));
        NLensProfileReference copy;
        copy = ref;
        ExpectSame(Outcome{"", Reads(copy)}, Outcome{"", Reads(values.Copied())}, "copy of " + std::to_string(k));
        ExpectSame(Outcome{"", Reads(ref)}, Outcome{"", Reads(NLensProfileRefValues::Of(ref))},
                   "taken from " + std::to_string(k));
        ExpectSame(Outcome{"", Reads(ref)}, Outcome{"", Reads(values.Reference())}, "built from " + std::to_string(k));
    }
}

} // namespace
