/*
 * Drives one relay output from the requested state. The output is inverted: false switches the
 * vacuum on, true switches it off. Init, the safe state, OFF and STOP all write true, and an
 * update writes the relay just when the requested and current states differ.
 */
#include "plc/src/system/kv4/logic/Vacuum.h"

const std::string Vacuum::STATE_ON = "ON";
const std::string Vacuum::STATE_OFF = "OFF";

Vacuum::Vacuum(DigitalIO* aVacRelayOut) : LogicStateMachine("vacuum"), mVacRelayOut(aVacRelayOut) {
    AddDependency(mVacRelayOut->GetParentStateMachine());
    for (const std::string& s : {STATE_ON, STATE_OFF, STATE_STOP}) AddAllowedRequestedState(s);
}

Vacuum::~Vacuum() = default;

void Vacuum::ExecuteLogicInit() {
    mVacRelayOut->SetDirection(OUTPUT);
    mVacRelayOut->Set(true);
}

void Vacuum::EnterSafeState() { mVacRelayOut->Set(true); }

void Vacuum::ExecuteLogicUpdate() {
    // READY is turned into an OFF request; the relay follows on a later update, since this one
    // returns.
    if (IsRequestedStateIs(STATE_READY)) {
        SetRequestedState(STATE_OFF);
        return;
    }
    if (IsAtRequestedState()) return;
    if (IsRequestedStateIs(STATE_ON)) {
        mVacRelayOut->Set(false);
        SetCurrentState(STATE_ON);
    } else {
        mVacRelayOut->Set(true);
        SetCurrentState(GetRequestedState());  // OFF or STOP
    }
}
