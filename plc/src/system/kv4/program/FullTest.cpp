/*
 * Runs a repeating test cycle by sending requests to the machine parts and waiting until they
 * report them reached. Each update pass takes at most one step: close the door, wait, actuate,
 * wait, undo, wait, open the door, wait. The step names serve as current states while the request
 * stays RUN, so the cycle repeats until the request becomes STOP. The selection flags decide which
 * parts receive requests, and one timer serves all the waits.
 */
#include "plc/src/system/kv4/program/FullTest.h"

const std::string FullTest::STATE_RUN = "RUN";
const std::string FullTest::STATE_STOP = "STOP";
const std::string FullTest::STATE_1_CLOSING = "DOOR CLOSING";
const std::string FullTest::STATE_2_WAITING = "WAIT AFTER CLOSE";
const std::string FullTest::STATE_3_DOING = "DOING TEST";
const std::string FullTest::STATE_4_WAIT = "WAIT AFTER DO TEST";
const std::string FullTest::STATE_5_UNDOING = "UNDO TEST";
const std::string FullTest::STATE_6_WAIT = "WAIT AFTER UNDO TEST";
const std::string FullTest::STATE_7_OPENING = "DOOR OPENING";
const std::string FullTest::STATE_8_WAITING = "WAIT AFTER OPEN";

FullTest::FullTest(Safety* aSafety, OperatorDoor* aOperatorDoor, Chuck* aChuck, Drill* aDrill,
                   WaterSponge* aWaterSponge, Vacuum* aVacuum)
    : StateMachine("ioTest"),
      mSafety(aSafety),
      mOperatorDoor(aOperatorDoor),
      mChuck(aChuck),
      mDrill(aDrill),
      mWaterSponge(aWaterSponge),
      mVacuum(aVacuum),
      mTestOperatorDoor("testOperatorDoor", false),
      mTestChuck("testChuck", true),
      mTestDrill("testDrill", true),
      mTestWaterSponge("testWaterSponds", false),
      mTestVacuum("testVacuum", false) {
    // The parts stop after the program that drives them.
    for (StateMachine* part : std::initializer_list<StateMachine*>{mSafety, mOperatorDoor, mChuck, mDrill,
                                                                   mWaterSponge, mVacuum})
        AddDependency(part);
    for (DataValueBoolean* v : {&mTestOperatorDoor, &mTestChuck, &mTestDrill, &mTestWaterSponge, &mTestVacuum}) {
        v->ListenToRemoteChanges(true);
        AddValue(*v);
    }
    AddAllowedRequestedState(STATE_RUN);
    AddAllowedRequestedState(STATE_STOP);
}

FullTest::~FullTest() = default;

// Unselected parts count too, each against whatever request it already holds. The door is left out
// because the opening and closing steps check it themselves.
bool FullTest::PartsAtRequest() {
    return mChuck->IsAtRequestedState() && mDrill->IsAtRequestedState() && mVacuum->IsAtRequestedState() &&
           mWaterSponge->IsAtRequestedState();
}

