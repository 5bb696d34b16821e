// Fields the tray derives: frame-to-block positions, outline sizes, the
// step-bevel shelf and the Chemistrie clip.

#include "job/outline/NJobTypes.h"
#include "job/tray/NTray.h"
#include "job/tests/JobTestUtil.h"
#include "job/tests/TrayTestUtil.h"

#include <gtest/gtest.h>

using jobtest::KeyOf;
using NJob::NTray;

namespace {
// Both eyes traced as 50 x 36 rectangles, both lens outlines taken from them.
void Trace(NTray& tray)
{
    traytest::MakeRectangle(tray.Frame.RightEye.EdgeTrace, 50.0, 36.0);
    traytest::MakeRectangle(tray.Frame.LeftEye.EdgeTrace, 50.0, 36.0);
    tray.RightLens.EdgeShape.UpdateFromFrame();
    tray.LeftLens.EdgeShape.UpdateFromFrame();
}
} // namespace

TEST(NTrayDerived, FrameToBlockYFromOpticalOrSegmentHeight)
{
    const struct {
        const char* name;
        NJob::NLens NTray::* lens;
        NUtils::NDoubleParam NJob::NLens::* field;
        double value;
        double expected;
    } cases[] = {
        {"right OCHT", &NTray::RightLens, &NJob::NLens::OCHT, 22.0, 4.0},
        {"right SEGHT", &NTray::RightLens, &NJob::NLens::SEGHT, 20.0, 2.0},
        {"left OCHT", &NTray::LeftLens, &NJob::NLens::OCHT, 15.0, -3.0},
        {"OCHT 0 leaves it", &NTray::RightLens, &NJob::NLens::OCHT, 0.0, 7.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NTray tray;
        Trace(tray);
        NJob::NLens& lens = tray.*c.lens;
        lens.SetFrameToBlockY(7.5);
        (lens.*c.field).SetValue(c.value);
        EXPECT_NEAR(lens.GetFrameToBlockY(), c.expected, 1e-9);
    }
}

TEST(NTrayDerived, FrameToBlockXFromBridgeBoxAndPD)
{
    NTray tray;
    Trace(tray);
    tray.RightLens.PD.SetValue(32.0);
    tray.LeftLens.PD.SetValue(30.0);
    EXPECT_DOUBLE_EQ(tray.RightLens.FCOCIN.GetValue(), 0.0); // DBL 0: nothing derived
    tray.Frame.DBL = 18;
    EXPECT_NEAR(tray.RightLens.FCOCIN.GetValue(), 2.0, 1e-9); // 9 + 25 - 32
    EXPECT_NEAR(tray.LeftLens.FCOCIN.GetValue(), 4.0, 1e-9);

    // A lens without PD keeps its value while the other side follows.
    tray.LeftLens.PD.SetValue(0.0);
    tray.RightLens.PD.SetValue(31.0);
    EXPECT_NEAR(tray.RightLens.FCOCIN.GetValue(), 3.0, 1e-9);
    EXPECT_NEAR(tray.LeftLens.FCOCIN.GetValue(), 4.0, 1e-9);
}

TEST(NTrayDerived, JobSizeCorrections)
{
    NTray tray;
    Trace(tray);
    NJob::NLens& lens = tray.RightLens;
    NJob::NShape& edge = lens.EdgeShape;
    const double c0 = edge.GetC();

    lens.BoxSize.SetValue(1.0);
    EXPECT_NEAR(edge.GetA(), 51.0, 1e-6); // the larger box side
    EXPECT_NEAR(lens.CircSize.GetValue(), edge.GetC() - c0, 1e-9);
    EXPECT_GT(lens.CircSize.GetValue(), 2.0);
    EXPECT_NEAR(tray.LeftLens.EdgeShape.GetA(), 50.0, 1e-9); // the other lens stays

    // Both given: the circumference wins and the box shows the equivalent.
    lens.CircSize.SetValue(2.0);
    lens.BoxSize.SetValue(5.0);
    EXPECT_NEAR(edge.GetC() - c0, 2.0, 0.01);
    EXPECT_NEAR(lens.BoxSize.GetValue(), edge.GetA() - 50.0, 1e-9);
    EXPECT_LT(lens.BoxSize.GetValue(), 1.0);

    // Both cleared (the box quietly, as a download does): the traced outline again.
    lens.BoxSize.SetValue(0.0, false, nullptr, false, false);
    lens.CircSize.SetValue(0.0);
    EXPECT_NEAR(edge.GetA(), 50.0, 1e-9);
    EXPECT_NEAR(edge.GetC(), c0, 1e-9);
    EXPECT_TRUE(edge.IsIdenticalShape(tray.Frame.RightEye.EdgeTrace));
    EXPECT_DOUBLE_EQ(lens.CircSize.GetValue(), 0.0);

    // While either lens is filled from a job nothing is resized.
    tray.LeftLens.DownloadingFromJob.SetValue(true);
    lens.BoxSize.SetValue(1.0);
    EXPECT_NEAR(edge.GetA(), 50.0, 1e-9);
    tray.LeftLens.DownloadingFromJob.SetValue(false);

    // A bad outline refuses the correction and stays as it was.
    edge[3].R.SetValid(false);
    EXPECT_EQ(KeyOf([&] { lens.BoxSize.SetValue(2.0); }), "ERR_R_INVALID");
    EXPECT_NEAR(edge.GetA(), 50.0, 1e-9);
    EXPECT_DOUBLE_EQ(lens.CircSize.GetValue(), 0.0);
}

TEST(NTrayDerived, OperatorSizeCorrectionsOnTopOfTheJob)
{
    NTray tray;
    Trace(tray);
    NJob::NLens& lens = tray.RightLens;
    NJob::NShape& edge = lens.EdgeShape;
    lens.BoxSize.SetValue(1.0);
    const double c1 = edge.GetC();
    lens.UserCircSize.SetValue(9.0); // overwritten by the box method's equivalent
    lens.UserBoxSize.SetValue(0.5);
    EXPECT_NEAR(edge.GetA(), 51.5, 1e-6);
    EXPECT_NEAR(lens.UserCircSize.GetValue(), edge.GetC() - c1, 1e-9);
    EXPECT_LT(lens.UserCircSize.GetValue(), 9.0);

    tray.SizingMethod.GoToID(NJob::SIZING_CIRCUMFERENCE);
    lens.CircSize.SetValue(2.0);
    const double a2 = edge.GetA();
    const double c2 = edge.GetC();
    lens.UserCircSize.SetValue(3.0);
    EXPECT_NEAR(edge.GetC() - c2, 3.0, 0.01);
    EXPECT_NEAR(lens.UserBoxSize.GetValue(), edge.GetA() - a2, 1e-9);

    // The shelf size moves only the shelf outline.
    traytest::MakeRectangle(tray.Frame.RightEye.ShelfTrace, 46.0, 32.0);
    lens.ShelfShape.UpdateFromFrame();
    const double edgeA = edge.GetA();
    lens.UserShelfBoxSize.SetValue(0.5);
    EXPECT_NEAR(lens.ShelfShape.GetA(), 46.5, 1e-6);
    EXPECT_DOUBLE_EQ(edge.GetA(), edgeA);
}

TEST(NTrayDerived, StepBevelShelfFollowsItsSwitchAndHeights)
{
    NTray tray;
    tray.ClearData(true); // a job starts cleared: no shelf heights
    Trace(tray);
    NJob::NLens& lens = tray.RightLens;
    lens.StepBevel.SetValue(true); // no complete job yet: nothing happens
    EXPECT_EQ(lens.ShelfShape.GetNumPoints(), 0);
    lens.StepBevel.SetValue(false);

    tray.JobDataReady.SetValue(true);
    lens.StepBevel.SetValue(true);
    EXPECT_EQ(lens.ShelfPosition.Type.GetId(), 0);
    EXPECT_TRUE(lens.ShelfPosition.Modifier.IsValueRequired());
    EXPECT_FALSE(lens.ShelfPosition.Modifier.IsValid());

    lens.ShelfPosition.HeightAll.SetValue(1.0); // the step bevel tells the tray: shelf rebuilt
    ASSERT_GT(lens.ShelfShape.GetNumPoints(), 0);
    EXPECT_NEAR(lens.ShelfShape.GetA(), 48.0, 0.2);
    EXPECT_EQ(tray.Frame.RightEye.ShelfTrace.GetNumPoints(), lens.ShelfShape.GetNumPoints());
    EXPECT_EQ(tray.LeftLens.ShelfShape.GetNumPoints(), 0);

    lens.StepBevel.SetValue(false);
    EXPECT_EQ(lens.ShelfShape.GetNumPoints(), 0);
    EXPECT_EQ(tray.Frame.RightEye.ShelfTrace.GetNumPoints(), 0);
    EXPECT_TRUE(lens.ShelfPosition.Modifier.IsValid());

    // Switched on again with heights kept: the shelf is rebuilt at once.
    lens.ShelfPosition.HeightAll.SetValue(1.0);
    lens.StepBevel.SetValue(true);
    EXPECT_GT(lens.ShelfShape.GetNumPoints(), 0);
}

TEST(NTrayDerived, ChemistrieClipSizing)
{
    for (const bool merged : {false, true}) {
        SCOPED_TRACE(merged);
        NTray tray;
        Trace(tray);
        tray.MergedWithFrameFile.SetValue(merged);
        tray.Frame.Model = "Sun";
        tray.Frame.DBL = 18;
        tray.Frame.AttempToLoadChem.SetValue(true);
        for (NJob::NLens* lens : {&tray.RightLens, &tray.LeftLens}) {
            EXPECT_NEAR(lens->UserBoxSize.GetValue(), 1.6, 1e-9);
            EXPECT_NEAR(lens->ChemistrieClipBoxAdj.GetValue(), 1.6, 1e-9);
            EXPECT_NEAR(lens->EdgeShape.GetA(), 51.6, 1e-6); // the clip outline is larger
        }
        EXPECT_FALSE(tray.Frame.AttempToLoadChem.GetValue());
        // Clip holes are added unless a lens-database record gave the drills.
        EXPECT_EQ(tray.Frame.RightEye.Drill.GetNumFeatures() > 0, !merged);
    }
}

TEST(NTrayDerived, EdgeChemClipSwitchesStyleAndSize)
{
    const struct {
        int style;
        int styleWithClip;
        int styleAfter;
    } cases[] = {
        {NJob::FRAME_METAL, NJob::FRAME_RIMLESS, NJob::FRAME_METAL},
        {NJob::FRAME_RIMLESS, NJob::FRAME_RIMLESS, NJob::FRAME_RIMLESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        NTray tray;
        Trace(tray);
        NJob::NEye& eye = tray.Frame.RightEye;
        eye.EdgeStyle.Type.GoToID(c.style);
        tray.RightLens.ChemistrieClipBoxAdj.SetValue(1.6);

        eye.Drill.EdgeChemClip.SetValue(true); // no complete job: nothing happens
        EXPECT_EQ(eye.EdgeStyle.Type.GetId(), c.style);
        EXPECT_FALSE(tray.RightLens.IsInClipMode());
        eye.Drill.EdgeChemClip.SetValue(false);

        tray.JobDataReady.SetValue(true);
        eye.Drill.EdgeChemClip.SetValue(true);
        EXPECT_EQ(eye.EdgeStyle.Type.GetId(), c.styleWithClip);
        EXPECT_TRUE(tray.RightLens.IsInClipMode());
        EXPECT_NEAR(tray.RightLens.UserBoxSize.GetValue(), 1.6, 1e-9);
        EXPECT_NEAR(tray.RightLens.EdgeShape.GetA(), 51.6, 1e-6);
        EXPECT_DOUBLE_EQ(tray.LeftLens.UserBoxSize.GetValue(), 0.0);

        eye.Drill.EdgeChemClip.SetValue(false);
        EXPECT_EQ(eye.EdgeStyle.Type.GetId(), c.styleAfter);
        EXPECT_FALSE(tray.RightLens.IsInClipMode());
        EXPECT_NEAR(tray.RightLens.UserBoxSize.GetValue(), 0.0, 1e-9);
        EXPECT_NEAR(tray.RightLens.EdgeShape.GetA(), 50.0, 1e-6);
    }
}

TEST(NTrayDerived, DecentrationAfterADownload)
{
    NTray tray;
    Trace(tray);
    EXPECT_FALSE(tray.RightLens.GetDecentration().IsXInitialized());
    tray.UpdateDxDy();
    for (NJob::NLens* lens : {&tray.RightLens, &tray.LeftLens}) {
        EXPECT_TRUE(lens->GetDecentration().IsXInitialized());
        EXPECT_TRUE(lens->GetDecentration().IsYInitialized());
    }
}
