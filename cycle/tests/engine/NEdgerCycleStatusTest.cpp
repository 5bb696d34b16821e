// The edger's status record and command slot on their own: the readiness
// test, the calibration requests, the log source of the running state, and
// the part command posted with code 11.

#include "cycle/engine/NEdgerCycleCommand.h"
#include "cycle/engine/NEdgerCycleStatus.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "nutils/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>


TEST(EdgerCycleStatus, TheMachineIsReadyOnlyAfterStartUpAndHomingWithAProbeSimulationOrUlMode)
{
    WorkingFolder folder;
    struct Case {
        bool startupDone, axesHomed, ulMode, probeCalibrated, inSimulation, ready;
    };
    const Case cases[] = {
        // A fresh machine is not ready, whatever else holds.
        {false, false, true, true, true, false},
        {true, false, true, true, true, false},
        {false, true, true, true, true, false},
        // Started and homed: one of probe, simulation or UL mode is enough.
        {true, true, false, false, false, false},
        {true, true, false, true, false, true},
        {true, true, false, false, true, true},
        {true, true, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startupDone << c.axesHomed << c.ulMode << c.probeCalibrated
                                        << c.inSimulation);
        NEdgerCycleStatus status(nullptr);
        status.startupDone = c.startupDone;
        status.axesHomed = c.axesHomed;
        status.ulMode = c.ulMode;
        EXPECT_EQ(status.PassesReadinessTest(c.probeCalibrated, c.inSimulation), c.ready);
    }
}

TEST(EdgerCycleStatus, StartsWithItsDefaultsAndThePreviousJobsFolder)
{
    WorkingFolder folder;
    NEdgerCycleStatus status(nullptr);
    EXPECT_TRUE(std::filesystem::is_directory("previousjobs"));
    EXPECT_EQ(status.eyeSide.GetValue(), NEdgerCycleStatus::kRightEye);
    EXPECT_EQ(status.cycleType.GetValue(), 0);
    EXPECT_EQ(status.GetParamsGroup().GetNumberOfParam(), 7u);
    ASSERT_EQ(status.calibrationRequests.size(), 18u);
    for (const char* name : {"CalibrateAlignClampToCAxis", "CalibrateBackSBZLocation", "CalibrateProbeXYZ"}) {
        auto* request = status.GetCalibrationRequest(name);
        ASSERT_NE(request, nullptr) << name;
        EXPECT_EQ(request->GetName(), name);
        EXPECT_FALSE(request->GetValue());
    }
    EXPECT_EQ(status.GetCalibrationRequest("CalibrateEverything"), nullptr);
    // Without a maker of states the bases cannot hand over: a clear error.
    EXPECT_THROW(status.GetStateMaker(), NUtils::NWException);
}

TEST(EdgerCycleStatus, TheLogSourceIsNamedAfterTheRunningState)
{
    WorkingFolder folder;
    NEdgerCycleStatus status(nullptr);
    status.SetCycleState("DOWNLOAD_JOB");
    EXPECT_EQ(status.GetLogSource().GetName(), "DOWNLOAD_JOB");
    status.SetCycleState(""); // the cycle has ended
    EXPECT_EQ(status.GetLogSource().GetName(), "");
}

TEST(EdgerCycleCommand, APartCommandTravelsWithItsCode)
{
    NEdgerCycleCommand slot;
    auto* partCommand = reinterpret_cast<NPartCommand*>(0x1000);
    NCycleCommand::Arguments screen;
    screen.intParameterA = 6;
    slot.Post(0, screen);
    const auto ticket = slot.PostPartCommand(partCommand);
    const auto posted = slot.Peek();
    EXPECT_TRUE(posted.newCommand);
    EXPECT_EQ(posted.commandId, NEdgerCycleCommand::kExecutePartCommand);
    EXPECT_EQ(slot.GetPartCommand(), partCommand);
    slot.SetHasBeenProcessed();
    EXPECT_EQ(ticket->GetOutcome(), NCycleCommandTicket::TAKEN);
}
