/*
 * Checks where the groove, rimless and shelf profiles place their reference points on a lens, and
 * the cross-sections they give. Each test sets a bevel or shelf rule and edge angles on a fixture
 * lens, then looks at radius, Z or tilt. The profiles point at the lens and follow later changes
 * to its rules and angles, but the groove's inset outline is built on first use and kept, so its
 * tool must be set before the first look-up. The last test has several threads make that first
 * look-up together.
 */
#include "edgeprofile/NLensProfileKinds.h"

#include "job/tray/NEye.h"
#include "nutils/text/NWException.h"

#include "AngleSupport.h"
#include "LensFixture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace NEdgeProfile;
using lensfixture::Back;
using lensfixture::Front;

namespace {
using EdgeProfileTest::Deg;

// Gives the key of the NWException the call throws, or an empty string when it returns normally.
// Other exception types pass through and fail the test.
std::string KeyOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const NUtils::NWException& e) {
        const NUtils::NWStringIdVar idVar = e.GetErrorID();
        return idVar.GetID().GetKey();
    }
    return "";
}

// The fixed type makes the rule take the modifier as the tilt itself, so tests can state the
// expected angle directly.
void SetFixed(NJob::NEdgeAngle& angle, double degrees)
{
    angle.Type.GoToID(NJob::EDGE_ANGLE_FIXED);
    angle.Modifier.SetDegrees(degrees);
}
} // namespace

TEST(NLensProfileGroove, GrooveOutlineInsetAndTilt)
{
    lensfixture::Lens f(25.0, 25.0); // a round lens of radius 25
    NJob::NEye eye("RightEye", nullptr);
    eye.Groove.Depth.SetValue(0.5);
    f.SetBevel(NJob::BEVEL_FIXED, 1.0);
    SetFixed(f.lens.BevelPosition.EdgeAngle, 0.0);
    SetFixed(f.lens.GrooveAngle, 5.0);

    NLensProfileGroove groove(&eye, &f.lens);
    NCylinderTool cutter("Groove");
    cutter.SetRadius(10);
    cutter.SetLength(20);
    groove.SetTool(&cutter);
    NLensProfileReference ref = groove.GetRefPoint(0.0);
    EXPECT_NEAR(ref.R.GetValue(), 24.5, 1e-6);
    // The bevel rule runs at the edge point, without the front-shelf limit.
    EXPECT_NEAR(ref.Z.GetValue(), Front(25.0) + 1.0, 1e-9);
    EXPECT_NEAR(ref.Tilt.GetDegrees(), 5.0, 1e-9);

    // A positive bevel edge angle pulls the groove in by sin(tilt) x (Z - front).
    SetFixed(f.lens.BevelPosition.EdgeAngle, 10.0);
    ref = groove.GetRefPoint(0.0);
    // The pull is sin(10 degrees) x 1 = 0.174, so R drops from 24.5 to about 24.326. The new angle
    // takes effect although the inset outline already exists.
    EXPECT_NEAR(ref.R.GetValue(), 24.5 - std::sin(10.0 * M_PI / 180.0) * 1.0, 1e-6);

    // Without a tool the outline is the edge outline, and stays so.
    NLensProfileGroove plain(&eye, &f.lens);
    EXPECT_NEAR(plain.GetRefPoint(0.0).R.GetValue(), 25.0 - std::sin(10.0 * M_PI / 180.0), 1e-6);
    // The look-up above has already settled this object's outline, so a tool set now adds no
    // inset: R stays 25.0 instead of becoming 24.5.
    plain.SetTool(&cutter);
    EXPECT_NEAR(plain.GetGrooveShape().GetPoint(0.0, false).R.GetValue(), 25.0, 1e-9);

    // The cross-section is turned by the groove tilt about the edge radius at the groove's Z.
    NLensProfileSegment s;
    NLensProfilePoint p;
    p.R.SetValue(26.0);
    p.Z.SetValue(ref.Z.GetValue());
    s.AddPoint(p);
    groove.TiltProfile(&s, 0.0);
    // The point starts 1 mm outside the pivot, so the 5 degree turn takes the offset (1, 0) to
    // about (0.996, 0.087). The pivot is the edge radius 25, not the smaller groove radius.
    EXPECT_NEAR(s[0].R.GetValue(), 25.0 + std::cos(5.0 * M_PI / 180.0), 1e-9);
    EXPECT_NEAR(s[0].Z.GetValue(), ref.Z.GetValue() + std::sin(5.0 * M_PI / 180.0), 1e-9);
    EXPECT_GT(groove.GetEdgeProfile(0.0).GetSize(), 0u);
}

