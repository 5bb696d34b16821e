/*
 * Exercises one eye of a frame as a container of setup groups: how it registers its parts, how the
 * edge style drives the groove's visibility, and how it validates, copies and resets. Most tests
 * pass no parent group, so an eye works alone; the first one attaches it to a parent to check the
 * link. The last test fills one eye and carries it through copy and reset, so its steps depend on
 * the order they run in.
 */
#include "job/tray/NEye.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

using jobtest::KeyOf;
using NJob::NEye;

TEST(NEye, HoldsItsPartsInOrder)
{
    NSetupGroup frame("Frame");
    NEye eye("RightEye", &frame);
    EXPECT_EQ(frame.GetGroup("RightEye"), eye.GetGroup());
    std::vector<std::string> groups;
    for (unsigned i = 0; i < eye.GetGroup()->GetNbrOfGroup(); ++i)
        groups.push_back(eye.GetGroup()->GetGroup(i)->GetName());
    // The exact list pins both the names and their order, so adding or moving a part means
    // updating it.
    EXPECT_EQ(groups, (std::vector<std::string>{"EdgeStyle", "EdgeTrace", "Groove", "ShelfTrace", "Drill", "SideDrill"}));
    ASSERT_EQ(eye.GetGroup()->GetNbrOfParam(), 2u);
    EXPECT_EQ(eye.GetGroup()->GetParam(1u)->GetName(), "Curve");
    EXPECT_EQ(eye.GetEyeSide(), "RightEye");
    EXPECT_FALSE(eye.HasShelfData());
    EXPECT_EQ(eye.Curve.GetUILabel(), "FrameCurve");
}

TEST(NEye, GrooveShownOnlyWhenGrooving)
{
    NEye eye("LeftEye", nullptr);
    EXPECT_FALSE(eye.Groove.Width.IsVisible());
    eye.EdgeStyle.Type.GoToID(NJob::FRAME_GROOVE);
    EXPECT_TRUE(eye.Groove.Width.IsVisible());
    EXPECT_TRUE(eye.Groove.Depth.IsVisible());
    for (int type : {NJob::FRAME_RIMLESS, NJob::FRAME_NONE}) {
        // Going back to the groove style first makes the fields visible again; otherwise the
        // second pass would start hidden and prove nothing.
        eye.EdgeStyle.Type.GoToID(NJob::FRAME_GROOVE);
        eye.EdgeStyle.Type.GoToID(type);
        EXPECT_FALSE(eye.Groove.Width.IsVisible()) << type;
        EXPECT_FALSE(eye.Groove.Depth.IsVisible()) << type;
    }
}

TEST(NEye, ChecksResetCopyAndEquality)
{
    NEye eye("RightEye", nullptr);
    jobtest::MakePolygon(eye.EdgeTrace, 36, 25.0);
    eye.Groove.Width.SetValue(1.3);
    eye.Curve.SetValue(15.0);
    // The same width and curve are refused with 4 and accepted with 16, so the argument decides
    // which limits apply.
    EXPECT_EQ(KeyOf([&] { eye.CheckIsJobValid(4); }), "ERR_WIDTH_INVALID");
    EXPECT_EQ(KeyOf([&] { eye.CheckIsJobValid(16); }), "");

    // Values that differ from the reset state, so that a member left out of the copy or the reset
    // shows up below.
    eye.Curve.SetValue(4.0);
    eye.ReceivedFromHost.SetValue(true);
    eye.Groove.Width.SetValue(0.8);
    eye.EdgeStyle.Type.GoToID(NJob::FRAME_GROOVE);
    jobtest::MakePolygon(eye.ShelfTrace, 12, 20.0);
    NJob::NDrillFeature hole("Hole", nullptr);
    hole.StartX.SetValue(10.0);
    eye.Drill.AddFeature(hole);

    // Copying writes progress lines to standard output, and the test expects two of them word for
    // word.
    testing::internal::CaptureStdout();
    NEye copy(eye);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Copy NEye::mEdgeStyle \n"), std::string::npos);
    EXPECT_NE(out.find("Copy Tool Selection \n"), std::string::npos);
    EXPECT_TRUE(copy == eye);
    // Comparing with a fresh eye shows that equality can also fail.
    EXPECT_FALSE(copy == NEye("LeftEye", nullptr));
    EXPECT_EQ(copy.EdgeStyle.Type.GetId(), NJob::FRAME_GROOVE);
    EXPECT_TRUE(copy.EdgeTrace == eye.EdgeTrace);
    EXPECT_TRUE(copy.HasShelfData());
    EXPECT_EQ(copy.Drill.GetNumFeatures(), 1);
    EXPECT_DOUBLE_EQ(copy.Groove.Width.GetValue(), 0.8);
    EXPECT_DOUBLE_EQ(copy.Curve.GetValue(), 4.0);

    eye.Reset();
    EXPECT_FALSE(eye.ReceivedFromHost.GetValue());
    EXPECT_DOUBLE_EQ(eye.Curve.GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(eye.Groove.Width.GetValue(), 0.0);
    EXPECT_FALSE(eye.Groove.Width.IsVisible());
    EXPECT_EQ(eye.EdgeTrace.GetNumPoints(), 0);
    EXPECT_FALSE(eye.HasShelfData());
    EXPECT_EQ(eye.Drill.GetNumFeatures(), 0);
    // Reset returns to the metal style, which also fits the groove fields being hidden again.
    EXPECT_EQ(eye.EdgeStyle.Type.GetId(), NJob::FRAME_METAL);
}
