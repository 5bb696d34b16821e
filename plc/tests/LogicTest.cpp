/*
 * Runs the machine's state machines on simulated boards: the door, chuck, safety circuit, vacuum,
 * drill, water and the full test that combines them. A test sets a requested state, runs passes so
 * that logic, drivers and chip models act on it, then looks at the current state, the error text,
 * the simulated position or the chip registers. Recorded state trails check the order of the
 * states as well as the last one. Several time-outs are tested by sleeping in real time for longer
 * than the configured limit, so shorter sleeps would break those tests.
 */
#include <atomic>
#include "SimSystemSupport.h"

#include <syslog.h>

namespace {

TEST(OperatorDoor, OpensAndClosesBetweenItsSensors) {
    SimSystem s;
    StateTrail trail;
    OperatorDoor& door = s.system->GetOperatorDoor();
    // The door goes from READY to OFF by itself in these passes, which is why the trails below
    // begin with both states.
    s.Passes(3);
    EXPECT_EQ(door.GetCurrentState(), "OFF");
    door.SetRequestedState("OPEN");
    ASSERT_TRUE(s.PassUntil(door, "OPEN"));
    EXPECT_EQ(s.Machine().GetDoorPosition(), SimulatedMachine::TRAVEL);
    EXPECT_EQ(door.GetValue("doorOpenSensor")->SerializeForRemote(), "true");
    EXPECT_EQ(door.GetValue("doorClosedSensor")->SerializeForRemote(), "false");
    door.SetRequestedState("CLOSE");
    ASSERT_TRUE(s.PassUntil(door, "CLOSE"));
    EXPECT_EQ(trail.Of("operatorDoor"), "READY OFF OPENING OPEN CLOSING CLOSE");
    // Each motion is one ON followed by OFF: the door switches its motor off when it reaches the
    // end sensor.
    EXPECT_EQ(trail.Of("A3959@doorOpenClose"), "READY OFF ON OFF ON OFF");

    // Already closed: CLOSE again does nothing; OFF then CLOSE is CLOSE at once.
    door.SetRequestedState("OFF");
    s.Passes(1);
    door.SetRequestedState("CLOSE");
    s.Passes(1);
    EXPECT_EQ(door.GetCurrentState(), "CLOSE");
    EXPECT_EQ(s.system->GetProbeBoard().GetDoorOpenCloseDriver()->GetCurrentState(), "OFF");
}

TEST(OperatorDoor, AJammedDoorTimesOutWithItsMessageAndOffRecovers) {
    // The door of the probe board with short time-outs.
    SimSystem s;
    ProbeBoard& probe = s.system->GetProbeBoard();
    // A second door object on the same driver and sensor points, with limits of 50 ms for opening
    // and closing. The requests go to this object; the system's own door gets none.
    OperatorDoor door(probe.GetDoorOpenCloseDriver(), probe.GetDoorOpenIn(), probe.GetDoorClosedIn(), 50, 50);
    // The system's pass runs before this door's, so the door acts on inputs already read in the
    // same pass, and the driver sees what this door requests in the following one.
    auto pass = [&] {
        s.Passes(1);
        RunPass({&door});
    };
    for (int i = 0; i < 3; ++i) pass();
    // The jam keeps the door on its closed sensor although the motor runs, so the open sensor
    // cannot end the motion.
    s.Machine().SetDoorJammed(true);
    door.SetRequestedState("OPEN");
    pass();
    EXPECT_EQ(door.GetCurrentState(), "OPENING");
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    pass();
    EXPECT_EQ(door.GetCurrentState(), "ERROR");
    EXPECT_EQ(door.GetLastError(), "Timeout opening the operator door");
    // The request is compared, not the driver's current state, because the driver had its turn
    // before the door in this pass.
    EXPECT_EQ(probe.GetDoorOpenCloseDriver()->GetRequestedState(), "OFF");
    door.SetRequestedState("CLOSE");
    pass();
    EXPECT_EQ(door.GetCurrentState(), "ERROR");  // only OFF leaves ERROR
    door.SetRequestedState("OFF");
    pass();
    EXPECT_EQ(door.GetCurrentState(), "OFF");
    door.SetRequestedState("CLOSE");  // still closed: CLOSE at once
    pass();
    EXPECT_EQ(door.GetCurrentState(), "CLOSE");
    // Away from the closed sensor, CLOSE has to start a real motion. The door is still jammed, so
    // that motion runs into the closing time-out.
    s.Machine().SetDoorPosition(500);
    door.SetRequestedState("OFF");
    pass();
    door.SetRequestedState("CLOSE");
    pass();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    pass();
    EXPECT_EQ(door.GetLastError(), "Timeout closing the operator door");
}

TEST(OperatorDoor, TheEndSensorSeenAsTheTimeOutRunsOutEndsTheMotion) {
    // The sensor of the end position and the run-out time-out in the same
    // pass: the door got there, so it is OPEN or CLOSE, not ERROR.
    struct Case {
        // Also the name of the state in which the motion has to end.
        const char* request;
        int startPosition;
        int endPosition;
        const char* moving;
    };
    for (const Case& c : {Case{"OPEN", 0, SimulatedMachine::TRAVEL, "OPENING"},
                          Case{"CLOSE", SimulatedMachine::TRAVEL, 0, "CLOSING"}}) {
        SCOPED_TRACE(c.request);
        SimSystem s;
        ProbeBoard& probe = s.system->GetProbeBoard();
        OperatorDoor door(probe.GetDoorOpenCloseDriver(), probe.GetDoorOpenIn(), probe.GetDoorClosedIn(), 50, 50);
        auto pass = [&] {
            s.Passes(1);
            RunPass({&door});
        };
        s.Machine().SetDoorPosition(c.startPosition);
        for (int i = 0; i < 3; ++i) pass();
        s.Machine().SetDoorJammed(true);
        door.SetRequestedState(c.request);
        pass();
        ASSERT_EQ(door.GetCurrentState(), c.moving);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        // The jam stops the motor from moving the door, so the sensor changes here and not
        // earlier. By now the 50 ms are over, and the next pass meets both conditions at once.
        // Testing the time-out before the sensor would give ERROR.
        s.Machine().SetDoorPosition(c.endPosition);
        pass();
        EXPECT_EQ(door.GetCurrentState(), c.request);
        EXPECT_EQ(door.GetLastError(), "");
        EXPECT_EQ(probe.GetDoorOpenCloseDriver()->GetRequestedState(), "OFF");
    }
}

TEST(OperatorDoor, ANewRequestDuringAMotionStopsTheMotorFirst) {
    SimSystem s;
    StateTrail trail;
    OperatorDoor& door = s.system->GetOperatorDoor();
    A3959& motor = *s.system->GetProbeBoard().GetDoorOpenCloseDriver();
    s.Passes(3);
    door.SetRequestedState("OPEN");
    s.Passes(3);
    door.SetRequestedState("CLOSE");
    // The reversal costs a pass in OFF with the motor requested off. The CLOSE request stays
    // pending, and the passes below take it up without a new call.
    s.Passes(1);
    EXPECT_EQ(door.GetCurrentState(), "OFF");
    EXPECT_EQ(motor.GetRequestedState(), "OFF");
    ASSERT_TRUE(s.PassUntil(door, "CLOSE"));
    EXPECT_EQ(trail.Of("operatorDoor"), "READY OFF OPENING OFF CLOSING CLOSE");

    // A request the door does not accept: ERROR and the motor off, also mid-motion.
    door.SetRequestedState("OPEN");
    s.Passes(2);
    door.SetRequestedState("HALF_OPEN");
    s.Passes(1);
    EXPECT_EQ(door.GetCurrentState(), "ERROR");
    EXPECT_EQ(door.GetLastError(), "Allowed requested states are: READY OPEN CLOSE OFF STOP");
    s.Passes(1);
    EXPECT_EQ(motor.GetCurrentState(), "OFF");
}

TEST(Chuck, HardAndSoftMovesFollowTheirSequences) {
    SimSystem s;
    StateTrail trail;
    Chuck& chuck = s.system->GetChuck();
    // Short times, because the boost and travel phases of a hard move end by time and not by a
    // sensor.
    for (const char* name : {"openBoostTimeMs", "closeBoostTimeMs"}) SimSystem::Remote(chuck, name, "5");
    for (const char* name : {"openTimeMs", "closeTimeMs"}) SimSystem::Remote(chuck, name, "20");
    s.Passes(3);
    EXPECT_EQ(chuck.GetCurrentState(), "OFF");
    chuck.SetRequestedState("CLOSE");
    ASSERT_TRUE(s.PassUntil(chuck, "CLOSE", 400, 1));
    // A soft open from CLOSE first makes a complete hard open: the trail goes through
    // BOOST_OPENING, OPENING and OPEN before SOFT_OPENING.
    chuck.SetRequestedState("SOFT_OPEN");
    ASSERT_TRUE(s.PassUntil(chuck, "SOFT_OPEN", 400, 1));
    EXPECT_EQ(trail.Of("chuck"),
              "READY OFF BOOST_CLOSING CLOSING CLOSE BOOST_OPENING OPENING OPEN SOFT_OPENING SOFT_OPEN");
    // The boost and the normal phase of a hard move share one ON period, so the two hard moves
    // give two. The soft move adds none, as it uses the other motor controller.
    EXPECT_EQ(trail.Of("drv8256@chuck"), "READY OFF ON OFF ON OFF");
    TMC2226& board = *s.system->GetCarriageBoard().GetSoftChuckController();
    // The controller is switched off once the soft move is done, while its last target and speed
    // stay readable.
    EXPECT_EQ(board.mCtrlMode.Get(), "OFF");
    EXPECT_EQ(board.mTargetPos.Get(), 100);
    EXPECT_EQ(board.mTargetSpeed.Get(), 150);

    chuck.SetRequestedState("SOFT_CLOSE");
    ASSERT_TRUE(s.PassUntil(chuck, "SOFT_CLOSE", 400, 1));
    // Closing softly uses the same distance as opening, with the opposite sign.
    EXPECT_EQ(board.mTargetPos.Get(), -100);
}

TEST(Chuck, AHardCloseStartsFromEveryRestingState) {
    // The machine unclamps with a soft open and clamps the next lens with a
    // hard close from there.
    for (const char* rest : {"OPEN", "SOFT_OPEN", "SOFT_CLOSE"}) {
        SCOPED_TRACE(rest);
        SimSystem s;
        Chuck& chuck = s.system->GetChuck();
        for (const char* name : {"openBoostTimeMs", "closeBoostTimeMs"}) SimSystem::Remote(chuck, name, "5");
        for (const char* name : {"openTimeMs", "closeTimeMs"}) SimSystem::Remote(chuck, name, "20");
        s.Passes(3);
        chuck.SetRequestedState(rest);
        ASSERT_TRUE(s.PassUntil(chuck, rest, 400, 1));
        // Created after the resting state is reached, so the trail holds the hard close alone and
        // can be the same text for the three starting states.
        StateTrail trail;
        chuck.SetRequestedState("CLOSE");
        ASSERT_TRUE(s.PassUntil(chuck, "CLOSE", 400, 1));
        EXPECT_EQ(trail.Of("chuck"), "BOOST_CLOSING CLOSING CLOSE");
    }
}

TEST(Chuck, SoftTimeOutAndInvalidRequestsEndInErrorWithTheMotorsOff) {
    SimSystem s;
    Chuck& chuck = s.system->GetChuck();
    TMC2226& board = *s.system->GetCarriageBoard().GetSoftChuckController();
    s.Passes(3);
    // Even with a limit of 0 the first pass only enters SOFT_OPENING; the time is looked at in the
    // next one. The sleep of 2 ms makes sure that some time has gone by then.
    SimSystem::Remote(chuck, "softOpenTimeoutMs", "0");
    chuck.SetRequestedState("SOFT_OPEN");
    s.Passes(1);
    EXPECT_EQ(chuck.GetCurrentState(), "SOFT_OPENING");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    s.Passes(1);
    EXPECT_EQ(chuck.GetCurrentState(), "ERROR");
    EXPECT_EQ(chuck.GetLastError(), "Unable to open the softchuck");
    EXPECT_EQ(board.mCtrlMode.Get(), "OFF");
    chuck.SetRequestedState("OFF");
    s.Passes(1);
    EXPECT_EQ(chuck.GetCurrentState(), "OFF");

    // A long boost keeps the motor running, so the invalid request arrives in the middle of a
    // motion.
    SimSystem::Remote(chuck, "closeBoostTimeMs", "100000");
    chuck.SetRequestedState("CLOSE");
    s.Passes(2);
    DRV8256& motor = *s.system->GetCarriageBoard().GetChuckDriver();
    EXPECT_EQ(motor.GetCurrentState(), "ON");
    chuck.SetRequestedState("PINCH");
    s.Passes(1);
    EXPECT_EQ(chuck.GetCurrentState(), "ERROR");
    EXPECT_EQ(chuck.GetLastError(), "Allowed requested states are: READY OPEN SOFT_OPEN CLOSE SOFT_CLOSE OFF STOP");
    // The driver acts on the chuck's error within the same pass, so the motor is already off here
    // and not just asked to stop.
    EXPECT_EQ(motor.GetCurrentState(), "OFF");
}

TEST(Safety, FollowsThe24VoltSupplyAndReportsItsInputs) {
    SimSystem s;
    StateTrail trail;
    Safety& safety = s.system->GetSafety();
    s.Passes(2);
    EXPECT_EQ(safety.GetCurrentState(), "LOGIC_ONLY");
    EXPECT_EQ(safety.GetRequestedState(), "LOGIC_ONLY");
    safety.SetRequestedState("ALL_ON");
    s.Passes(3);
    EXPECT_TRUE(s.Machine().Is24vOn());
    EXPECT_EQ(safety.GetCurrentState(), "ALL_ON");
    EXPECT_EQ(safety.GetValue("24vOk")->SerializeForRemote(), "true");
    // The test makes no request here: the pressed e-stop alone takes the state back to LOGIC_ONLY.
    s.Machine().SetEStop(true);
    s.Passes(2);
    EXPECT_EQ(safety.GetCurrentState(), "LOGIC_ONLY");
    EXPECT_EQ(safety.GetValue("eStopPressed")->SerializeForRemote(), "true");
    // The first three entries come from the start-up passes, before the test requests anything.
    // The last two are the requested ALL_ON and the e-stop press.
    EXPECT_EQ(trail.Of("safety"), "ALL_ON READY LOGIC_ONLY ALL_ON LOGIC_ONLY");
}

// An e-stop press, or a 24 V supply lost while on, latches: the request
// drops to logic power only, a request for ALL_ON while the e-stop is
// pressed is overruled, and its release (the supply back) leaves the 24 V
// off until ALL_ON is requested again.
TEST(Safety, AnEStopPressLatchesTheCircuitOffUntilAllOnIsRequestedAgain) {
    // Four combinations: either cause, lasting 1 or 30 passes. A press of a single pass has to
    // latch just like a long one.
    for (bool supply : {false, true})
        for (int pressPasses : {1, 30}) {
            SCOPED_TRACE(std::string(supply ? "supply lost" : "e-stop pressed") + " for " +
                         std::to_string(pressPasses) + " passes");
            SimSystem s;
            std::atomic<bool> supplyFault{false};
            s.Machine().WatchSupplyFault(&supplyFault);
            Safety& safety = s.system->GetSafety();
            DigitalIO* softSafetyOut = s.system->GetPowerSupplyBoard().GetSoftSafetyOut();
            s.Passes(2);
            safety.SetRequestedState("ALL_ON");
            s.Passes(3);
            ASSERT_TRUE(s.Machine().Is24vOn());
            if (supply) supplyFault = true;
            else s.Machine().SetEStop(true);
            s.Passes(supply ? pressPasses + 1 : pressPasses);  // the supply reads off a pass later
            EXPECT_EQ(safety.GetRequestedState(), "LOGIC_ONLY");
            // The output is checked besides the request, since it is the output that holds the
            // safety circuit on.
            EXPECT_FALSE(softSafetyOut->Get());
            // A new request during the fault is tried for the e-stop; the supply case makes none
            // until the supply is back.
            if (!supply) {
                safety.SetRequestedState("ALL_ON");  // asked while pressed: overruled
                s.Passes(2);
                EXPECT_EQ(safety.GetRequestedState(), "LOGIC_ONLY");
                EXPECT_FALSE(softSafetyOut->Get());
            }
            if (supply) supplyFault = false;
            else s.Machine().SetEStop(false);
            // Several passes, so that a circuit coming back with some delay would be noticed too.
            // The simulated supply is asked first, then what the software reports about it.
            s.Passes(5);
            EXPECT_FALSE(s.Machine().Is24vOn()) << "the release switched the 24 V back on";
            EXPECT_EQ(safety.GetCurrentState(), "LOGIC_ONLY");
            EXPECT_EQ(safety.GetValue("24vOk")->SerializeForRemote(), "false");
            safety.SetRequestedState("ALL_ON");  // the reset
            s.Passes(3);
            EXPECT_TRUE(s.Machine().Is24vOn());
            EXPECT_EQ(safety.GetCurrentState(), "ALL_ON");
        }
}

// The safety readings go out again every period although none changed: an
// application whose broker dropped the last one gets it with the next.
TEST(Safety, TheSafetyReadingsArePublishedAgainEveryPeriodUnchanged) {
    SimSystem s;
    Safety& safety = s.system->GetSafety();
    OperatorDoor& door = s.system->GetOperatorDoor();
    s.Passes(3);
    const std::vector<DataValue*> readings{safety.GetValue("eStopPressed"), safety.GetValue("operatorDoorOpen"),
                                           safety.GetValue("24vOk"), door.GetValue("doorOpenSensor"),
                                           door.GetValue("doorClosedSensor")};
    // Three periods in a row show that the readings are marked again each time and not just once
    // after start-up.
    for (int period = 0; period < 3; ++period) {
        SCOPED_TRACE("period " + std::to_string(period));
        std::vector<std::string> sent;
        for (DataValue* reading : readings) {
            ASSERT_NE(reading, nullptr);
            // Serializing clears the mark of a local change. HasChangedLocally can then be true
            // below only if the logic marked the reading again.
            sent.push_back(reading->SerializeForRemote());  // as the link publishes it
        }
        s.Passes(1);
        // At least a period later (a busy machine only makes it longer).
        std::this_thread::sleep_for(std::chrono::milliseconds(LogicStateMachine::SAFETY_READING_PERIOD_MS + 10));
        s.Passes(1);
        for (size_t i = 0; i < readings.size(); ++i) {
            EXPECT_TRUE(readings[i]->HasChangedLocally()) << readings[i]->GetName() << " not published again";
            // The same text as before shows that the repetition, and not a changed sensor, caused
            // the new publication.
            EXPECT_EQ(readings[i]->SerializeForRemote(), sent[i]) << readings[i]->GetName();
        }
    }
}

TEST(Vacuum, SwitchesItsActiveLowRelay) {
    SimSystem s;
    Vacuum& vacuum = s.system->GetVacuum();
    auto* model = static_cast<SimPCA9557*>(s.system->GetSimulator()->GetChip(0x19));
    s.Passes(3);
    EXPECT_EQ(vacuum.GetCurrentState(), "OFF");
    // The level at the chip's pin is inverted: high means the relay is off. A change to the
    // point's reverse flag would show here and not in the state.
    EXPECT_TRUE(model->GetPinLevel(7));
    vacuum.SetRequestedState("ON");
    s.Passes(1);
    EXPECT_EQ(vacuum.GetCurrentState(), "ON");
    EXPECT_FALSE(model->GetPinLevel(7));
    vacuum.SetRequestedState("OFF");
    s.Passes(1);
    EXPECT_TRUE(model->GetPinLevel(7));
}

TEST(Drill, ExtendsWithItsSpindleAndRetracts) {
    SimSystem s;
    StateTrail trail;
    Drill& drill = s.system->GetDrill();
    DrillSpindle& spindle = s.system->GetDrillSpindle();
    auto* pwm = static_cast<SimPCA9531*>(s.system->GetSimulator()->GetChip(0x63));
    s.Passes(3);
    // The speed is cut to whole percent before it is scaled: 55 * 255 / 100 = 140.25, so 140.
    // Scaling 55.9 directly would give 142.
    SimSystem::Remote(drill, "spindleSpeedPercent", "55.9");
    drill.SetRequestedState("EXTENDED");
    ASSERT_TRUE(s.PassUntil(drill, "EXTENDED"));
    EXPECT_EQ(trail.Of("drill-position"), "READY OFF EXTENDING_STRONG EXTENDING_WEAK EXTENDED");
    EXPECT_EQ(spindle.GetCurrentState(), "ON");
    EXPECT_EQ(pwm->GetPwm(0), 140);  // 55 % of 255
    EXPECT_EQ(drill.GetValue("drillExtendedSensor")->SerializeForRemote(), "true");
    drill.SetRequestedState("RETRACTED");
    ASSERT_TRUE(s.PassUntil(drill, "RETRACTED"));
    EXPECT_EQ(pwm->GetPwm(0), 0);
    EXPECT_EQ(s.Machine().GetDrillPosition(), 0);
    // The drill stays in EXTENDING_STRONG while its position machine goes through the strong and
    // the weak phase, so its own trail has one state fewer on the way out.
    EXPECT_EQ(trail.Of("drill"), "READY EXTENDING_STRONG EXTENDED RETRACTING_STRONG RETRACTED");
}

TEST(DrillPosition, ATimedOutMotionReportsItsMessage) {
    SimSystem s;
    ProbeBoard& probe = s.system->GetProbeBoard();
    // A second position machine on the same driver and sensors, with limits of 30 ms. The system's
    // own one gets no request from this test.
    DrillPosition position(probe.GetDrillUpDownDriver(), probe.GetDrillUpIn(), probe.GetDrillDownIn(), 30, 30);
    auto pass = [&] {
        s.Passes(1);
        RunPass({&position});
    };
    for (int i = 0; i < 3; ++i) pass();
    s.Machine().SetDrillJammed(true);
    position.SetRequestedState("EXTENDED");
    pass();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    pass();
    EXPECT_EQ(position.GetCurrentState(), "ERROR");
    EXPECT_EQ(position.GetLastError(), "Timeout extending the Drill");
    // As with the door, the driver ran before this machine in the pass, so its request is compared
    // and not its state.
    EXPECT_EQ(probe.GetDrillUpDownDriver()->GetRequestedState(), "OFF");
}

TEST(DrillSpindle, SpeedIsClampedAndCutToWholePercent) {
    SimSystem s;
    DrillSpindle& spindle = s.system->GetDrillSpindle();
    PwmOutput& out = *s.system->GetProbeBoard().GetDrillSpindleSpeed();
    s.Passes(3);
    // The spindle is switched on once. Each new speed below has to reach the running output within
    // one pass, without another request.
    spindle.SetRequestedState("ON");
    // 150 is clamped to 100 % and -5 to 0 %, so the output stays within 0 to 255; 55.9 is cut to
    // 55 and gives 140.
    const std::vector<std::pair<std::string, int>> cases = {{"150", 255}, {"-5", 0}, {"55.9", 140}, {"100", 255}};
    for (const auto& [text, value] : cases) {
        SimSystem::Remote(spindle, "spindleSpeedPercent", text);
        s.Passes(1);
        EXPECT_EQ(out.GetValue(), value) << text;
    }
}

TEST(WaterSponge, SwitchesItsThreeOutputsTogether) {
    SimSystem s;
    WaterSponge& water = s.system->GetWaterSponge();
    s.Passes(3);
    // Unlike the door and the chuck, this machine stays in READY until something is requested.
    EXPECT_EQ(water.GetCurrentState(), "READY");
    EXPECT_EQ(water.GetRequestedState(), "READY");
    water.SetRequestedState("ON");
    s.Passes(2);
    PwmOutput& chip = *s.system->GetProbeBoard().GetChipChutSolenoidPwm();
    PwmOutput& solenoid = *s.system->GetCarriageBoard().GetWaterSolenoidPwm();
    PwmOutput& pump = *s.system->GetCarriageBoard().GetWaterPumpDriver();
    EXPECT_EQ(chip.GetValue(), 255);
    EXPECT_EQ(solenoid.GetFrequencyHz(), 3);
    EXPECT_EQ(solenoid.GetValue(), 12);
    EXPECT_EQ(pump.GetFrequencyHz(), 152);
    EXPECT_EQ(pump.GetValue(), 25);
    auto* solenoidModel = static_cast<SimPCA9531*>(s.system->GetSimulator()->GetChip(0x61));
    // The chip divides 152 Hz by the prescaler plus one. For 3 Hz, 152 / 3 is 50 in whole numbers,
    // less one is 49.
    EXPECT_EQ(solenoidModel->GetPrescaler(0), 49);
    EXPECT_EQ(solenoidModel->GetPwm(0), 12);
    // OFF does not mean 0 for the pump: it gets its own duty cycle, here 20 % of 255 = 51. The
    // chip chute output does go to 0.
    SimSystem::Remote(water, "pumpOffPwmDutyCyclePercent", "20");
    water.SetRequestedState("OFF");
    s.Passes(1);
    EXPECT_EQ(chip.GetValue(), 0);
    EXPECT_EQ(pump.GetValue(), 51);  // the pump's off setting
    // The simulated machine starts with a full tank.
    EXPECT_EQ(water.GetValue("waterLevelLow")->SerializeForRemote(), "false");
    s.system->GetSimulatedMachine()->SetWaterLevelLow(true);
    s.Passes(1);
    EXPECT_EQ(water.GetValue("waterLevelLow")->SerializeForRemote(), "true");
}

TEST(FullTest, RunsStopsAndStopsOnAFailingPart) {
    SimSystem s;
    StateTrail trail;
    FullTest& test = s.system->GetFullTest();
    s.Passes(3);
    EXPECT_EQ(test.GetCurrentState(), "STOP");
    test.SetRequestedState("RUN");
    s.Passes(3);
    EXPECT_EQ(test.GetCurrentState(), "WAIT AFTER CLOSE");
    // The full test requests the 24 V itself when it runs, and goes back to LOGIC_ONLY when it is
    // stopped.
    EXPECT_EQ(s.system->GetSafety().GetRequestedState(), "ALL_ON");
    test.SetRequestedState("STOP");
    s.Passes(2);
    EXPECT_EQ(test.GetCurrentState(), "STOP");
    EXPECT_EQ(s.system->GetSafety().GetRequestedState(), "LOGIC_ONLY");
    EXPECT_TRUE(s.PassUntil(s.system->GetDrill(), "OFF", 10));
    // The STOP in which the test starts is not part of the trail; the one at the end is the
    // requested stop.
    EXPECT_EQ(trail.Of("ioTest"), "DOOR CLOSING WAIT AFTER CLOSE STOP");

    s.system->GetChuck().SetRequestedState("SOFT_OPEN");
    // The zero time-out puts the chuck into ERROR two passes later, which gives the full test a
    // failing part.
    SimSystem::Remote(s.system->GetChuck(), "softOpenTimeoutMs", "0");
    s.Passes(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    s.Passes(1);
    ASSERT_EQ(s.system->GetChuck().GetCurrentState(), "ERROR");
    test.SetRequestedState("RUN");
    s.Passes(1);
    EXPECT_EQ(test.GetCurrentState(), "STOP");
    // The request falls back to STOP as well, so no RUN is left pending that could start the test
    // once the chuck has recovered.
    EXPECT_EQ(test.GetRequestedState(), "STOP");
}

TEST(System_Kv4, StopRetractsTheDrillAndSwitchesEverythingOff) {
    SimSystem s;
    s.Passes(3);
    s.system->GetDrill().SetRequestedState("EXTENDED");
    ASSERT_TRUE(s.PassUntil(s.system->GetDrill(), "EXTENDED"));
    s.system->GetWaterSponge().SetRequestedState("ON");
    s.Passes(1);
    auto& runner = s.Runner();
    int passes = 0;
    testing::internal::CaptureStdout();
    // Stopping takes several passes, since the extended drill first has to travel back. The stop
    // is requested again in each pass, and the limit of 200 ends the loop if a machine does not
    // get there.
    while (!runner.AreAllMachinesStopped() && passes < 200) {
        runner.StopMachines();
        s.clock.Advance(std::chrono::milliseconds(IoSystem::PERIOD_MS));
        runner.ExecuteStates();
        ++passes;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(runner.AreAllMachinesStopped());
    for (const auto* group : {"drill-position", "drill", "drill-spindle"}) {
        auto* m = dynamic_cast<StateMachine*>(s.system->GetIoSystem().GetGroup("logic")->GetGroup(group));
        EXPECT_EQ(m->GetCurrentState(), "STOP") << group << " " << m->GetRequestedState() << " " << m->GetLastError();
    }
    EXPECT_EQ(s.Machine().GetDrillPosition(), 0);
    auto* sim = s.system->GetSimulator();
    EXPECT_EQ(static_cast<SimPCA9531*>(sim->GetChip(0x63))->GetPwm(0), 0);    // spindle off
    // On the two reversed channels 255 is no drive and 0 would be full power, so they must not be
    // compared with 0 like the others.
    EXPECT_EQ(static_cast<SimPCA9531*>(sim->GetChip(0x63))->GetPwm(1), 255);  // slide off (reversed)
    EXPECT_EQ(static_cast<SimPCA9531*>(sim->GetChip(0x62))->GetPwm(0), 0);    // pump off
    EXPECT_EQ(static_cast<SimPCA9531*>(sim->GetChip(0x61))->GetPwm(1), 255);  // clamp motor off (reversed)
}

}  // namespace

namespace {

TEST(FullTest, CyclesThroughAWholeTestAndStartsAgain) {
    SimSystem s;
    StateTrail trail;
    FullTest& test = s.system->GetFullTest();
    Chuck& chuck = s.system->GetChuck();
    for (const char* name : {"openBoostTimeMs", "closeBoostTimeMs", "openTimeMs", "closeTimeMs"})
        SimSystem::Remote(chuck, name, "10");
    // Makes the door part of the cycle; its motions are checked in the door's trail below.
    SimSystem::Remote(test, "testOperatorDoor", "true");
    s.Passes(3);
    // With the door already closed the first phase would need no motion, and CLOSING would be
    // absent from the door's trail.
    s.Machine().SetDoorPosition(SimulatedMachine::TRAVEL);  // the door starts open
    test.SetRequestedState("RUN");
    // Four waits of 5 s: run in real time until the second cycle begins.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The cycle passes through STOP and starts again while RUN remains requested. If the deadline
    // is reached first, the loop ends and the comparison below shows how far the test got.
    while (trail.Of("ioTest").find("STOP DOOR CLOSING") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        s.Passes(1, 10);
    EXPECT_EQ(trail.Of("ioTest"),
              "DOOR CLOSING WAIT AFTER CLOSE DOING TEST WAIT AFTER DO TEST UNDO TEST WAIT AFTER UNDO TEST "
              "DOOR OPENING WAIT AFTER OPEN STOP DOOR CLOSING");
    // The door has a single cycle here although the test has begun its second: the loop runs one
    // pass at a time and ends as soon as DOOR CLOSING appears again, before the door itself moves.
    EXPECT_EQ(trail.Of("operatorDoor"), "READY OFF CLOSING CLOSE OPENING OPEN");
    EXPECT_EQ(trail.Of("chuck"), "READY OFF BOOST_CLOSING CLOSING CLOSE BOOST_OPENING OPENING OPEN");
    EXPECT_EQ(trail.Of("drill"), "READY EXTENDING_STRONG EXTENDED RETRACTING_STRONG RETRACTED");
}

}  // namespace

namespace {

TEST(OperatorDoor, AMotorDriverInErrorPutsTheDoorInError) {
    SimSystem s;
    OperatorDoor& door = s.system->GetOperatorDoor();
    A3959& motor = *s.system->GetProbeBoard().GetDoorOpenCloseDriver();
    s.Passes(3);
    door.SetRequestedState("OPEN");
    s.Passes(1);
    motor.SetRequestedState("JAMMED");  // not a request the driver takes
    // One pass is enough for both steps: the driver rejects the request and goes into ERROR, and
    // the door notices it.
    s.Passes(1);
    EXPECT_EQ(door.GetCurrentState(), "ERROR");
    EXPECT_EQ(door.GetLastError(), "Motor driver error");
    // OFF on the door also clears the driver's error, so the motor needs no request of its own to
    // recover.
    door.SetRequestedState("OFF");
    s.Passes(1);
    EXPECT_EQ(door.GetCurrentState(), "OFF");
    EXPECT_EQ(motor.GetCurrentState(), "OFF");
}

}  // namespace
