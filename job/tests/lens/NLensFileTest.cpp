// A lens with a 400-point edge outline written to a version-1 setup file and
// read back into a fresh lens in two passes, as a job file is read.

#include "job/outline/NJobTypes.h"
#include "job/lens/NLens.h"
#include "job/tests/JobTestUtil.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/setup/NSetupFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

using NJob::NLens;

using jobtest::ReadAll;

namespace {

// Gives the lens values away from its defaults in each kind of field (text, type bits, number,
// angle, list choice, outline and segment), so that one lost on the way to the file and back is
// noticed.
void FillLens(NLens& l)
{
    for (int i = 0; i < 400; ++i) {
        const double a = i * NAngle::TWO_PI / 400.0;
        // The radius stays between 20.5 and 27.5, so the outline goes once around the centre
        // without crossing itself. The sine term makes it asymmetric, so mirrored or reordered
        // points would not compare equal.
        const double r = 24.0 + 3.0 * std::cos(2.0 * a) + 0.5 * std::sin(3.0 * a);
        l.EdgeShape.AddPoint(r * std::cos(a), r * std::sin(a), 0.25 * std::sin(a));
    }
    l.Manufacturer = "Maker";
    l.Name = "Lens";
    l.Type = NJob::LENS_PR | NJob::LENS_ATTR_AS;
    l.Thickness = 3.5;
    l.Diameter = 70.0;
    l.FrontCurve.BaseCurve = 4.25;
    l.BackCurve.BaseCurve = 6.0;
    l.BackCurve.CrossCurve = 7.5;
    l.BackCurve.LayoutAxis.SetDegrees(35.0);
    l.BCSGIN = 2.5;
    l.FBSGUP = -1.25;
    l.BevelPosition.Type.GoToID(NJob::BEVEL_FIXED);
    l.BevelPosition.Modifier = 1.5;
    NJob::NEdgeAngleSegment s("Source", nullptr);
    s.Modifier.SetDegrees(12.0);
    // The segment begins at a negative angle and passes through zero, which tests that the sign
    // and the order of the four limits survive the file.
    s.StartAngleMin.SetDegrees(-10);
    s.StartAngleMax.SetDegrees(0);
    s.EndAngleMax.SetDegrees(40);
    s.EndAngleMin.SetDegrees(50);
    l.GrooveAngle.AddSegment(s);
    // The refused segment must not be kept either; the test checks for a count of 1 before saving.
    EXPECT_THROW(l.GrooveAngle.AddSegment(s), NUtils::NWException); // overlaps the first
}
} // namespace

TEST(NLensFile, FourHundredPointLensRoundTrip)
{
    // Commands go to a fake runner for the length of this test, so saving and reading start no
    // real process.
    NUtils::NScopedCommandRunner commands(std::make_shared<NUtils::NFakeCommandRunner>());
    jobtest::TempDir dir;
    NUtils::NIntParam dbl{true};

    NSetupFile root("");
    // Constructing the lens with root as parent attaches its group there, which is why saving root
    // writes the lens.
    NLens lens("RightLens", &root, &dbl);
    FillLens(lens);
    ASSERT_EQ(lens.GrooveAngle.GetNumSegments(), 1);
    const std::string path = dir / "job.xml";
    ASSERT_TRUE(root.Save(path));

    const std::string golden = ARVEX_TEST_DATA "/lens_400_points.xml";
    // With the variable set, the file just written becomes the new reference and the comparison
    // below holds by construction. Look at the changed reference before keeping it, since it
    // records the file format.
    if (std::getenv("ARVEX_UPDATE_GOLDEN"))
        std::filesystem::copy_file(path, golden, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(ReadAll(path), ReadAll(golden));

    NSetupFile again("");
    NLens fresh("RightLens", &again, &dbl);
    // A fresh lens has no points or segments to read into. The first pass brings their counts,
    // AllocateStorage creates the objects and the second pass fills them. Leaving out either step
    // would lose the outline and the groove segment.
    ASSERT_EQ(again.Read(path), NSetupReadResult::READ);
    fresh.EdgeShape.AllocateStorage();
    fresh.GrooveAngle.AllocateStorage();
    ASSERT_EQ(again.Read(path), NSetupReadResult::READ);

    ASSERT_EQ(fresh.EdgeShape.GetNumPoints(), 400);
    EXPECT_TRUE(fresh.EdgeShape == lens.EdgeShape);
    // Single points are compared as well, from the middle and the end of the outline, to pin down
    // the precision of the stored coordinates.
    EXPECT_NEAR(fresh.EdgeShape[123].X.GetValue(), lens.EdgeShape[123].X.GetValue(), 1e-6);
    EXPECT_NEAR(fresh.EdgeShape[399].Z.GetValue(), lens.EdgeShape[399].Z.GetValue(), 1e-6);
    EXPECT_EQ(fresh.Manufacturer.GetValue(), "Maker");
    EXPECT_EQ(fresh.Type.GetValue(), lens.Type.GetValue());
    EXPECT_DOUBLE_EQ(fresh.Thickness.GetValue(), 3.5);
    EXPECT_DOUBLE_EQ(fresh.BackCurve.CrossCurve.GetValue(), 7.5);
    EXPECT_NEAR(fresh.BackCurve.LayoutAxis.GetDegrees(), 35.0, 1e-9);
    EXPECT_DOUBLE_EQ(fresh.BCSGIN.GetValue(), 2.5);
    EXPECT_DOUBLE_EQ(fresh.FBSGUP.GetValue(), -1.25);
    EXPECT_EQ(fresh.BevelPosition.Type.GetId(), NJob::BEVEL_FIXED);
    EXPECT_DOUBLE_EQ(fresh.BevelPosition.Modifier.GetValue(), 1.5);
    ASSERT_EQ(fresh.GrooveAngle.GetNumSegments(), 1);
    EXPECT_NEAR(fresh.GrooveAngle[0].StartAngleMin.GetDegrees(), -10.0, 1e-9);
    EXPECT_NEAR(fresh.GrooveAngle[0].EndAngleMin.GetDegrees(), 50.0, 1e-9);
    EXPECT_NEAR(fresh.GrooveAngle[0].Modifier.GetDegrees(), 12.0, 1e-9);

    // The fresh lens writes the same file.
    const std::string second = dir / "again.xml";
    ASSERT_TRUE(again.Save(second));
    // Comparing whole files also covers the saved fields that are not checked one by one above.
    EXPECT_EQ(ReadAll(second), ReadAll(path));
}
