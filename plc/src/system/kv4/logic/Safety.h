#pragma once

#include "plc/src/io/DigitalIO.h"
#include "plc/src/stateMachine/LogicStateMachine.h"
#include "plc/src/stateMachine/Timer.h"

// The safety circuit: switches between logic power only and full power
// through the software safety output and reports the circuit's inputs. The
// current state follows the 24 V supply. The e-stop, door switch and 24 V
// readings go out again every SAFETY_READING_PERIOD_MS, changed or not. An
// e-stop pressed, or the 24 V lost while on, sets the request to logic power
// only: the 24 V stays off after the release (the supply back) until ALL_ON
// is requested again.
class Safety : public LogicStateMachine {
public:
    static const std::string STATE_LOGIC_ONLY;
    static const std::string STATE_ALL_ON;

    Safety(DigitalIO* aSwOut, DigitalIO* aGet24vIn, DigitalIO* aSoftSafetyIn, DigitalIO* aOperatorDoorSwitchIn,
           DigitalIO* aEStopSwitchIn);
    ~Safety() override;

    void ExecuteLogicInit() override;
    void ExecuteLogicUpdate() override;
    void SyncStatus();

protected:
    void EnterSafeState() override;

private:
    DigitalIO* mSwOut;
    DigitalIO* mSoftSafetyIn;
    DigitalIO* mGet24vIn;
    DigitalIO* mOperatorDoorSwitchIn;
    DigitalIO* mEStopSwitchIn;
    DataValueBoolean mEStopSwitch;
    DataValueBoolean mOperatorDoorSwitch;
    DataValueBoolean mSoftwareSwitch;
    DataValueBoolean m24vOk;
    Timer mReadingsAgain; // a new timer is timed out: the first readings go out
    // An e-stop press reads pressed for ESTOP_HELD_MS at least, so that a
    // short one is published (and heard) at all.
    Timer mEStopHeld;
    static constexpr int ESTOP_HELD_MS = 300;
};
