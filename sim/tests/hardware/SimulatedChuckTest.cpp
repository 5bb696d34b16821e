// The simulated machine's chuck: what the operator offers is read by the
// drives' probe only while the clamp holds it, and a job's lens becomes the
// blank the probe measures.

#include "sim/drives/NTmlSimulation.h"
#include "job/lens/NLens.h"
#include "sim/hardware/NSimulatedChuck.h"
#include "nutils/param/NUIParam.h"
#include "nutils/param/NStringParam.h"
#include "nutils/setup/NSetupFile.h"
#include "sim/hardware/NSimulatedHardware.h"
#include "sim/hardware/NStandInOperator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class SimulatedChuck : public testing::Test {
protected:
    SimulatedChuck() { NTmlSimulation::Instance().Reset(); }
    ~SimulatedChuck() override { NTmlSimulation::Instance().Reset(); }
    static std::shared_ptr<const NSimWorkpiece> Held() { return NTmlSimulation::Instance().GetWorkpiece(); }
    void Clamp(const char* state) { clamp.SetValue(state); }

    NUtils::NUIStringParam clamp{"OPEN"};
};

TEST_F(SimulatedChuck, AnOfferedPieceIsHeldOnlyWhileTheClampIsClosed)
{
    NSimulatedChuck chuck(clamp);
    auto disk = std::make_shared<NSimCalibrationDisk>();
    chuck.Offer(disk);
    EXPECT_EQ(Held(), nullptr) << "lying on the open chuck";
    Clamp("CLOSING");
    EXPECT_EQ(Held(), nullptr);
    Clamp("CLOSE");
    EXPECT_EQ(Held(), disk);
    Clamp("OPENING");
    EXPECT_EQ(Held(), nullptr) << "unclamped, the probe does not read it";
    Clamp("OPEN");
    Clamp("CLOSING");
    Clamp("CLOSE");
    EXPECT_EQ(Held(), disk) << "a cycle clamps again what stayed on the chuck";

    Clamp("OPEN");
    chuck.Offer(nullptr);
    Clamp("CLOSE");
    EXPECT_EQ(Held(), nullptr) << "the operator took it out";
    chuck.Offer(disk);
    EXPECT_EQ(Held(), disk) << "put into a closed chuck, it is held at once";
    chuck.Offer(nullptr);
    EXPECT_EQ(Held(), nullptr);
}

TEST_F(SimulatedChuck, ALoaderIsAskedForThePieceAtEveryClosing)
{
    NSimulatedChuck chuck(clamp);
    auto disk = std::make_shared<NSimCalibrationDisk>();
    std::shared_ptr<const NSimWorkpiece> next = disk;
    int asked = 0;
    chuck.SetLoader([&] {
        ++asked;
        return next;
    });
    Clamp("CLOSING");
    EXPECT_EQ(asked, 0) << "asked only once the clamp holds";
    Clamp("CLOSE");
    EXPECT_EQ(Held(), disk);
    Clamp("OPEN");
    EXPECT_EQ(Held(), nullptr);
    // The next lens of the cycle, or nothing at all.
    next = nullptr;
    Clamp("CLOSE");
    EXPECT_EQ(Held(), nullptr);
    EXPECT_EQ(asked, 2);

    // Without the loader the offers decide again.
    chuck.SetLoader({});
    Clamp("OPEN");
    chuck.Offer(disk);
    Clamp("CLOSE");
    EXPECT_EQ(Held(), disk);
    EXPECT_EQ(asked, 2);
}

TEST_F(SimulatedChuck, ALensBecomesTheBlankItDescribes)
{
    NUtils::NIntParam dbl{true};
    NSetupFile root("");
    NJob::NLens lens("RightLens", &root, &dbl);
    lens.Diameter.SetValue(70.0);
    lens.Thickness.SetValue(3.2);
    lens.FrontCurve.BaseCurve.SetValue(4.0);
    lens.FrontCurve.Index.SetValue(1.5);
    lens.BackCurve.BaseCurve.SetValue(6.0);
    lens.BackCurve.Index.SetValue(1.5);
    lens.SetBlankToBlockX(2.0);
    lens.SetBlankToBlockY(-1.5);

    const auto blank = NSimulatedChuck::BlankOfLens(lens);
    ASSERT_TRUE(blank);
    const NSimBlankShape& shape = blank->Shape();
    EXPECT_DOUBLE_EQ(shape.mDiameter, 70.0);
    EXPECT_DOUBLE_EQ(shape.mCentreThickness, 3.2);
    EXPECT_NEAR(shape.mFrontRadius, 125.0, 1e-9) << "4 D at index 1.5";
    EXPECT_NEAR(shape.mBackRadius, 1000.0 * 0.5 / 6.0, 1e-9);
    EXPECT_DOUBLE_EQ(shape.mDecentrationX, -2.0);
    EXPECT_DOUBLE_EQ(shape.mDecentrationY, -1.5);

    // No back curve given: a blank of even thickness.
    lens.BackCurve.BaseCurve.SetValue(NJob::NLensCurve::kCurveNotGiven);
    const auto even = NSimulatedChuck::BlankOfLens(lens);
    ASSERT_TRUE(even);
    EXPECT_DOUBLE_EQ(even->Shape().mBackRadius, even->Shape().mFrontRadius);

    // A lens that gives no blank: none, rather than a blank of made-up size.
    lens.Diameter.SetValue(0.0);
    EXPECT_FALSE(NSimulatedChuck::BlankOfLens(lens));
    lens.Diameter.SetValue(70.0);
    lens.FrontCurve.BaseCurve.SetValue(20.0); // 25 mm radius on a 70 mm blank
    EXPECT_FALSE(NSimulatedChuck::BlankOfLens(lens));
}

