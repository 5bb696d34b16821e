/*
 * Keeps a pin's logical and hardware states related, inverted when the reverse flag is set. An
 * output takes its hardware state from Set, an input takes its logical state from
 * Hardware_SetState, and a pin starts as an input until SetDirection changes it.
 */
#include "plc/src/io/DigitalIO.h"

DigitalIO::DigitalIO(const std::string& aName, StateMachine* aParent)
    : DataGroup(aName),
      mLogicalState("state-logical", false),
      mHardwareState("state-hardware", false),
      mIsInput("isInput", true),
      mIsReverse("isReverse", false),
      mParentStateMachine(aParent) {
    mLogicalState.ListenToRemoteChanges(true);
    AddValue(mLogicalState);
    AddValue(mHardwareState);
    AddValue(mIsInput);
    AddValue(mIsReverse);
}

DigitalIO::~DigitalIO() = default;

void DigitalIO::Set(bool aValue) {
    mLogicalState.Set(aValue);
    // On booleans != acts as XOR: logical true with reverse set stores false.
    if (IsAnOutput()) mHardwareState.Set(aValue != mIsReverse.Get());
}

bool DigitalIO::Get() { return mLogicalState.Get(); }

IO_DIR DigitalIO::GetDirection() { return mIsInput.Get() ? INPUT : OUTPUT; }

void DigitalIO::SetReverse(bool aReverse) {
    mIsReverse.Set(aReverse);
    if (IsAnOutput()) Set(mLogicalState.Get());
    else Hardware_SetState(mHardwareState.Get());
}

bool DigitalIO::IsReverse() { return mIsReverse.Get(); }

void DigitalIO::SetDirection(IO_DIR aDirection) { mIsInput.Set(aDirection == INPUT); }

bool DigitalIO::IsAnInput() { return mIsInput.Get(); }

bool DigitalIO::IsAnOutput() { return !mIsInput.Get(); }

void DigitalIO::Hardware_SetState(bool aValue) {
    // An output's states come from Set, so a chip reading must not overwrite them.
    if (!IsAnInput()) return;
    mHasHardwareState = true;
    mHardwareState.Set(aValue);
    mLogicalState.Set(aValue != mIsReverse.Get());
}

bool DigitalIO::Hardware_GetState() { return mHardwareState.Get(); }
