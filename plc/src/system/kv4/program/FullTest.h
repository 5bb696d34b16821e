/*
 * Declares the program that steps the machine parts through the test cycle, holding borrowed
 * pointers to them and one flag for each part that can be selected.
 */
#pragma once

#include "plc/src/stateMachine/StateMachine.h"
#include "plc/src/stateMachine/Timer.h"
#include "plc/src/system/kv4/logic/Chuck.h"
#include "plc/src/system/kv4/logic/Drill.h"
#include "plc/src/system/kv4/logic/OperatorDoor.h"
#include "plc/src/system/kv4/logic/Safety.h"
#include "plc/src/system/kv4/logic/Vacuum.h"
#include "plc/src/system/kv4/logic/WaterSponge.h"

// The I/O test: cycles the selected actuators until stopped or a part fails.
class FullTest : public StateMachine {
public:
    // A request only; while running, the current state is one of the numbered steps, or STOP
    // between two cycles.
    static const std::string STATE_RUN;
    static const std::string STATE_STOP;
    static const std::string STATE_1_CLOSING;
    static const std::string STATE_2_WAITING;
    static const std::string STATE_3_DOING;
    static const std::string STATE_4_WAIT;
    static const std::string STATE_5_UNDOING;
    static const std::string STATE_6_WAIT;
    static const std::string STATE_7_OPENING;
    static const std::string STATE_8_WAITING;
    // Applies to each of the four waits, so a full cycle spends at least 20 s waiting.
    static constexpr int WAIT_MS = 5000;

    FullTest(Safety* aSafety, OperatorDoor* aOperatorDoor, Chuck* aChuck, Drill* aDrill, WaterSponge* aWaterSponge,
             Vacuum* aVacuum);
    ~FullTest() override;

    void ExecuteState(int executionLevel) override;

private:
    bool PartsAtRequest();

    Safety* mSafety;
    OperatorDoor* mOperatorDoor;
    Chuck* mChuck;
    Drill* mDrill;
    WaterSponge* mWaterSponge;
    Vacuum* mVacuum;
    // Remotely adjustable and read again at each step that sends requests, not once per cycle.
    DataValueBoolean mTestOperatorDoor;
    DataValueBoolean mTestChuck;
    DataValueBoolean mTestDrill;
    DataValueBoolean mTestWaterSponge;
    DataValueBoolean mTestVacuum;
    // Shared by the four waits, which cannot overlap; each is started by the step before it.
    Timer mWait;
};