TEST(NLensProfileRimless, ReferencedToTheFrontSurface)
{
    lensfixture::Lens f;
    NLensProfileRimless none(nullptr, nullptr);
    // A profile without a lens answers with a default point and does not throw.
    EXPECT_EQ(none.GetRefPoint(0.0).R.GetValue(), 0.0);
    NLensProfileRimless rimless(nullptr, &f.lens);
    SetFixed(f.lens.BevelPosition.EdgeAngle, 7.0);
    // Index 9 of 36 is a quarter turn, where the 30 by 20 ellipse has R 20.
    const NLensProfileReference ref = rimless.GetRefPoint(9.0); // (0, 20)
    EXPECT_NEAR(ref.R.GetValue(), 20.0, 1e-9);
    EXPECT_NEAR(ref.Z.GetValue(), Front(20.0), 1e-9);
    EXPECT_NEAR(ref.Tilt.GetDegrees(), 7.0, 1e-9);
    const NLensProfileReference at = rimless.GetRefPoint(22.0, Deg(40));
    EXPECT_NEAR(at.Z.GetValue(), Front(22.0), 1e-9);
    // A bevel wheel has no rimless segment.
    rimless.SetTool(&f.tool);
    EXPECT_EQ(KeyOf([&] { rimless.GetEdgeProfile(0.0); }), "ERR_TOOL_PROFILE_TYPE_NOT_FOUND");
}

TEST(NLensProfileShelf, PlacementAndSteps)
{
    lensfixture::Lens f(25.0, 25.0);
    NLensProfileShelf shelf(nullptr, &f.lens);
    EXPECT_EQ(shelf.GetEdgeProfile(0.0).GetSize(), 0u); // no shelf outline

    // The outline is filled in after the shelf profile has given an empty answer; the same object
    // must pick it up.
    for (int i = 0; i < 36; ++i)
        f.lens.ShelfShape.AddPoint(NAngle(i * 10.0, NAngle::DEGREES).Cos() * 22.0,
                                   NAngle(i * 10.0, NAngle::DEGREES).Sin() * 22.0, 0.0);
    ASSERT_EQ(f.lens.ShelfShape.GetNumPoints(), 36);
    f.lens.ShelfPosition.Type.GoToID(NJob::BEVEL_FIXED);
    f.lens.ShelfPosition.Modifier.SetValue(1.0);
    SetFixed(f.lens.ShelfPosition.EdgeAngle, 0.0);
    NLensProfileReference ref = shelf.GetRefPoint(0.0);
    EXPECT_NEAR(ref.R.GetValue(), 22.0, 1e-9);
    EXPECT_NEAR(ref.Z.GetValue(), Front(22.0) + 1.0, 1e-9);

    // A 6 mm ledge outward and a 30 mm wall backward, turned with the front surface.
    const NLensProfileSegment step = shelf.GetEdgeProfile(0.0);
    ASSERT_EQ(step.GetSize(), 3u);
    // The front surface slopes by about 12.7 degrees at R 22. The ledge therefore ends 5.85
    // further out and 1.32 further back, the wall ends 6.6 further in and 29.3 further back, and
    // step[1] is the corner they share.
    const double t = std::asin(22.0 / 100.0), zs = ref.Z.GetValue();
    EXPECT_NEAR(step[0].R.GetValue(), 22.0 + 6.0 * std::cos(t), 1e-9);
    EXPECT_NEAR(step[0].Z.GetValue(), zs + 6.0 * std::sin(t), 1e-9);
    EXPECT_NEAR(step[1].R.GetValue(), 22.0, 1e-9);
    EXPECT_NEAR(step[2].R.GetValue(), 22.0 - 30.0 * std::sin(t), 1e-9);
    EXPECT_NEAR(step[2].Z.GetValue(), zs + 30.0 * std::cos(t), 1e-9);
    for (const auto& p : step.GetPoints())
        EXPECT_EQ(p.Type.GetValue(), 8);

    // Stepped back from the frame bevel: needs the frame bevel's tool.
    f.lens.ShelfPosition.Type.GoToID(NJob::BEVEL_BEVEL);
    ASSERT_EQ(f.lens.ShelfPosition.Type.GetId(), NJob::BEVEL_BEVEL);
    f.SetBevel(NJob::BEVEL_FIXED, 1.0);
    // The frame bevel is evaluated the bevel height inside the outline, and that height comes from
    // the tool, so the look-up throws until SetBevelTool is called. The same object answers
    // normally afterwards.
    EXPECT_EQ(KeyOf([&] { shelf.GetRefPoint(0.0); }), "ERR_INVALID_TOOL");
    shelf.SetBevelTool(&f.tool);
    ref = shelf.GetRefPoint(0.0);
    // Frame bevel at index 0: 1 mm behind the front, 2 mm (bevel height) inside.
    EXPECT_NEAR(ref.Z.GetValue(), Front(23.0) + 1.0 + 2.0 + 1.0, 1e-9);
}

