#pragma once
// The simulated machine the diagnostics and maintenance state tests run on:
// a machine from the factory defaults in simulation, a cycle status with a
// state maker of the test's choice, the fake command runner, the shared
// message and an HMI that answers its dialogs; and the helpers that run a
// state as the engine does and read the screens it asked for.

#include "cycle/engine/NCycleMessage.h"
#include "cycle/engine/NEdgerCycleCommand.h"
#include "cycle/tests/EdgerStates.h"
#include "machine/core/NMachine.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/testing/ErrorKeys.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace DiagTest {

class DiagStatesFixture : public ::testing::Test {
protected:
    // The log source carries the suite's name; the status gets its state
    // maker from the suite's constructor.
    explicit DiagStatesFixture(const char* logSource)
        : runner(std::make_shared<NUtils::NFakeCommandRunner>()), scopedRunner(runner), source(logSource)
    {
        namespace fs = std::filesystem;
        previousSetup = NSetupSystem::GetPath();
        fs::copy(std::string(ARVEX_SOURCE_DIR) + "/defaults", folder.Path() / "defaults",
                 fs::copy_options::recursive);
        folder.WriteFile("setup/machine.xml", "<?xml version=\"1.0\"?>\n<root>\n<hardware>\n"
                                              "<SimulationMode valid=\"yes\" empty=\"no\">true</SimulationMode>\n"
                                              "<SerialNumber valid=\"yes\" empty=\"no\">0000</SerialNumber>\n"
                                              "</hardware>\n</root>\n");
        NSetupSystem::SetPath(folder.Path().string() + "/setup/");
        machine = std::make_unique<NMachine>(false);
        status = std::make_unique<NEdgerCycleStatus>(nullptr);
    }
    ~DiagStatesFixture() override
    {
        hmi.StopAnswering();
        hmi.Detach();
        status.reset();
        machine.reset();
        NSetupSystem::SetPath(previousSetup);
    }

    void Prepare(NEdgerCycleState& state)
    {
        state.SetMessagePointer(&shared);
        state.SetLogSourcePointer(&source);
    }
    // Runs the state as the engine does and returns its successor.
    NCycleState* Run(NEdgerCycleState& state, NCycleCommand* command = nullptr)
    {
        Prepare(state);
        try {
            state.ExecuteState();
        } catch (const NUtils::NWException& error) {
            // The keys and texts say which step failed; what() does not.
            ADD_FAILURE() << "the state failed: " << testing::PrintToString(ArvexTest::KeyChain(error)) << " "
                          << error.GetStringTranslatedForUI(false);
            throw;
        }
        NEdgerCycleCommand none;
        return state.GetNextState(command != nullptr ? command : &none);
    }
    // The screens the states asked the HMI to show, in order.
    std::vector<int> Screens() const
    {
        std::vector<int> screens;
        for (const CycleTest::SeenDialog& dialog : hmi.Seen())
            if (dialog.type == NCycleMessage::MSG_TYPE_SHOW_SCREEN)
                screens.push_back(dialog.intValue);
        return screens;
    }

    WorkingFolder folder;
    std::shared_ptr<NUtils::NFakeCommandRunner> runner;
    NUtils::NScopedCommandRunner scopedRunner;
    std::string previousSetup;
    CycleTest::Trace trace;
    std::unique_ptr<NMachine> machine;
    std::unique_ptr<NEdgerCycleStatus> status;
    NCycleMessage shared;
    NLogSource source;
    CycleTest::DialogResponder hmi{shared};
};

} // namespace DiagTest
