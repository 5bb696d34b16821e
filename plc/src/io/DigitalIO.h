#pragma once

#include "data/DataGroup.h"
#include "data/DataValue.h"

#include <string>

class StateMachine;

enum IO_DIR { INPUT = 0, OUTPUT = 1 };

// One digital pin of a chip: the logical state the machine logic means and
// the hardware state the chip drives or reads, related by the reverse flag.
class DigitalIO : public DataGroup {
public:
    DigitalIO(const std::string& aName, StateMachine* aParent);
    ~DigitalIO() override;

    virtual void Set(bool aValue);
    virtual bool Get();
    virtual IO_DIR GetDirection();

    void SetReverse(bool aReverse);
    bool IsReverse();
    void SetDirection(IO_DIR aDirection);
    bool IsAnInput();
    bool IsAnOutput();
    void Hardware_SetState(bool aValue);
    bool Hardware_GetState();
    // Whether the chip has set the hardware state of this input at least
    // once (before that the point holds its initial value, not a reading).
    bool HasHardwareState() const { return mHasHardwareState; }
    StateMachine* GetParentStateMachine() const { return mParentStateMachine; }

private:
    DataValueBoolean mLogicalState;
    DataValueBoolean mHardwareState;
    DataValueBoolean mIsInput;
    DataValueBoolean mIsReverse;
    StateMachine* mParentStateMachine;
    bool mHasHardwareState = false;
};