TEST(NLensProfileGroove, ThreadsAskingFirstReadTheOneInsetOutline)
{
    // On an ellipse the radius changes along the outline, so a value read at the wrong index shows
    // up; a round lens would hide it.
    lensfixture::Lens f(30.0, 20.0);
    NJob::NEye eye("RightEye", nullptr);
    eye.Groove.Depth.SetValue(0.5);
    f.SetBevel(NJob::BEVEL_FIXED, 1.0);
    SetFixed(f.lens.GrooveAngle, 5.0);
    NCylinderTool cutter("Groove");
    cutter.SetRadius(10);
    cutter.SetLength(20);

    NLensProfileGroove alone(&eye, &f.lens);
    alone.SetTool(&cutter);
    std::vector<double> expected;
    for (int i = 0; i < 36; ++i)
        expected.push_back(alone.GetRefPoint(i).R.GetValue());

    for (int round = 0; round < 5; ++round) {
        // A new profile each round, because only the first look-up builds the outline. The tool is
        // set before the threads start, since it decides the inset.
        NLensProfileGroove shared(&eye, &f.lens);
        shared.SetTool(&cutter);
        // The four vectors exist before the threads start and each thread appends only to its own,
        // so no lock is needed.
        std::vector<std::vector<double>> seen(4);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < seen.size(); ++t) {
            threads.emplace_back([&, t] {
                // The threads start at indices 0, 9, 18 and 27, so their first requests differ.
                for (int i = 0; i < 36; ++i)
                    seen[t].push_back(shared.GetRefPoint((i + 9 * static_cast<int>(t)) % 36).R.GetValue());
            });
        }
        for (auto& thread : threads)
            thread.join();
        for (size_t t = 0; t < seen.size(); ++t) {
            // Undoes the starting offset: entry 20 of thread 2 was read at index (20 + 18) % 36 =
            // 2.
            for (size_t i = 0; i < 36; ++i)
                EXPECT_EQ(seen[t][i], expected[(i + 9 * t) % 36]) << round << " " << t << " " << i;
        }
        // Still 36 points: the outline was filled once, not once per thread.
        EXPECT_EQ(shared.GetGrooveShape().GetNumPoints(), 36);
    }
}
