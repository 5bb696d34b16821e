#pragma once
// A machine for the probe tests: the hardware interface on the simulated
// drives (shipped drive setups), the three axes on the drives and the motion
// system, and one probe at a time (on the drives or simulated) connected to a
// spindle C offset and a main power line that the test owns.

#include "drive/board/NTechnosoftMotionSystem.h"
#include "drive/profile/NTechnosoftMultiAxisMotionProfile.h"
#include "sim/drives/NTmlSimulation.h"
#include "machine/axis/NAxisPart_RevA.h"
#include "machine/hw/NMachineHardwareInterface.h"
#include "machine/part/NSimulator.h"
#include "machine/probe/NProbe_RevA.h"
#include "machine/probe/NProbe_Simulated.h"
#include "nutils/param/NAngleParam.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/testing/TestSupport.h"
#include "nutils/testing/ErrorKeys.h"
#include "toolpath/point/NMultiAxisPvtProfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ProbeTest {

using ArvexTest::ErrorOf;
using ArvexTest::KeyChain;
using ArvexTest::KeyOf;

// Axis ids of the drives: X axis on board "Y", Z axis on board "X", C axis on board "C".
constexpr uint8_t kXDrive = 3;
constexpr uint8_t kZDrive = 4;
constexpr uint8_t kCDrive = 2;

struct SimulatedHost : NSimulatorHost {
    bool InSimulationMode() const override { return true; }
};

class ProbeMachine : public testing::Test {
protected:
    ProbeMachine()
    {
        Sim().Reset();
        std::filesystem::create_directories("setup");
        std::filesystem::create_directories("temp");
        std::filesystem::copy(std::string(ARVEX_SOURCE_DIR) + "/technosoft", "technosoft",
                              std::filesystem::copy_options::recursive);
        NSetupSystem::SetPath("./setup/");
        mHardware = std::make_unique<NMachineHardwareInterface>();
        mHardware->InitCommunication();
        for (auto [id, board] : {std::pair<unsigned char, const char*>{'X', "Y"}, {'Z', "X"}, {'C', "C"}}) {
            mHardware->GetBoard(board)->InitGroups();
            mAxes.emplace_back(NAxisPart_RevA::CreateIfRevMatch(false, "A", mHardware->GetBoard(board), id));
        }
        mSystem = std::make_unique<NMotionSystem>(Group(), Runner(), mAxes[0].get(), mAxes[1].get(),
                                                  mAxes[2].get(), false);
        mCOffset.SetDegrees(0.0);
    }
    ~ProbeMachine() override
    {
        // As the machine does: no simulated change may reach a part that goes.
        mSimulator.Stop();
        mProbe.reset();
        mSystem.reset();
        mAxes.clear();
        mHardware.reset();
        Sim().Reset();
    }

    static NTmlSimulation& Sim() { return NTmlSimulation::Instance(); }
    NTechnosoftGroup* Group() { return mHardware->GetMotionSystem()->GetGroup("YXC"); }
    NTechnosoftMultiAxisMotionProfile* Runner() { return mHardware->GetMotionSystem()->GetMultiAxisMotionProfile(); }
    NTechnosoftBoard* Board(const char* name) { return mHardware->GetBoard(name); }

    NProbe_RevA& Drives(bool highResolution = false)
    {
        mProbe.reset();
        mProbe.reset(NProbe_RevA::CreateIfRevMatch(false, "A", mSystem.get(), Group(), mHardware->GetMotionSystem(),
                                                   highResolution));
        Connect();
        return static_cast<NProbe_RevA&>(*mProbe);
    }
    NProbe_Simulated& Simulated(bool highResolution = false)
    {
        mProbe.reset();
        mProbe.reset(NProbe_Simulated::CreateIfRevMatch(true, "Sim", &mSimulator, mSystem.get(), Group(),
                                                        mHardware->GetMotionSystem(), highResolution));
        Connect();
        return static_cast<NProbe_Simulated&>(*mProbe);
    }

    // Drive values as the drive software leaves them.
    static void SetLongWords(uint8_t drive, uint16_t address, const std::vector<int32_t>& values)
    {
        for (size_t i = 0; i < values.size(); ++i) {
            const auto raw = static_cast<uint32_t>(values[i]);
            Sim().SetMemoryWord(drive, static_cast<uint16_t>(address + 2 * i), static_cast<uint16_t>(raw & 0xFFFF));
            Sim().SetMemoryWord(drive, static_cast<uint16_t>(address + 2 * i + 1), static_cast<uint16_t>(raw >> 16));
        }
    }
    static int32_t LongWord(uint8_t drive, uint16_t address)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(Sim().GetMemoryWord(drive, address)) |
                                    (static_cast<uint32_t>(Sim().GetMemoryWord(drive, address + 1)) << 16));
    }

    WorkingFolder mFolder;
    SimulatedHost mHost;
    NSimulator mSimulator{&mHost};
    NUtils::NAngleParam mCOffset{true};
    NUtils::NBoolParam mPowerLine{true};
    NMultiAxisPvtProfile mProfile; // freed after the machine below (see the destructor)
    std::unique_ptr<NMachineHardwareInterface> mHardware;
    std::vector<std::unique_ptr<NAxisPart_RevA>> mAxes;
    std::unique_ptr<NMotionSystem> mSystem;
    std::unique_ptr<NProbe> mProbe;

private:
    void Connect()
    {
        ASSERT_NE(mProbe, nullptr);
        mProbe->SetSpindleCOffset(&mCOffset);
        mProbe->ConnectPowerLine(&mPowerLine);
    }
};

} // namespace ProbeTest
