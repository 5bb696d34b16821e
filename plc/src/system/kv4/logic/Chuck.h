/*
 * Declares a state machine that works one clamp through two motor drivers, with separate timers
 * and settings for each. A hard move passes through a boost state and a main state in either
 * direction, while a soft move has a single moving state.
 */
#pragma once

#include "plc/src/data/RangedValue.h"
#include "plc/src/hardware/DRV8256.h"
#include "plc/src/hardware/TMC2226.h"
#include "plc/src/stateMachine/LogicStateMachine.h"
#include "plc/src/stateMachine/Timer.h"

// The lens clamp: timed hard moves on the DC motor (boost, then main phase)
// and soft moves on the stepper board.
class Chuck : public LogicStateMachine {
public:
    static const std::string STATE_OFF;
    static const std::string STATE_BOOST_OPENING;
    static const std::string STATE_OPENING;
    static const std::string STATE_OPEN;
    static const std::string STATE_BOOST_CLOSING;
    static const std::string STATE_CLOSING;
    static const std::string STATE_CLOSE;
    // Soft moves have end states of their own, so SOFT_OPEN and OPEN tell which kind of move was
    // made.
    static const std::string STATE_SOFT_OPENING;
    static const std::string STATE_SOFT_OPEN;
    static const std::string STATE_SOFT_CLOSING;
    static const std::string STATE_SOFT_CLOSE;

    Chuck(DRV8256* aMotor, TMC2226* aSoftMotor);
    ~Chuck() override;

    void ExecuteLogicInit() override;
    void ExecuteLogicUpdate() override;

protected:
    void EnterSafeState() override;

private:
    void DoOpen();
    void DoClose();
    void DoSoftOpen();
    void DoSoftClose();
    void MotorsOff();
    bool IsMoving();

    DRV8256* mMotor;
    TMC2226* mSoftMotor;
    Timer mChuckTimer;
    Timer mChuckBoostTimer;
    Timer mSoftChuckTimer;
    RangedDouble mOpenSpeedPercent;
    RangedDouble mOpenBoostSpeedPercent;
    // Boost time is set per direction, so opening can be tuned without changing closing.
    RangedInteger mOpenBoostTimeMS;
    RangedDouble mCloseSpeedPercent;
    RangedDouble mCloseBoostSpeedPercent;
    RangedInteger mCloseBoostTimeMS;
    RangedInteger mOpenTimeMs;
    RangedInteger mCloseTimeMs;
    RangedInteger mSoftOpenSpeed;
    RangedInteger mSoftCloseSpeed;
    // Soft moves have a target position and a time-out, where hard moves have run times.
    RangedInteger mSoftOpenTargetPosition;
    RangedInteger mSoftCloseTargetPosition;
    RangedInteger mSoftOpenTimeoutMs;
    RangedInteger mSoftCloseTimeoutMs;
};