// The stand-in operator reads the machine's dialogs: the calibration disk
// once asked for it, until asked to take it out; otherwise the blank of the
// lens to edge, the usual blank (70 mm, 3 mm, +6 D front, -6 D back) filling
// in what the job leaves out, as a lab puts a blank in whatever the file
// says.
TEST_F(SimulatedChuck, TheStandInOperatorLoadsWhatTheDialogsAndTheJobAskFor)
{
    NSimulatedChuck chuck(clamp);
    NUtils::NStringParam dialog;
    dialog.Init("", "text");
    NUtils::NIntParam dbl{true};
    NSetupFile root("");
    NJob::NLens lens("RightLens", &root, &dbl);
    const NJob::NLens* toEdge = &lens;
    const NSimBlankShape usual = NSimulatedHardwareOptions::UsualBlank();
    NStandInOperator stand(chuck, {&dialog, [&] { return toEdge; }}, usual);
    auto blank = [] { return dynamic_cast<const NSimBlank*>(Held().get()); };
    auto disk = [] { return dynamic_cast<const NSimCalibrationDisk*>(Held().get()) != nullptr; };
    auto reclamp = [&] {
        Clamp("OPEN");
        Clamp("CLOSE");
    };

    // A lab job with curves but neither blank diameter nor thickness.
    lens.Diameter.SetValue(0.0);
    lens.Thickness.SetValue(0.0);
    lens.FrontCurve.BaseCurve.SetValue(4.0);
    lens.FrontCurve.Index.SetValue(1.5);
    lens.BackCurve.BaseCurve.SetValue(NJob::NLensCurve::kCurveNotGiven);
    ASSERT_FALSE(NSimulatedChuck::BlankOfLens(lens)) << "the job itself describes no blank";
    reclamp();
    ASSERT_NE(blank(), nullptr) << "an empty chuck: no lens would be detected";
    EXPECT_DOUBLE_EQ(blank()->Shape().mDiameter, 70.0);
    EXPECT_DOUBLE_EQ(blank()->Shape().mCentreThickness, 3.0);
    EXPECT_NEAR(blank()->Shape().mFrontRadius, 125.0, 1e-9) << "the job's own front";
    EXPECT_NEAR(blank()->Shape().mBackRadius, 125.0, 1e-9) << "no back curve: even thickness";

    // No curve either: the usual blank whole.
    lens.FrontCurve.BaseCurve.SetValue(NJob::NLensCurve::kCurveNotGiven);
    reclamp();
    ASSERT_NE(blank(), nullptr);
    EXPECT_NEAR(blank()->Shape().mFrontRadius, 1000.0 * 0.53 / 6.0, 1e-9);
    EXPECT_NEAR(blank()->Shape().mBackRadius, 1000.0 * 0.53 / 6.0, 1e-9);

    // The calibration asks for the disk; the dialogs after it leave it there
    // until one asks to take it out.
    Clamp("OPEN");
    dialog.SetValue("Insert the probe calibration disk into the lens chuck, and press OK to clamp it");
    dialog.SetValue("Seating Disk/Clamp");
    Clamp("CLOSE");
    EXPECT_TRUE(disk());
    reclamp();
    EXPECT_TRUE(disk());
    dialog.SetValue("Remove the smart disk from the lens chuck, press OK to open clamp");
    reclamp();
    EXPECT_NE(blank(), nullptr);

    // A job that describes its blank gets its own; no job, the usual blank.
    lens.Diameter.SetValue(65.0);
    lens.Thickness.SetValue(4.0);
    reclamp();
    ASSERT_NE(blank(), nullptr);
    EXPECT_DOUBLE_EQ(blank()->Shape().mDiameter, 65.0);
    EXPECT_DOUBLE_EQ(blank()->Shape().mCentreThickness, 4.0);
    toEdge = nullptr;
    reclamp();
    ASSERT_NE(blank(), nullptr);
    EXPECT_DOUBLE_EQ(blank()->Shape().mDiameter, 70.0);
}

} // namespace
