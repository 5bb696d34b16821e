/*
 * Builds the daemon's data tree and feeds its runner. Each method that adds a machine does two
 * separate things: it registers the machine for execution, in the order of the calls, and hangs it
 * under the group where it is published. A machine given to only one of the two would run unseen
 * or be published without running.
 */
#include "plc/src/system/IoSystem.h"

IoSystem::IoSystem(const std::string& aName)
    : DataGroup(aName),
      mName(aName),
      mRunner(std::make_unique<StateMachineRunner>(aName, PERIOD_MS)),
      mGroupRunners("runners"),
      mGroupHardware("hardware"),
      mGroupLogic("logic"),
      mGroupProgram("program"),
      mI2cBus("i2cBus"),
      mI2cChannel(aName),
      mSolenoids("solenoids") {
    AddGroup(&mGroupRunners);
    AddGroup(&mGroupHardware);
    AddGroup(&mGroupLogic);
    AddGroup(&mGroupProgram);
    // The runner bears the root's name, so for "kv4" its values appear under kv4/runners/kv4.
    mGroupRunners.AddGroup(mRunner.get());
    mGroupHardware.AddGroup(&mI2cBus);
    mI2cBus.AddGroup(&mI2cChannel);
    mGroupHardware.AddGroup(&mSolenoids);
}

IoSystem::~IoSystem() = default;

void IoSystem::AddHardware(StateMachine* aMachine) {
    mRunner->AddStateMachine(aMachine);
    mGroupHardware.AddGroup(aMachine);
}

void IoSystem::AddI2cDevice(StateMachine* aMachine) {
    mRunner->AddStateMachine(aMachine);
    mI2cChannel.AddGroup(aMachine);
}

void IoSystem::AddSolenoid(StateMachine* aMachine) {
    mRunner->AddStateMachine(aMachine);
    mSolenoids.AddGroup(aMachine);
}

void IoSystem::AddLogic(StateMachine* aMachine) {
    mRunner->AddStateMachine(aMachine);
    mGroupLogic.AddGroup(aMachine);
}

void IoSystem::AddProgram(StateMachine* aMachine) {
    mRunner->AddStateMachine(aMachine);
    mGroupProgram.AddGroup(aMachine);
}

void IoSystem::Run() { mRunner->Run(); }