void FullTest::ExecuteState(int executionLevel) {
    if (executionLevel != LEVEL_STATE_UPD) return;
    // A fresh program settles in STOP. Both states are set, so the check below returns without
    // sending the parts any request.
    if (IsRequestedStateIs(STATE_READY)) {
        SetCurrentState(STATE_STOP);
        SetRequestedState(STATE_STOP);
    }
    // RUN is never set as a current state, so a RUN request is not met and every pass goes on to
    // the steps.
    if (IsAtRequestedState()) return;
    // An error in one of these parts, selected or not, replaces the request with STOP, which the
    // branch below carries out in this same pass.
    for (StateMachine* part : std::initializer_list<StateMachine*>{mOperatorDoor, mChuck, mDrill, mWaterSponge, mVacuum})
        if (part->IsCurrentStateIs(STATE_ERROR)) SetRequestedState(STATE_STOP);

    // Tested before the steps, so a stop takes effect from whichever step the cycle is in.
    if (IsRequestedStateIs(STATE_STOP)) {
        mSafety->SetRequestedState(Safety::STATE_LOGIC_ONLY);
        mOperatorDoor->SetRequestedState(OperatorDoor::STATE_OFF);
        mChuck->SetRequestedState(Chuck::STATE_OFF);
        mDrill->SetRequestedState(Drill::STATE_OFF);
        mWaterSponge->SetRequestedState(WaterSponge::STATE_OFF);
        mVacuum->SetRequestedState(Vacuum::STATE_OFF);
        SetCurrentState(STATE_STOP);
        return;
    }

    const std::string current = GetCurrentState();
    if (current == STATE_STOP) {
        // With the door not selected no request is sent, and the closing step passes as soon as
        // the door is at the request it already has.
        if (mTestOperatorDoor.Get()) mOperatorDoor->SetRequestedState(OperatorDoor::STATE_CLOSE);
        SetCurrentState(STATE_1_CLOSING);
    } else if (current == STATE_1_CLOSING) {
        if (mOperatorDoor->IsAtRequestedState()) {
            mWait.ResetTimer(WAIT_MS);
            SetCurrentState(STATE_2_WAITING);
        }
    } else if (current == STATE_2_WAITING) {
        // Requested once the door has reached its request and ahead of the actuator requests,
        // which follow when the wait is over. The check avoids repeating the request on each pass
        // of the wait.
        if (!mSafety->IsRequestedStateIs(Safety::STATE_ALL_ON)) mSafety->SetRequestedState(Safety::STATE_ALL_ON);
        if (mWait.IsTimedOut()) {
            if (mTestChuck.Get()) mChuck->SetRequestedState(Chuck::STATE_CLOSE);
            if (mTestDrill.Get()) mDrill->SetRequestedState(Drill::STATE_EXTENDED);
            if (mTestVacuum.Get()) mVacuum->SetRequestedState(Vacuum::STATE_ON);
            if (mTestWaterSponge.Get()) mWaterSponge->SetRequestedState(WaterSponge::STATE_ON);
            SetCurrentState(STATE_3_DOING);
        }
    } else if (current == STATE_3_DOING) {
        if (PartsAtRequest()) {
            mWait.ResetTimer(WAIT_MS);
            SetCurrentState(STATE_4_WAIT);
        }
    } else if (current == STATE_4_WAIT) {
        if (mWait.IsTimedOut()) {
            if (mTestChuck.Get()) mChuck->SetRequestedState(Chuck::STATE_OPEN);
            if (mTestDrill.Get()) mDrill->SetRequestedState(Drill::STATE_RETRACTED);
            if (mTestVacuum.Get()) mVacuum->SetRequestedState(Vacuum::STATE_OFF);
            if (mTestWaterSponge.Get()) mWaterSponge->SetRequestedState(WaterSponge::STATE_OFF);
            SetCurrentState(STATE_5_UNDOING);
        }
    } else if (current == STATE_5_UNDOING) {
        if (PartsAtRequest()) {
            mWait.ResetTimer(WAIT_MS);
            SetCurrentState(STATE_6_WAIT);
        }
    } else if (current == STATE_6_WAIT) {
        if (mWait.IsTimedOut()) {
            // Safety goes back to logic only before the door is asked to open.
            mSafety->SetRequestedState(Safety::STATE_LOGIC_ONLY);
            if (mTestOperatorDoor.Get()) mOperatorDoor->SetRequestedState(OperatorDoor::STATE_OPEN);
            SetCurrentState(STATE_7_OPENING);
        }
    } else if (current == STATE_7_OPENING) {
        if (mOperatorDoor->IsAtRequestedState()) {
            mWait.ResetTimer(WAIT_MS);
            SetCurrentState(STATE_8_WAITING);
        }
    } else if (current == STATE_8_WAITING) {
        // The request is still RUN here, so the next pass finds STOP as the current state and
        // starts a new cycle.
        if (mWait.IsTimedOut()) SetCurrentState(STATE_STOP);
    }
}
