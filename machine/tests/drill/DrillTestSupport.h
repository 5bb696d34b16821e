#pragma once
// A simulated machine for the drill tests: the three simulated axes and the
// motion system the drill hands its profiles to, in a working folder of its
// own (setup files land in ./setup/).

#include "drive/board/NTechnosoftMotionSystem.h"
#include "sim/drives/NTmlSimulation.h"
#include "machine/axis/NAxisPart_Simulated.h"
#include "machine/axis/NMotionSystem.h"
#include "machine/hw/NMachineHardwareInterface.h"
#include "machine/part/NSimulator.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/testing/ErrorKeys.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/text/NWException.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace DrillTest {

using ArvexTest::KeyChain;
using ArvexTest::KeyOf;

struct SimulatedHost : NSimulatorHost {
    bool InSimulationMode() const override { return true; }
};

class DrillMachine : public testing::Test {
protected:
    DrillMachine()
    {
        NTmlSimulation::Instance().Reset();
        std::filesystem::create_directories("setup");
        std::filesystem::create_directories("temp");
        NSetupSystem::SetPath("./setup/");
        mHardware = std::make_unique<NMachineHardwareInterface>();
        mHardware->SetSimulationMode(true);
        for (auto [id, board] : {std::pair<unsigned char, const char*>{'X', "Y"}, {'Z', "X"}, {'C', "C"}})
            mAxes.emplace_back(
                NAxisPart_Simulated::CreateIfRevMatch(true, "A", mHardware->GetBoard(board), &mSimulator, id));
        mSystem = std::make_unique<NMotionSystem>(Group(), mHardware->GetMotionSystem()->GetMultiAxisMotionProfile(),
                                                  mAxes[0].get(), mAxes[1].get(), mAxes[2].get(), false);
    }
    ~DrillMachine() override
    {
        // As the machine does: no simulated change may reach a part that goes.
        mSimulator.Stop();
        mSystem.reset();
        mAxes.clear();
        mHardware.reset();
        NTmlSimulation::Instance().Reset();
    }
    NTechnosoftGroup* Group() { return mHardware->GetMotionSystem()->GetGroup("YXC"); }

    WorkingFolder mFolder;
    SimulatedHost mHost;
    NSimulator mSimulator{&mHost};
    std::unique_ptr<NMachineHardwareInterface> mHardware;
    std::vector<std::unique_ptr<NAxisPart_Simulated>> mAxes;
    std::unique_ptr<NMotionSystem> mSystem;
};

} // namespace DrillTest
