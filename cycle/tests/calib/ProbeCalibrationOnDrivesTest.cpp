// The probe calibration with the probe on its hardware variant over the
// simulated drives: the operator puts the calibration disk into the chuck,
// the drives read the probe arm over it, and the calibration finds where the
// simulated tips really are.

#include "cycle/states/calib/setup/PROBE_XYZ.h"
#include "cycle/tests/FullJobFixture.h"
#include "drive/access/NTechnosoftBoardSettings.h"
#include "drive/board/NTechnosoftBoard.h"
#include "sim/drives/NTmlSimulation.h"
#include "machine/core/NMachineParts.h"
#include "machine/hw/NMachineHardwareInterface.h"
#include "sim/hardware/NSimulatedChuck.h"
#include "machine/probe/NProbe.h"
#include "machine/probe/NProbe_RevA.h"

#include <cmath>

using namespace FullJobTest;
using NEdgerCycleStates::PROBE_XYZ;

namespace {

class FullJobProbeCalibration : public FullJob {};

TEST_F(FullJobProbeCalibration, TheDiskShowsWhereTheTipsAre)
{
    StartOnSimulatedHardware("A", false);
    ASSERT_FALSE(HasFatalFailure());
    NProbe* probe = machine->GetProbe();
    ASSERT_NE(dynamic_cast<NProbe_RevA*>(probe), nullptr) << "the probe is not on the drives";
    EXPECT_FALSE(probe->mHasBeenCalibrated.GetValue()) << "a new machine's probe is not calibrated";

    // The calibration runs as the engine runs it; the stand-in operator puts
    // the disk on the chuck when the calibration asks for it.
    ASSERT_NE(Simulated()->GetChuck(), nullptr);
    PROBE_XYZ calibration(status.get(), machine.get(), false, false);
    status->SetCycleState(calibration.GetStateID());
    Attach(calibration);
    try {
        calibration.ExecuteState();
    } catch (const NUtils::NWException& error) {
        FAIL() << "the calibration failed: " << testing::PrintToString(ArvexTest::KeyChain(error)) << " "
               << error.GetStringTranslatedForUI(false);
    }
    EXPECT_EQ(NTmlSimulation::Instance().GetWorkpiece(), nullptr) << "the opened clamp let go of the disk";

    const NSimProbeHead head;
    const double resolution = probe->ConvertFromIU(1);
    const struct {
        const char* name;
        NProbeCoordinateSystem& system;
        const NSimProbeHead::Tip& tip;
        double readingOffset;
        double probingZ;
    } tips[] = {
        // The reading at the probing height is the disk face's height.
        {"lower", probe->GetLowerTip().GetProbeCoordinateSystem(), head.mLower,
         probe->mLowerProbeReadingOffset.GetValue(), PROBE_XYZ::kLowerProbingZ},
        {"upper", probe->GetUpperTip().GetProbeCoordinateSystem(), head.mUpper,
         probe->mUpperProbeReadingOffset.GetValue(), PROBE_XYZ::kUpperProbingZ},
    };
    for (const auto& t : tips) {
        EXPECT_NEAR(t.system.mXOffset.GetValue(), t.tip.mXOffset, 0.02) << t.name;
        EXPECT_NEAR(t.system.mYOffset.GetValue(), t.tip.mYOffset, 0.2) << t.name;
        EXPECT_NEAR(t.system.mZOffset.GetValue(), t.probingZ, 0.001) << t.name << ": where the Z drive stopped";
        EXPECT_NEAR(t.system.mDeadband.GetValue(), NSimProbeHead::kRest, resolution) << t.name;
    }
    // The offsets turn a reading into the height of the face the tip touches.
    EXPECT_NEAR(tips[0].readingOffset + (PROBE_XYZ::kLowerProbingZ + NSimCalibrationDisk::kDiskLowerFace -
                                         head.mLower.mContactHeight),
                NSimCalibrationDisk::kDiskLowerFace, resolution);
    EXPECT_NEAR(tips[1].readingOffset + (PROBE_XYZ::kUpperProbingZ + NSimCalibrationDisk::kDiskUpperFace -
                                         head.mUpper.mContactHeight),
                NSimCalibrationDisk::kDiskUpperFace, resolution);
    EXPECT_TRUE(probe->mHasBeenCalibrated.GetValue());
    EXPECT_NE(NTmlSimulation::Instance().GetVariable(static_cast<uint8_t>(machine->GetHardwareInterface()
                                                                              ->GetBoard("X")
                                                                              ->GetSettings()
                                                                              ->GetId()),
                                                     "vHomedProbe"),
              0)
        << "the drive keeps the probe calibrated";
}

} // namespace
