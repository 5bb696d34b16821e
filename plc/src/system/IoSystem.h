#pragma once

#include "data/DataGroup.h"
#include "plc/src/stateMachine/StateMachine.h"
#include "plc/src/stateMachine/StateMachineRunner.h"

#include <memory>
#include <string>

// The root of the daemon's data tree: the runner and the groups under which
// the machines are published (runners, hardware with the I2C devices and
// solenoids, logic, program).
class IoSystem : public DataGroup {
public:
    static constexpr unsigned PERIOD_MS = 10;

    explicit IoSystem(const std::string& aName);
    IoSystem(const IoSystem&) = delete;
    IoSystem& operator=(const IoSystem&) = delete;
    virtual ~IoSystem();

    void AddHardware(StateMachine* aMachine);
    void AddI2cDevice(StateMachine* aMachine);
    void AddSolenoid(StateMachine* aMachine);
    void AddLogic(StateMachine* aMachine);
    void AddProgram(StateMachine* aMachine);
    void Run();
    const std::string& GetName() const { return mName; }
    StateMachineRunner& GetRunner() { return *mRunner; }

private:
    std::string mName;
    std::unique_ptr<StateMachineRunner> mRunner;
    DataGroup mGroupRunners;
    DataGroup mGroupHardware;
    DataGroup mGroupLogic;
    DataGroup mGroupProgram;
    DataGroup mI2cBus;
    DataGroup mI2cChannel;
    DataGroup mSolenoids;
};
